# Shared by the mcp-serve tests: a server started in the background on a port the system
# chooses, and curl requests against it. Source after setting `dev` and `tmp`.

# start_server NAME DIR: starts `mcp-serve --port 0 --settings DIR` with its output in
# $tmp/NAME.out and waits for the URL and the config; sets pid, port, url, auth.
start_server() {
  local name="$1" dir="$2" i
  "$dev" mcp-serve --port 0 --settings "$dir" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pid=$!
  for i in $(seq 1 100); do
    [ "$(wc -l <"$tmp/$name.out")" -ge 7 ] && break
    kill -0 "$pid" 2>/dev/null || fail "mcp-serve ended early: $(cat "$tmp/$name.err")"
    sleep 0.05
  done
  url="$(head -n 1 "$tmp/$name.out")"
  port="${url#http://127.0.0.1:}"
  port="${port%/mcp}"
  auth="Bearer $(tr -d '\n' <"$dir/mcp-token")"
}

stop_server() {
  kill -TERM "$pid"
  wait "$pid"
}

# bare BODY [curl options...]: a request with the JSON headers and no token; the status goes
# to $tmp/status, the body to $tmp/body, the header to $tmp/headers. The variables
# content_type and accept replace those two fields for one call.
bare() {
  local body="$1"
  shift
  curl -s -o "$tmp/body" -D "$tmp/headers" -w '%{http_code}' -X POST "$url" \
    -H "Content-Type: ${content_type-application/json}" \
    -H "Accept: ${accept-application/json, text/event-stream}" \
    --data-binary "$body" "$@" >"$tmp/status" || true
}

# post BODY [curl options...]: the same with the token.
post() {
  local body="$1"
  shift
  bare "$body" -H "Authorization: $auth" "$@"
}

expect_answer() {  # status body [what]
  [ "$(cat "$tmp/status")" = "$1" ] || fail "${3:-}: status $(cat "$tmp/status"), not $1"
  [ "$(cat "$tmp/body")" = "$2" ] || fail "${3:-}: body $(cat "$tmp/body")"
}

expect_header() {  # name value [what]
  grep -qi "^$1: $2"$'\r'"\$" "$tmp/headers" || fail "${3:-}: no header $1: $2"
}

refusal() {  # message code
  printf '{"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"%s","data":{"code":"%s"}}}' \
    "$1" "$2"
}
