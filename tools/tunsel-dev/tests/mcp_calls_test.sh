#!/usr/bin/env bash
# Tool calls through `tunsel-dev mcp-serve`: one at a time (a second gets 503 while ping still
# answers), a throwing tool, SIGTERM during a call, and the start rules of the token file: a
# new start keeps the token, a broken token file stops the start and stays as it was.
set -euo pipefail
dev="$1"
tmp="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/mcp_common.sh"

start_server first "$tmp/settings"
token="$(cat "$tmp/settings/mcp-token")"

# One tool call at a time: while one runs, a second gets 503 and ping still answers.
call='{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait","arguments":{"milliseconds":1500}}}'
curl -s -o "$tmp/long.body" -X POST "$url" -H "Authorization: $auth" \
  -H 'Content-Type: application/json' -H 'Accept: application/json' --data-binary "$call" &
long=$!
sleep 0.4
post "$call"
expect_answer 503 "$(refusal 'A PDF tool is running. Retry when it finishes.' busy)" "second call"
post '{"jsonrpc":"2.0","method":"ping","id":2}'
expect_answer 200 '{"jsonrpc":"2.0","id":2,"result":{}}' "ping during a call"
wait "$long"
grep -q '"isError":false' "$tmp/long.body" || fail "long call: $(cat "$tmp/long.body")"
post '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wait","arguments":{"milliseconds":0}}}'
[ "$(cat "$tmp/status")" = 200 ] || fail "call after the busy answer"
post '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"fail"}}'
expect_answer 500 "$(refusal 'The PDF tool failed.' tool-failed)" "throwing tool"

# SIGTERM during a call: the process ends only after the call, and its client gets no answer.
curl -s -o "$tmp/cut.body" -X POST "$url" -H "Authorization: $auth" \
  -H 'Content-Type: application/json' -H 'Accept: application/json' --data-binary "$call" &
cut=$!
sleep 0.4
start_ns="$(date +%s%N)"
kill -TERM "$pid"
wait "$pid" || fail "mcp-serve did not exit 0 on SIGTERM"
pid=""
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
[ "$elapsed_ms" -ge 900 ] || fail "SIGTERM returned after ${elapsed_ms} ms, before the call ended"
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
