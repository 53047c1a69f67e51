#!/usr/bin/env bash
# Compiles every public header of every library on its own (twice in one unit, so a missing
# include guard shows too), so that a header that leans on what its includer happened to
# include before it fails here rather than in a later change.
#   scripts/check-headers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
flags=(-std=c++23 -fsyntax-only -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
for dir in platform/*/include libs/*/include; do
  [ -d "$dir" ] && flags+=("-I$dir")
done
# Third-party headers the public headers may name.
read -r -a extra <<<"$(pkg-config --cflags freetype2 lcms2 2>/dev/null || true)"
flags+=("${extra[@]}")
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

count="$(find platform/*/include libs/*/include -name '*.h' | wc -l)"
if find platform/*/include libs/*/include -name '*.h' -print0 | sort -z |
   xargs -0 -n 1 -P "$(nproc)" bash -c 'check_one "$0"'; then
  echo "$count headers, all self-contained"
else
  echo "some of $count headers are not self-contained"
  exit 1
fi
