#!/usr/bin/env bash
# End-to-end test of `tunsel-dev tile-range`: the tiles of a view, nearest its centre first.
set -euo pipefail
dev="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
check() {  # image, view, expected JSON
  local got
  got="$("$dev" tile-range --image "$1" --view "$2" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)))')"
  [ "$got" = "$3" ] || fail "tile-range $1 $2: $got, expected $3"
}
check 1000,1000 0,0,100,100 '[[0, 0], [1, 0], [0, 1], [1, 1]]'
check 2048,512 1100,0,10,10 '[[2, 0], [1, 0], [3, 0]]'
check 0,512 0,0,10,10 '[]'
check 512,512 0,0,0,10 '[]'
if "$dev" tile-range --image 1000 --view 0,0,1,1 2>/dev/null; then fail "accepted a bad image size"; fi
if "$dev" tile-range --image 4000000000,4000000000 --view 0,0,4e9,4e9 2>/dev/null; then
  fail "listed billions of tiles"
fi
echo "tile-range: ok"
