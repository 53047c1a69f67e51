#!/usr/bin/env bash
# End-to-end: the imposition presets as the desktop lists and filters them, preset files with
# each of their faults, the local library driven line by line (conflict check, atomic write,
# numbering, imports), and the page size caption.
. "$(dirname "$0")/tally_prelude.sh"
tmp="$work"
check="$py $here/imposition_panel_check.py"

# --- The built-in list, its names and the browser's filter ---------------------------------
"$dev" impose-presets >"$tmp/all.json" || fail "impose-presets"
expect_json "$tmp/all.json" "len(d['presets']) == 34 and [p['id'] for p in d['presets']][:3] == ['cards-90x50', 'cards-55x85', 'cards-85x55']"
expect_json "$tmp/all.json" "d['presets'][0]['display_name'] == 'Business card · 90 × 50' and d['presets'][0]['origin_label'] == '90 × 50 mm · AeroCut-only'"
expect_json "$tmp/all.json" "[p['display_name'] for p in d['presets'] if p['id'] in ('format-b5', 'booklet-a6')] == ['B5 · Print', 'A6 booklet']"
expect_json "$tmp/all.json" "[p['origin_label'] for p in d['presets'] if p['id'] == 'booklet-a5'] == ['148 × 210 mm · finished']"
expect_json "$tmp/all.json" "[p['setup']['sheet'] for p in d['presets'] if p['id'] == 'format-b0'] == [[1020.0, 1434.0]]"
"$dev" impose-presets --category Cards --search 55X >"$tmp/55x.json" || fail "search 55X"
expect_json "$tmp/55x.json" "[p['id'] for p in d['presets']] == ['cards-55x85', 'cards-55x91']"
"$dev" impose-presets --category Sra3 >"$tmp/sra3.json" || fail "Sra3"
expect_json "$tmp/sra3.json" "len(d['presets']) == 27"
"$dev" impose-presets --language pl --category A --search ulotka >"$tmp/pl.json" || fail "ulotka"
expect_json "$tmp/pl.json" "len(d['presets']) == 11 and d['presets'][3]['display_name'] == 'A3 · Ulotka'"

# Each format preset follows the engine: AeroCut-only exactly where the AeroCut plan takes its
# sheet, and a sheet other than SRA3 only where the free grid does not fit SRA3.
"$py" - "$tmp/all.json" "$tmp" <<'PY' >"$tmp/format-requests.txt" || fail "format requests"
import json, sys
for p in json.load(open(sys.argv[1]))["presets"]:
    if not p["id"].startswith("format-"):
        continue
    s = p["setup"]
    with open("%s/%s.setup" % (sys.argv[2], p["id"]), "w") as f:
        json.dump(s, f)
    other = dict(s, finishing="AEROCUT_ONLY" if s["finishing"] == "FREE" else "FREE")
    with open("%s/%s.other" % (sys.argv[2], p["id"]), "w") as f:
        json.dump(other, f)
    sra3 = dict(s, finishing="FREE", sheet=[320.0, 450.0])
    with open("%s/%s.sra3" % (sys.argv[2], p["id"]), "w") as f:
        json.dump(sra3, f)
    print(p["id"], s["finishing"], int(s["sheet"] == [320.0, 450.0]))
PY
request_of() {  # request_of SETUP.json OUT.json: the engine request impose-setup builds
  "$dev" impose-setup --setup "$1" | "$py" -c "import json,sys; json.dump(json.load(sys.stdin)['request'], open(sys.argv[1], 'w'))" "$2"
}
while read -r id finishing on_sra3; do
  request_of "$tmp/$id.setup" "$tmp/$id.request"
  "$dev" impose-preview "$tmp/$id.request" --pages 4 >/dev/null 2>&1 || fail "$id: its own request is refused"
  request_of "$tmp/$id.other" "$tmp/$id.other-request"
  if [[ $finishing == FREE ]]; then
    "$dev" impose-preview "$tmp/$id.other-request" --pages 4 >/dev/null 2>&1 && fail "$id: AeroCut would take it"
  fi
  request_of "$tmp/$id.sra3" "$tmp/$id.sra3-request"
  if "$dev" impose-preview "$tmp/$id.sra3-request" --pages 4 >/dev/null 2>&1; then
    [[ $on_sra3 == 1 ]] || fail "$id: fits SRA3 but has another sheet"
  else
    [[ $on_sra3 == 0 ]] || fail "$id: on SRA3 though the free grid does not fit there"
  fi
done <"$tmp/format-requests.txt"

# --- Preset files ---------------------------------------------------------------------------
schema='"schema": "tunsel.imposition-presets/1"'
bad_file() {  # bad_file NAME TEXT MESSAGE-START
  printf '%s' "$2" >"$tmp/$1.presets"
  if "$dev" preset-file "$tmp/$1.presets" >"$tmp/$1.out" 2>&1; then fail "$1: status 0"; fi
  "$py" -c "import json,sys; m=json.load(open(sys.argv[1]))['error']; assert m.startswith(sys.argv[2]), m" "$tmp/$1.out" "$3" ||
    fail "$1: message"
}
bad_file syntax '{' 'Invalid preset file: EOF while parsing an object at line 1 column 1'
bad_file bom $'\xEF\xBB\xBF{'"$schema"', "presets": []}' 'Invalid preset file: expected value at line 1 column 1'
bad_file outer-key "{$schema, \"presets\": [], \"x\": 1}" 'Invalid preset file: unknown field `x`'
bad_file columns "{$schema, \"presets\": [{\"id\": \"a\", \"name\": \"b\", \"category\": \"Custom\", \"setup\": {\"columns\": 4.0}}]}" 'Invalid preset file: invalid type: floating point `4.0`'
bad_file job "{$schema, \"presets\": [{\"id\": \"a\", \"name\": \"b\", \"category\": \"Custom\", \"setup\": {\"aero_cut\": {\"machine\": 1}}}]}" 'Invalid preset file: missing field `job`'
bad_file category "{$schema, \"presets\": [{\"id\": \"a\", \"name\": \"b\", \"category\": \"custom\", \"setup\": {}}]}" 'Invalid preset file: unknown variant `custom`'
bad_file version '{"schema": "tunsel.imposition-presets/2", "presets": []}' 'Unsupported preset schema: tunsel.imposition-presets/2'
bad_file ids "{$schema, \"presets\": [{\"id\": \"a\", \"name\": \"b\", \"category\": \"Custom\", \"setup\": {}}, {\"id\": \"a\", \"name\": \"c\", \"category\": \"Custom\", \"setup\": {}}]}" 'Preset IDs must be unique, and names must not be empty.'
bad_file layout "{$schema, \"presets\": [{\"id\": \"a\", \"name\": \"b\", \"category\": \"Custom\", \"setup\": {}}, {\"id\": \"b\", \"name\": \"c\", \"category\": \"Custom\", \"setup\": {\"layout\": \"step_and_repeat\"}}]}" 'Unsupported layout or bleed type.'
printf '%s' "{$schema, \"presets\": [{\"id\": \" a\", \"name\": \"b\", \"category\": \"Cards\", \"setup\": {}, \"note\": 1}]}" >"$tmp/good.presets"
"$dev" preset-file "$tmp/good.presets" >"$tmp/good.out" || fail "good file"
expect_json "$tmp/good.out" "d['presets'][0]['id'] == ' a' and d['presets'][0]['category'] == 'Cards'"

# --- The local library, line by line --------------------------------------------------------
library() {  # library FILE|"" LINES...: each answer line in $tmp/answers
  local file="$1"; shift
  printf '%s\n' "$@" | "$dev" preset-library $file >"$tmp/answers" || fail "preset-library $file"
}
answer() {  # answer N EXPR over d: the N-th answer line (from 1)
  "$py" -c "import json,sys; d=json.loads(open(sys.argv[1]).read().splitlines()[int(sys.argv[2]) - 1]); assert $2, d" "$tmp/answers" "$1" ||
    fail "answer $1 does not satisfy: $2"
}
lib="$tmp/settings/tunsel/presets.json"
library "$lib" '["save-new", "  First ", {}]' '["save-new", "Second", {"bleed": 2}]' \
  '["save-new", "Zwei · \"ü\"\t\b\u0001", {"finishing": "FREE", "sheet": [320.5, 450.125]}]'
answer 1 "d['ok'] and d['id'] == 'custom-1' and d['presets'] == [{'id': 'custom-1', 'name': 'First', 'category': 'Custom'}]"
answer 2 "d['id'] == 'custom-2' and d['load_error'] is None"
$check python-json "$lib" || fail "library text is not json.dumps's"
[[ -e "$tmp/settings/tunsel/presets.json.tmp" ]] && fail "the temporary stayed"

library "$lib" '["delete", "custom-3"]' '["delete", "custom-1"]' '["save-new", "Third", {}]' '["save-new", "Fourth", {}]'
answer 4 "[p['id'] for p in d['presets']] == ['custom-2', 'custom-1', 'custom-3']"

# An outside edit is refused until a reload; the refused save leaves the file as it was.
coproc LIB { "$dev" preset-library "$lib"; }
lib_pid=$LIB_PID
lib_in=${LIB[1]}
ask() { printf '%s\n' "$1" >&"${LIB[1]}"; IFS= read -r reply <&"${LIB[0]}"; printf '%s\n' "$reply" >"$tmp/reply"; }
reply_is() { expect_json "$tmp/reply" "$1"; }
ask '["reload"]'  # the library has been read once this answer is back
printf ' ' >>"$lib"
before=$(sha256sum <"$lib")
ask '["save-new", "Refused", {}]'
reply_is "not d['ok'] and d['error'] == 'The preset file changed outside this window. Reload presets before saving.'"
[[ $(sha256sum <"$lib") == "$before" ]] || fail "refused save changed the file"
ask '["reload"]'
ask '["save-new", "Accepted", {}]'
reply_is "d['ok'] and d['id'] == 'custom-4'"
rm "$lib"
ask '["delete", "custom-4"]'
reply_is "not d['ok'] and 'changed outside this window' in d['error']"
[[ -e "$lib" ]] && fail "a refused delete wrote the file"
ask '["reload"]'
reply_is "d['ok'] and d['presets'] == []"
ln -s "$tmp/victim" "$tmp/settings/tunsel/presets.json.tmp"
echo keep >"$tmp/victim"
ask '["save-new", "After", {}]'
reply_is "d['ok'] and d['id'] == 'custom-1'"
[[ $(cat "$tmp/victim") == keep ]] || fail "the link at presets.json.tmp was followed"
[[ -L "$tmp/settings/tunsel/presets.json.tmp" ]] && fail "the link at presets.json.tmp stayed"
printf '%s' "{$schema, \"presets\": [{\"id\": \"x\", \"name\": \"One\", \"category\": \"Cards\", \"setup\": {}}, {\"id\": \"y\", \"name\": \"Two\", \"category\": \"A\", \"setup\": {}}]}" >"$tmp/import.presets"
ask "[\"import\", \"$tmp/import.presets\"]"
reply_is "d['ok'] and d['count'] == 2 and [(p['id'], p['category']) for p in d['presets']] == [('custom-1', 'Custom'), ('custom-2', 'Custom'), ('custom-3', 'Custom')]"
ask '["update", "cards-90x50", "x", {}]'
reply_is "d['error'] == 'Select a custom preset to update.'"
exec {lib_in}>&-
wait "$lib_pid" 2>/dev/null

printf '%s' "{$schema, \"presets\": [{\"id\": \"Custom-1\", \"name\": \"a\", \"category\": \"Custom\", \"setup\": {}}]}" >"$tmp/invalid.json"
before=$(sha256sum <"$tmp/invalid.json")
library "$tmp/invalid.json" '["save-new", "x", {}]'
answer 1 "not d['ok'] and d['error'].startswith('The local preset file was not changed: The local preset library contains an invalid custom ID.') and d['load_error'].startswith('The local preset library contains')"
[[ $(sha256sum <"$tmp/invalid.json") == "$before" ]] || fail "invalid library: file changed"

mkdir "$tmp/memory" && cd "$tmp/memory"
library "" '["save-new", "Only here", {}]'
answer 1 "d['ok'] and d['id'] == 'custom-1'"
[[ -z $(ls -A "$tmp/memory") ]] || fail "memory only wrote a file"
cd "$tmp"

# --- Page caption ---------------------------------------------------------------------------
$check boxes "$tmp/boxes.pdf"
pdfinfo -box -f 1 -l 5 "$tmp/boxes.pdf" >"$tmp/boxes.txt"
for expected in "Page    2 TrimBox: *8.50 *8.50 *263.62 *150.24" "Page    3 BleedBox: *5.67 *5.67 *277.80 *164.41" \
                "Page    4 BleedBox: *5.67 *5.67 *274.96 *164.41" "Page    1 TrimBox: *0.00 *0.00 *595.28 *841.89"; do
  grep -q "$expected" "$tmp/boxes.txt" || fail "boxes: $expected"
done
caption() {  # caption PAGE EXPECTED [OPTIONS...]
  local page="$1" expected="$2"; shift 2
  "$dev" page-caption "$tmp/boxes.pdf" --page "$page" "$@" >"$tmp/caption.json" || fail "page-caption $page"
  expect_json "$tmp/caption.json" "d['caption'] == '$expected'"
}
caption 1 "210 × 297 mm"
caption 2 "90 × 50 mm + 3 mm bleed"
caption 3 "90 × 50 mm + 3 mm bleed · page 100 × 60 mm"
caption 4 "90 × 50 mm · bleed 95 × 56 mm · page 100 × 60 mm"
caption 5 "90 × 50 mm · page 100 × 60 mm"
caption 2 "3.54 × 1.97 in + 0.12 in bleed" --unit in
caption 1 "21 × 29.7 cm" --unit cm --language pl
if "$dev" page-caption "$tmp/boxes.pdf" --page 9 >/dev/null 2>"$tmp/range.err"; then fail "page 9: status 0"; fi
grep -q '"code": "page-range"' "$tmp/range.err" || fail "page 9: error record"

[[ $failures -eq 0 ]] || { echo "$failures failures"; exit 1; }
echo "impose presets: all passed"
