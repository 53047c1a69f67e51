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

# Reports carry the time each stage took, which differs from run to run: drop every
# "timings_ms" member of the printed report and of the JSON files written, so only what the
# builds produced is compared.
drop_timings() {
  python3 - "$@" <<'PY'
import json, sys
def strip(v):
    if isinstance(v, dict):
        return {k: strip(x) for k, x in v.items() if k != "timings_ms"}
    if isinstance(v, list):
        return [strip(x) for x in v]
    return v
for path in sys.argv[1:]:
    try:
        with open(path, encoding="utf-8") as f:
            value = json.load(f)
    except ValueError:
        continue  # not a JSON report (an error message): compared as it stands
    with open(path, "w", encoding="utf-8") as f:
        json.dump(strip(value), f, indent=1, sort_keys=False)
PY
}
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
  mapfile -d '' reports < <(find "$work/old/$name" "$work/new/$name" -name '*.json' -print0 2>/dev/null)
  drop_timings "$work/old.out" "$work/new.out" "${reports[@]}"
  if [ "$old_rc" != "$new_rc" ] || ! cmp -s "$work/old.out" "$work/new.out" ||
     { [ -d "$work/old/$name" ] && ! diff -rq "$work/old/$name" "$work/new/$name" >/dev/null; }; then
    echo "differs: $pdf"
    differ=$((differ + 1))
  fi
  rm -rf "$work/old/$name" "$work/new/$name"
done < <(find "$corpus" -name '*.pdf' -print0 | sort -z)
echo "$files files, $differ differ"
[ "$differ" = 0 ]
