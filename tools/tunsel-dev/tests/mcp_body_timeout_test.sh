#!/usr/bin/env bash
# A request whose body stops arriving gets 408 about ten seconds after its read began, and a
# connection that sends nothing is closed after the same time; others are served meanwhile.
. "$(dirname "$0")/test_prelude.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
source "$(dirname "$0")/mcp_common.sh"

start_server server "$tmp/settings"
cat >"$tmp/stall.py" <<'PY'
import socket, sys, time
port, auth = int(sys.argv[1]), sys.argv[2]
idle = socket.create_connection(("127.0.0.1", port))  # sends nothing at all
s = socket.create_connection(("127.0.0.1", port))
s.sendall((f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAuthorization: {auth}\r\n"
           "Content-Type: application/json\r\nAccept: application/json\r\n"
           "Content-Length: 100\r\n\r\n{").encode())
start = time.monotonic()
data = b""
# Until the whole answer is in (the connection closes a little later, after a drain).
while b"\r\n\r\n" not in data or len(data.split(b"\r\n\r\n", 1)[1]) < int(
        [l for l in data.split(b"\r\n") if l.lower().startswith(b"content-length:")][0][15:]):
    chunk = s.recv(4096)
    if not chunk:
        break
    data += chunk
print(round(time.monotonic() - start, 1))
print(data.decode().split("\r\n")[0])
print(data.decode().split("\r\n\r\n", 1)[1])
idle.settimeout(5)
print("idle closed" if idle.recv(1) == b"" else "idle answered")
PY
python3 "$tmp/stall.py" "$port" "$auth" >"$tmp/stalled" &
stalled=$!
sleep 1
post '{"jsonrpc":"2.0","method":"ping","id":1}'
expect_answer 200 '{"jsonrpc":"2.0","id":1,"result":{}}' "ping while a body stalls"
wait "$stalled"
seconds="$(sed -n 1p "$tmp/stalled")"
python3 -c "import sys; assert 9.5 <= float(sys.argv[1]) <= 11.5, sys.argv[1]" "$seconds" ||
  fail "408 after $seconds s"
[ "$(sed -n 2p "$tmp/stalled")" = "HTTP/1.1 408 Request Timeout" ] || fail "$(cat "$tmp/stalled")"
[ "$(sed -n 3p "$tmp/stalled")" = "$(refusal 'The MCP body was not received in time.' body-timeout)" ] ||
  fail "408 body: $(cat "$tmp/stalled")"
[ "$(sed -n 4p "$tmp/stalled")" = "idle closed" ] || fail "an idle connection: $(cat "$tmp/stalled")"
stop_server
pid=""
echo "mcp body timeout: ok"
