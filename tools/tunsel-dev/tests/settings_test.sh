#!/usr/bin/env bash
# End-to-end test of `tunsel-dev settings`: what the desktop program makes of a settings file
# (defaults with a notice for an invalid or unreadable one, which stays untouched) and the
# text it writes, through a temporary that never stays behind.
. "$(dirname "$0")/test_prelude.sh"
defaults='{"language": "system", "unit": "mm", "appearance": "system", "page_boxes": True, "mcp_enabled": False, "mcp_port": 38489}'

# No file: the defaults, no notice.
"$dev" settings load "$tmp/none.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d['settings'] == $defaults and d['notice'] is None"

# Codes are case-sensitive: "PL" means the system language.
printf '{"language": "PL", "mcp_enabled": true}' >"$tmp/pl.json"
"$dev" settings load "$tmp/pl.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d['settings']['language'] == 'system' and d['settings']['mcp_enabled'] and d['notice'] is None"

# An invalid file: every field at its default, the notice with the place, the file as it was.
printf '{\n  "unit": "MM",\n  "page_boxes": false\n}' >"$tmp/bad.json"
cp "$tmp/bad.json" "$tmp/bad.copy"
"$dev" settings load "$tmp/bad.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d['settings'] == $defaults"
expect_json "$tmp/out.json" "d['notice'].startswith('Settings file $tmp/bad.json is not valid (') and 'line 2 column 14' in d['notice'] and d['notice'].endswith('). Defaults are used.')"
cmp -s "$tmp/bad.json" "$tmp/bad.copy" || fail "the invalid file changed"

# A folder cannot be read.
mkdir "$tmp/folder.json"
"$dev" settings load "$tmp/folder.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d['notice'] == 'Cannot read settings file $tmp/folder.json: Is a directory'"

# Save: the defaults with the given fields, byte for byte, and nothing else in the folder.
"$dev" settings save "$tmp/new/Tunsel/settings.json" --language de --unit pt --appearance dark \
  --page-boxes false --mcp-enabled true --mcp-port 5000 >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'saved': '$tmp/new/Tunsel/settings.json'}"
printf '{\n  "language": "de",\n  "unit": "pt",\n  "appearance": "dark",\n  "page_boxes": false,\n  "mcp_enabled": true,\n  "mcp_port": 5000\n}\n' >"$tmp/expected"
cmp "$tmp/new/Tunsel/settings.json" "$tmp/expected" || fail "the saved text differs"
[ "$(ls -A "$tmp/new/Tunsel")" = "settings.json" ] || fail "a temporary stayed: $(ls -A "$tmp/new/Tunsel")"
"$dev" settings save "$tmp/defaults.json" >/dev/null
"$dev" settings load "$tmp/defaults.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d['settings'] == $defaults and d['notice'] is None"

# Saving over a folder fails and changes nothing.
touch "$tmp/folder.json/inside" "$tmp/stdout" "$tmp/stderr"
before="$(ls -A "$tmp")"
if "$dev" settings save "$tmp/folder.json" >"$tmp/stdout" 2>"$tmp/stderr"; then
  fail "saving over a folder succeeded"
fi
expect_json "$tmp/stderr" "d['error']['code'] == 'write-failed' and d['error']['message'].startswith('Cannot save settings file $tmp/folder.json: ')"
[ "$(ls -A "$tmp")" = "$before" ] || fail "saving over a folder left files"
[ "$(ls -A "$tmp/folder.json")" = "inside" ] || fail "the folder changed"

# Bad option values are refused before anything is written.
for bad in "--unit MM" "--mcp-port 70000" "--page-boxes yes" "--language xx"; do
  # shellcheck disable=SC2086
  if "$dev" settings save "$tmp/x.json" $bad 2>/dev/null; then fail "accepted $bad"; fi
done
[ ! -e "$tmp/x.json" ] || fail "a refused save wrote the file"
echo "settings: ok"
