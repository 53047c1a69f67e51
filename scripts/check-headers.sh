#!/usr/bin/env bash
# Compiles every public header of every library on its own (twice in one unit, so a missing
# include guard shows too), so that a header that leans on what its includer happened to
# include before it fails here rather than in a later change.
#   scripts/check-headers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
flags=(-std=c++23 -fsyntax-only -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Every library's public headers: the platform layer, the libraries and the desktop program's.
mapfile -t include_dirs < <(find platform libs app -type d -name include -not -path '*/tests/*' | sort)
for dir in "${include_dirs[@]}"; do
  flags+=("-I$dir")
done
# Third-party headers the public headers may name; Qt wants position-independent code, and the
# desktop is built without Qt's keyword macros (the imposition records have members named slots).
read -r -a extra <<<"$(pkg-config --cflags freetype2 lcms2 Qt6Widgets Qt6Svg Qt6DBus 2>/dev/null || true)"
flags+=("${extra[@]}" -fPIC -DQT_NO_KEYWORDS)
export CHECK_CXX="${CXX:-g++}" CHECK_FLAGS="${flags[*]}"

check_one() {
  local header="$1" rel="${1#*/include/}" err
  # shellcheck disable=SC2086
  if ! err="$(printf '#include "%s"\n#include "%s"\n' "$rel" "$rel" |
              "$CHECK_CXX" $CHECK_FLAGS -x c++ - 2>&1)"; then
    printf 'not self-contained: %s\n%s\n' "$header" "$(echo "$err" | head -20 | sed 's/^/    /')"
    return 1
  fi
}
export -f check_one

count="$(find "${include_dirs[@]}" -name '*.h' | wc -l)"
if find "${include_dirs[@]}" -name '*.h' -print0 | sort -z |
   xargs -0 -n 1 -P "$(nproc)" bash -c 'check_one "$0"'; then
  echo "$count headers, all self-contained"
else
  echo "some of $count headers are not self-contained"
  exit 1
fi
