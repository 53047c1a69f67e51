#!/usr/bin/env bash
# End-to-end test of `tunsel-dev pdf-integration`: the Windows registry rows written into a
# store file (in Polish), registering twice, the removal refused while the program is the
# user's choice, and the Linux desktop entry.
. "$(dirname "$0")/test_prelude.sh"
program='C:\Program Files\Tunsel\tunsel.exe'

"$dev" pdf-integration register --store "$tmp/reg.json" --language pl --program "$program" \
  >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'registered'}"
python3 - "$tmp/reg.json" "$program" "$src/app/i18n/catalog/pl.json" <<'PY' || fail "rows"
import json, os, sys
reg = json.load(open(sys.argv[1]))
program = sys.argv[2]
pl = json.load(open(sys.argv[3])) if os.path.exists(sys.argv[3]) else {}
t = lambda english: pl.get(english, english)
if pl:
    assert t("PDF document") == "Dokument PDF" and t("Open with Tunsel") == "Otwórz w Tunsel"
cmd = '"%s" -- "%%1"' % program
icon = '"%s",0' % program
c = "Software\\Classes\\"
rows = [
    (c + "Tunsel.PDF", "", t("PDF document")),
    (c + "Tunsel.PDF\\DefaultIcon", "", icon),
    (c + "Tunsel.PDF\\Application", "ApplicationName", "Tunsel"),
    (c + "Tunsel.PDF\\Application", "ApplicationDescription", t("Print preview and preflight for PDF files.")),
    (c + "Tunsel.PDF\\Application", "ApplicationIcon", icon),
    (c + "Tunsel.PDF\\shell\\open", "MultiSelectModel", "Document"),
    (c + "Tunsel.PDF\\shell\\open\\command", "", cmd),
    (c + ".pdf\\OpenWithProgids", "Tunsel.PDF", ""),
    ("Software\\Tunsel\\Capabilities", "ApplicationName", "Tunsel"),
    ("Software\\Tunsel\\Capabilities", "ApplicationDescription", t("Print preview and preflight for PDF files.")),
    ("Software\\Tunsel\\Capabilities", "ApplicationIcon", icon),
    ("Software\\Tunsel\\Capabilities\\FileAssociations", ".pdf", "Tunsel.PDF"),
    ("Software\\RegisteredApplications", "Tunsel", "Software\\Tunsel\\Capabilities"),
    (c + "SystemFileAssociations\\.pdf\\shell\\Tunsel.Open", "", t("Open with Tunsel")),
    (c + "SystemFileAssociations\\.pdf\\shell\\Tunsel.Open", "Icon", icon),
    (c + "SystemFileAssociations\\.pdf\\shell\\Tunsel.Open", "MultiSelectModel", "Document"),
    (c + "SystemFileAssociations\\.pdf\\shell\\Tunsel.Open\\command", "", cmd),
]
assert sum(len(v) for v in reg.values()) == 17, reg
for key, name, data in rows:
    assert reg[key][name] == data, (key, name, reg[key])
# Every key above a written one exists, as in a registry.
for key in list(reg):
    parts = key.split("\\")
    for i in range(1, len(parts)):
        assert "\\".join(parts[:i]) in reg, key
PY

cp "$tmp/reg.json" "$tmp/once.json"
"$dev" pdf-integration register --store "$tmp/reg.json" --language pl --program "$program" >/dev/null
cmp -s "$tmp/reg.json" "$tmp/once.json" || fail "registering twice differs from once"

# The user's choice is this program (in any case): nothing is removed.
python3 - "$tmp/reg.json" <<'PY'
import json, sys
reg = json.load(open(sys.argv[1]))
reg["Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice"] = {"ProgId": "tunsel.pdf"}
json.dump(reg, open(sys.argv[1], "w"))
PY
cp "$tmp/reg.json" "$tmp/chosen.json"
"$dev" pdf-integration unregister --store "$tmp/reg.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'refused'}"
python3 -c "import json,sys; assert json.load(open(sys.argv[1])) == json.load(open(sys.argv[2]))" \
  "$tmp/reg.json" "$tmp/chosen.json" || fail "a refused removal changed the store"

python3 - "$tmp/reg.json" <<'PY'
import json, sys
reg = json.load(open(sys.argv[1]))
reg["Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice"]["ProgId"] = "Other.Viewer"
json.dump(reg, open(sys.argv[1], "w"))
PY
"$dev" pdf-integration unregister --store "$tmp/reg.json" >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'removed'}"
expect_json "$tmp/reg.json" "'Software\\\\Tunsel' in d and not any(k.startswith('Software\\\\Tunsel\\\\') or 'Tunsel.PDF' in k or 'Tunsel.Open' in k for k in d)"
expect_json "$tmp/reg.json" "'Tunsel' not in d['Software\\\\RegisteredApplications'] and 'Tunsel.PDF' not in d['Software\\\\Classes\\\\.pdf\\\\OpenWithProgids']"

# A store that is no such object is an error with the card's wording.
echo '[1]' >"$tmp/broken.json"
if "$dev" pdf-integration register --store "$tmp/broken.json" 2>"$tmp/stderr" >/dev/null; then
  fail "a broken store was accepted"
fi
expect_json "$tmp/stderr" "d['error']['message'].startswith('Cannot update PDF integration: ')"

# Linux: the desktop entry and its icon, refused only while the user's MIME associations
# choose it: a stand-in xdg-mime that answers it as the default (as a sole handler is) is not
# the user's choice.
mkdir -p "$tmp/bin" "$tmp/config"
printf '#!/bin/sh\necho tunsel.desktop\n' >"$tmp/bin/xdg-mime"
chmod +x "$tmp/bin/xdg-mime"
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/xdg" \
  XDG_DATA_DIRS="$tmp/share" PATH="$tmp/bin:$PATH"
entry="$tmp/data/applications/tunsel.desktop"
icon="$tmp/data/icons/hicolor/scalable/apps/tunsel.svg"
"$dev" pdf-integration register --program "/opt/my apps/tunsel" >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'registered'}"
grep -qx 'MimeType=application/pdf;' "$entry" || fail "no MIME type"
grep -qx 'Exec="/opt/my apps/tunsel" %F' "$entry" || fail "Exec: $(grep Exec "$entry")"
grep -qx 'GenericName=PDF document' "$entry" || fail "no generic name"
grep -qx 'Icon=tunsel' "$entry" || fail "no icon line"
[ -s "$icon" ] || fail "no icon beside the entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
printf '[Default Applications]\napplication/pdf=tunsel.desktop;\n' >"$tmp/config/mimeapps.list"
"$dev" pdf-integration unregister >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'refused'}"
[ -f "$entry" ] || fail "a refused removal removed the entry"
rm "$tmp/config/mimeapps.list"
"$dev" pdf-integration unregister >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'outcome': 'removed'}"
[ ! -e "$entry" ] && [ ! -e "$icon" ] || fail "the entry or its icon stayed"

# Without --program the entry opens the desktop program of this build, never the driver.
if [ -n "${TUNSEL_DESKTOP_PROGRAM:-}" ]; then
  "$dev" pdf-integration register >"$tmp/out.json"
  exec_line="$(grep '^Exec=' "$entry")"
  [ "$exec_line" = "Exec=$TUNSEL_DESKTOP_PROGRAM %F" ] || fail "default program: $exec_line"
fi
echo "pdf-integration: ok"
