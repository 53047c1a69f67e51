#!/usr/bin/env bash
# Tool calls through `tunsel-dev mcp-serve`: one at a time (while ink_coverage of a 96-page
# file runs, a second call gets 503 and ping still answers; the next call after that gets
# 200), SIGTERM during a call, and the start rules of the token file: a new start keeps the
# token, a broken token file stops the start and stays as it was.
. "$(dirname "$0")/test_prelude.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
source "$(dirname "$0")/mcp_common.sh"

PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/many_pages_pdf.py" "$tmp/many.pdf" 96
small="${TUNSEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)}/libs/tunsel/tests/fixtures/sep/cmyk-flat.pdf"

start_server first "$tmp/settings"
token="$(cat "$tmp/settings/mcp-token")"

# long_call FILE: ink_coverage of the 96-page file at 300 dpi (long enough to be still running
# half a second later) in the background, its body in FILE; sets long and long_start
# (nanoseconds).
call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ink_coverage","arguments":{"path":"'"$tmp/many.pdf"'","dpi":300}}}'
long_call() {
  long_start="$(date +%s%N)"
  curl -s -o "$1" -X POST "$url" -H "Authorization: $auth" \
    -H 'Content-Type: application/json' -H 'Accept: application/json' --data-binary "$call" &
  long=$!
}
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# One tool call at a time: while one runs, a second gets 503 and ping still answers.
long_call "$tmp/long.body"
sleep 0.5
second='{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"pdf_info","arguments":{"path":"'"$small"'"}}}'
post "$second"
expect_answer 503 "$(refusal 'A PDF tool is running. Retry when it finishes.' busy)" "second call"
post '{"jsonrpc":"2.0","method":"ping","id":2}'
expect_answer 200 '{"jsonrpc":"2.0","id":2,"result":{}}' "ping during a call"
wait "$long"
full_ms="$(ms_since "$long_start")"
python3 - "$tmp/long.body" <<'PY' || fail "long call: $(head -c 600 "$tmp/long.body")"
import json, sys
d = json.load(open(sys.argv[1]))
r = d["result"]
assert r["isError"] is False, r
assert len(r["structuredContent"]["pages"]) == 96, len(r["structuredContent"]["pages"])
PY
post "$second"
[ "$(cat "$tmp/status")" = 200 ] || fail "call after the busy answer: $(cat "$tmp/status")"
grep -q '"isError":false' "$tmp/body" || fail "call after the busy answer: $(cat "$tmp/body")"

# SIGTERM during a call: the process ends only after the call, and its client gets no answer.
long_call "$tmp/cut.body"
cut=$long
sleep 0.5
post "$second"
expect_answer 503 "$(refusal 'A PDF tool is running. Retry when it finishes.' busy)" "call before SIGTERM"
kill -TERM "$pid"
wait "$pid" || fail "mcp-serve did not exit 0 on SIGTERM"
pid=""
# The same call ran for full_ms above; the stop waited for it rather than cutting it short.
cut_ms="$(ms_since "$long_start")"
[ "$cut_ms" -ge $((full_ms / 2)) ] || fail "SIGTERM returned after ${cut_ms} ms; the call takes ${full_ms} ms"
if wait "$cut"; then fail "the client of the cut call got an answer: $(cat "$tmp/cut.body")"; fi
[ ! -s "$tmp/cut.body" ] || fail "the cut call has a body"

# A new start uses the same token; a broken token file stops the start and stays as it was.
start_server second "$tmp/settings"
[ "$auth" = "Bearer $token" ] || fail "a new start changed the token"
stop_server
pid=""
printf '%s\n' "${token:1}" >"$tmp/settings/mcp-token"
cp "$tmp/settings/mcp-token" "$tmp/short.copy"
if "$dev" mcp-serve --port 0 --settings "$tmp/settings" >/dev/null 2>"$tmp/err"; then
  fail "a 63-digit token file started a server"
fi
grep -q '"message": "Cannot start MCP server: the MCP token file is invalid; remove it to create a new token"' \
  "$tmp/err" || fail "short token: $(cat "$tmp/err")"
cmp -s "$tmp/settings/mcp-token" "$tmp/short.copy" || fail "the invalid token file changed"
echo "mcp calls: ok"
