#!/usr/bin/env bash
# End-to-end test of `tunsel-dev mcp-serve`: the first start with its output and private token
# file, a port in use, every refusal of the HTTP endpoint with its exact status and body, and
# the JSON-RPC answers. mcp_calls_test.sh has the tool calls and the other start rules.
. "$(dirname "$0")/test_prelude.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
source "$(dirname "$0")/mcp_common.sh"

# A start on an empty folder: the URL, then the six-line config, and a private token file.
start_server first "$tmp/settings"
[[ "$url" =~ ^http://127\.0\.0\.1:[0-9]+/mcp$ ]] || fail "url $url"
token="$(cat "$tmp/settings/mcp-token")"
[[ "$token" =~ ^[0-9a-f]{64}$ ]] || fail "token file: $token"
[ "$(wc -c <"$tmp/settings/mcp-token")" = 65 ] || fail "token file is not 64 digits and LF"
[ "$(stat -c %a "$tmp/settings/mcp-token")" = 600 ] || fail "token file mode"
[ "$(stat -c %a "$tmp/settings")" = 700 ] || fail "settings folder mode"
printf '%s\n{\n  "url": "%s",\n  "headers": {\n    "Authorization": "Bearer %s"\n  }\n}\n' \
  "$url" "$url" "$token" >"$tmp/expected.out"
cmp -s "$tmp/first.out" "$tmp/expected.out" || fail "output: $(cat "$tmp/first.out")"

# A port in use fails before any token file exists.
if "$dev" mcp-serve --port "$port" --settings "$tmp/other" >/dev/null 2>"$tmp/err"; then
  fail "a start on a port in use succeeded"
fi
grep -q '"message": "Cannot start MCP server: .*in use' "$tmp/err" || fail "port error: $(cat "$tmp/err")"
[ ! -e "$tmp/other" ] || fail "a failed bind touched the settings folder"

# Host, Origin and token, in that order.
host="$(refusal 'Use the local MCP address.' invalid-host)"
post '{}' -H 'Host: evil:1'
expect_answer 403 "$host" "evil host"
curl -s -o "$tmp/body" -w '%{http_code}' -X POST "$url" -H 'Host: evil:1' >"$tmp/status"
expect_answer 403 "$host" "evil host without a token"
post '{}' -H "Host: localhost:$port"
expect_answer 400 '{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid MCP message."}}' "localhost"
post '{}' -H 'Origin: null'
expect_answer 403 "$(refusal 'This origin is not allowed.' forbidden-origin)" "origin null"
unauthorized="$(refusal 'A valid MCP access token is required.' unauthorized)"
bare '{}'
expect_answer 401 "$unauthorized" "no token"
expect_header WWW-Authenticate Bearer "no token"
# A wrong token differs from the right one in its first digit only.
first=0
[ "${token:0:1}" != 0 ] || first=1
for value in "Bearer $first${token:1}" "bearer $token" "$token" "$auth $auth"; do
  bare '{}' -H "Authorization: $value"
  expect_answer 401 "$unauthorized" "$value"
  expect_header WWW-Authenticate Bearer "$value"
done
post '{}' -H "Authorization: $auth"
expect_answer 401 "$unauthorized" "two Authorization fields"
expect_header WWW-Authenticate Bearer "two Authorization fields"
post '{}' -H 'mcp-protocol-version: 2025-01-01'
expect_answer 400 "$(refusal 'Unsupported MCP protocol version.' unsupported-protocol)" "version"

# Method, content type and accepted types.
curl -s -o "$tmp/body" -D "$tmp/headers" -w '%{http_code}' "$url" -H "Authorization: $auth" >"$tmp/status"
expect_answer 405 "" "GET"
expect_header Allow POST "GET"
curl -s -o "$tmp/body" -w '%{http_code}' "$url" >"$tmp/status"
expect_answer 401 "$unauthorized" "GET without a token"
content_type=text/plain post '{}'
expect_answer 415 "$(refusal 'Use application/json.' invalid-content-type)" "text/plain"
accept=text/event-stream post '{}'
expect_answer 406 "$(refusal 'Accept application/json and text/event-stream.' invalid-accept)" "accept"
curl -s -o "$tmp/body" -w '%{http_code}' "http://127.0.0.1:$port/other" >"$tmp/status"
expect_answer 404 "" "another path"

# The body limit: exactly 2 MiB is read, one byte more is refused.
python3 - "$tmp" <<'PY'
import sys
ping = b'{"jsonrpc":"2.0","method":"ping","id":1}'
open(sys.argv[1] + "/2mib.json", "wb").write(ping + b" " * (2097152 - len(ping)))
open(sys.argv[1] + "/2mib1.json", "wb").write(ping + b" " * (2097153 - len(ping)))
PY
post "@$tmp/2mib.json"
expect_answer 200 '{"jsonrpc":"2.0","id":1,"result":{}}' "2 MiB body"
post "@$tmp/2mib1.json"
expect_answer 413 "$(refusal 'The MCP body is too large or could not be read.' invalid-body)" "2 MiB + 1"

# JSON-RPC messages.
post 'nope'
expect_answer 400 '{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON."}}' "not JSON"
post '[{"jsonrpc":"2.0","method":"ping","id":1}]'
expect_answer 400 '{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid MCP message."}}' "batch"
post '{"jsonrpc":"2.0","method":"ping","id":1,"params":null}'
expect_answer 400 '{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid MCP message."}}' "params null"
post '{"jsonrpc":"2.0","method":"notifications/initialized"}'
expect_answer 202 "" "notification"
for asked in 2025-11-25:2025-06-18 2024-11-05:2024-11-05; do
  post '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"'"${asked%:*}"'"}}'
  grep -q '"protocolVersion":"'"${asked#*:}"'"' "$tmp/body" || fail "initialize $asked: $(cat "$tmp/body")"
done
post '{"jsonrpc":"2.0","id":7,"method":"nope"}'
expect_answer 200 '{"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"method not found: nope"}}' "nope"

stop_server
pid=""
echo "mcp-serve: ok"
