#!/usr/bin/env bash
# End-to-end test of the desktop program under a virtual X display: a second launch hands its
# file to the running window and ends; bad, oversized and stalled requests are answered "NO";
# after the primary is killed the next launch is the primary; the window speaks the language
# of the settings, else the system's; the self-test runs hidden.
#   desktop_test.sh TUNSEL
set -euo pipefail
tunsel="$1"
src="${TUNSEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own: Xvfb picks a free number and tells it on a descriptor.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$tmp/display")" QT_QPA_PLATFORM=xcb
export APPDATA="$tmp/roaming" LOCALAPPDATA="$tmp/local" TUNSEL_WINDOW_REPORT="$tmp/window.json"
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C

wait_for() {  # python condition over the window report `d`, what
  python3 - "$tmp/window.json" "$1" <<'PY' || fail "the window never showed $2: $(cat "$tmp/window.json" 2>/dev/null)"
import json, sys, time
path, condition = sys.argv[1], sys.argv[2]
deadline = time.monotonic() + 15
while time.monotonic() < deadline:
    try:
        d = json.load(open(path))
        if eval(condition):
            sys.exit(0)
    except (OSError, ValueError):
        pass
    time.sleep(0.05)
sys.exit(1)
PY
}
start_primary() {
  rm -f "$tmp/window.json"
  "$tunsel" "$@" 2>>"$tmp/primary.err" &
  primary=$!
  pids+=("$primary")
  wait_for "d['shown_on_screen']" "itself"
}
# The text the catalogue of `lang` has for `key` (English when the catalogue is not built in).
catalogue_text() {
  python3 - "$src/app/i18n/catalog/$1.json" "$2" <<'PY'
import json, os, sys
path, key = sys.argv[1], sys.argv[2]
print(json.load(open(path)).get(key, key) if os.path.exists(path) else key)
PY
}
empty_state='Open a PDF file (Ctrl+O), or drop one here.'

cp "$src/samples/sample.pdf" "$tmp/d.pdf"
start_primary
wait_for "d['text'] == '''$empty_state''' and d['tabs'] == []" "the empty state"
endpoint="$LOCALAPPDATA/Tunsel/desktop-instance.json"
[ "$(stat -c %a "$endpoint")" = 600 ] || fail "endpoint mode $(stat -c %a "$endpoint")"
[ "$(stat -c %a "$(dirname "$endpoint")")" = 700 ] || fail "folder mode"

# The second launch hands d.pdf over (relative to its own folder) and ends with status 0.
(cd "$tmp" && timeout 20 "$tunsel" d.pdf) || fail "the second launch failed"
wait_for "d['tabs'] == ['$tmp/d.pdf'] and d['activations'] == 1" "d.pdf"

# Raw requests: a wrong token, an oversized length and a stall all get "NO".
python3 - "$endpoint" <<'PY' || fail "bad requests were not refused"
import json, socket, struct, sys, time
endpoint = json.load(open(sys.argv[1]))
def ask(data, pause=0):
    s = socket.create_connection(("127.0.0.1", endpoint["port"]), timeout=5)
    s.sendall(data)
    s.settimeout(5)
    reply = s.recv(2)
    s.close()
    return reply
def framed(body):
    return struct.pack("<I", len(body)) + body
token = list(endpoint["token"])
bad = token[:]
bad[0] ^= 1
assert ask(framed(json.dumps({"token": bad, "files": []}).encode())) == b"NO"
assert ask(struct.pack("<I", (1 << 20) + 1)) == b"NO"
start = time.monotonic()
assert ask(struct.pack("<I", 100)) == b"NO"
assert time.monotonic() - start >= 1.9
assert ask(framed(json.dumps({"token": token, "files": []}).encode())) == b"OK"
PY
wait_for "d['activations'] == 2 and len(d['tabs']) == 1" "the empty request"

# A killed primary leaves no lock behind: the next launch is the primary.
kill -9 "$primary"
wait "$primary" 2>/dev/null || true
start_primary "$tmp/d.pdf"
wait_for "d['tabs'] == ['$tmp/d.pdf']" "the file of the new primary"
kill "$primary"
wait "$primary" 2>/dev/null || true

# The system language, then the settings' language over it.
LANGUAGE=pl start_primary
expected="$(catalogue_text pl "$empty_state")"
wait_for "d['text'] == '''$expected'''" "the Polish empty state"
kill "$primary"; wait "$primary" 2>/dev/null || true
mkdir -p "$APPDATA/Tunsel"
printf '{"language":"de"}' >"$APPDATA/Tunsel/settings.json"
LANGUAGE=pl start_primary
expected="$(catalogue_text de "$empty_state")"
wait_for "d['text'] == '''$expected''' and d['language'] == 'de'" "the German empty state"
kill "$primary"; wait "$primary" 2>/dev/null || true

# The self-test: hidden, free zoom 1.0 and three steps up, no hand-off at all.
rm -f "$tmp/window.json"
QT_QPA_PLATFORM=offscreen "$tunsel" --self-test --zoom 3 "$src/samples/sample.pdf" \
  2>"$tmp/self-test.err" &
self_test=$!
pids+=("$self_test")
wait_for "d['fit'] == 'free' and d['zoom'] == 2 and not d['shown_on_screen'] and len(d['tabs']) == 1" "the self-test state"
grep -q '^self-test: started: hidden window 1200 x 900, 1 of 1 files open, free zoom 2.00$' \
  "$tmp/self-test.err" || fail "self-test start: $(cat "$tmp/self-test.err")"
kill "$self_test"; wait "$self_test" 2>/dev/null || true

# A file that cannot be opened ends the self-test with status 2 and its message.
status=0
QT_QPA_PLATFORM=offscreen timeout 20 "$tunsel" --self-test "$tmp/missing.pdf" \
  2>"$tmp/self-test.err" || status=$?
[ "$status" = 2 ] || fail "self-test of a missing file: status $status"
grep -q "^self-test: FAILED: .*missing.pdf" "$tmp/self-test.err" || fail "$(cat "$tmp/self-test.err")"
echo "desktop: ok"
