#!/usr/bin/env bash
# Both manual pages render without a warning and carry the sections a user looks for.
set -u
mandir=$1 zelk=$2 zelkcfg=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
render() { # page -> text on stdout, warnings in $warn
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man --warnings -l "$1" 2>"$warn"
  else
    groff -ww -man -Tutf8 "$1" 2>"$warn"
  fi
}
if ! command -v man >/dev/null 2>&1 && ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: neither man nor groff is installed"
  exit 0
fi
warn=$(mktemp)
trap 'rm -f "$warn"' EXIT
for page in zelk zelkcfg; do
  text=$(render "$mandir/$page.1") || fail "$page.1 does not render"
  [ -s "$warn" ] && fail "$page.1 warns: $(cat "$warn")"
  for section in NAME SYNOPSIS DESCRIPTION KEYS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section section"
  done
done
text=$(render "$mandir/zelk.1")
for word in ZELK_DRIVES ZELK_BRIDGE=off TMP Ctrl+J Ctrl+S Ctrl+F CapsLock zelkhlp1.txt; do
  grep -qF -- "$word" <<<"$text" || fail "zelk.1 does not mention $word"
done
# One version: the pages' header names the version both programs print.
for prog in "$zelk" "$zelkcfg"; do
  version=$("$prog" --version) || fail "$prog --version failed"
  version=${version##* }
  for page in zelk zelkcfg; do
    grep -q "^\.TH .* \"zelk $version\" " "$mandir/$page.1" || fail "$page.1 does not carry version $version of $prog"
  done
done
echo "PASS"
