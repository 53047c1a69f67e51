#!/usr/bin/env bash
# End-to-end test of `tunsel-dev translate` and `tunsel-dev ui-language`: the language that
# "system" stands for comes from LANGUAGE (its entries in order), then LC_ALL, LC_MESSAGES
# and LANG, skipping what names no known language; templates are looked up, then filled.
set -euo pipefail
dev="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The driver with exactly these locale variables set (the others unset).
with_locale() {
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@"
}

expect() {
  local want="$1"
  shift
  local got
  got="$("$@")" || fail "exit status $? from: $*"
  [[ "$got" == "$want" ]] || fail "$* gave '$got', want '$want'"
}

# ui-language: environment → code.
expect de with_locale LANGUAGE=zh_CN:de_DE:en_US "$dev" ui-language
expect pl with_locale LANGUAGE= LC_ALL=C LC_MESSAGES=POSIX LANG=pl_PL.UTF-8 "$dev" ui-language
expect uk with_locale LANGUAGE=ja_JP:: LC_MESSAGES=uk_UA.UTF-8 LANG=fr_FR "$dev" ui-language
expect fr with_locale LANGUAGE=C LC_ALL=fr_CA.UTF-8@euro "$dev" ui-language
expect en with_locale LANG=ja_JP.UTF-8 "$dev" ui-language
expect en with_locale "$dev" ui-language

# translate: the Part's examples and the brace rules.
expect "Strona {0}" "$dev" translate pl "Page {0}"
expect "Seite 7" "$dev" translate de "Page {0}" 7
expect " · сторінка 2 з 9" "$dev" translate uk " · page {0} of {1}" 2 9
expect "Impossible d'enregistrer le fichier de paramètres /a b : refusé" \
  "$dev" translate fr "Cannot save settings file {0}: {1}" "/a b" "refusé"
expect "Dokument PDF" "$dev" translate sk "PDF document"
expect "{} {x} x {-0} { 0}" "$dev" translate cs "{} {{0}} {+0} {-0} { 0}" x
expect "Not a key: a" "$dev" translate pl "Not a key: {0}" a
expect "Nastavení" with_locale LANGUAGE=cs_CZ "$dev" translate system "Settings"
expect "Einstellungen" with_locale LANGUAGE=zh_CN:de_DE:en_US "$dev" translate system "Settings"

# Errors: the error record on standard error, exit status 1.
for args in "translate PL Settings" "translate pl" "ui-language extra"; do
  # shellcheck disable=SC2086
  if err="$("$dev" $args 2>&1 >/dev/null)"; then fail "'$args' succeeded"; fi
  grep -q '"invalid-option"' <<<"$err" || fail "'$args' gave no invalid-option record: $err"
done
echo "translate: all passed"
