#!/usr/bin/env bash
# Compares the separations of two builds of the development driver, byte for byte, on the
# first page of every PDF of the shared corpus (encrypted files and files that neither build
# opens are skipped alike). For a change that must leave every output as it was.
#   scripts/compare-builds.sh OLD_TUNSEL_DEV NEW_TUNSEL_DEV [DPI]
set -uo pipefail
old="$1" new="$2" dpi="${3:-72}"
cd "$(dirname "$0")/.."
corpus="../shared/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files=0 differ=0
while IFS= read -r -d '' pdf; do
  files=$((files + 1))
  name="$(echo "${pdf#"$corpus"/}" | tr '/' '_')"
  "$old" separations "$pdf" --page 1 --dpi "$dpi" --out "$work/old/$name" >"$work/old.out" 2>&1
  old_rc=$?
  "$new" separations "$pdf" --page 1 --dpi "$dpi" --out "$work/new/$name" >"$work/new.out" 2>&1
  new_rc=$?
  # The printed report names the output folder, which differs between the two runs.
  sed -i "s#$work/old#OUT#g" "$work/old.out"
  sed -i "s#$work/new#OUT#g" "$work/new.out"
  if [ "$old_rc" != "$new_rc" ] || ! cmp -s "$work/old.out" "$work/new.out" ||
     { [ -d "$work/old/$name" ] && ! diff -rq "$work/old/$name" "$work/new/$name" >/dev/null; }; then
    echo "differs: $pdf"
    differ=$((differ + 1))
  fi
  rm -rf "$work/old/$name" "$work/new/$name"
done < <(find "$corpus" -name '*.pdf' -print0 | sort -z)
echo "$files files, $differ differ"
[ "$differ" = 0 ]
