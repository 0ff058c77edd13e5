#!/usr/bin/env bash
# zelk /CONV=... converts each list pair on small fixtures and prints its progress line.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
cd "$work" || exit 1
counting_failures

expect_file() { # name, expected bytes (file)
  if ! cmp -s "$1" "$2"; then
    fail "$1 differs"
    od -c "$1" | head -5
  fi
}

run() { expect_zelk 0 "$@"; } # expected progress text, arguments...

# Records to text for the three list pairs; the text targets are replaced.
for pair in MBD:BRD FBD:BRF QMV:FIL; do
  from=${pair%:*} to=${pair#*:}
  { pad "line one of $from" 80; pad "" 80; pad "last" 80; } >"L.$from"
  printf 'stale\r\nstale\r\nstale\r\nstale\r\n' >"L.$to"
  printf 'line one of %s\r\n\r\nlast\r\n' "$from" >want
  run ".$from → .$to ｺﾝﾊﾞｰﾄを行います..." "/CONV=l.${from,,}"
  expect_file "L.$to" want
done

# Text to records; a longer old target is cut to the new record count.
for pair in BRD:MBD BRF:FBD FIL:QMV; do
  from=${pair%:*} to=${pair#*:}
  printf 'alpha\r\n%0100d\r\n' 0 >"T.$from"
  { pad x 80; pad x 80; pad x 80; } >"T.$to"
  { pad alpha 80; printf '%080d' 0; } >want
  run ".$from → .$to ｺﾝﾊﾞｰﾄを行います..." "/CONV=T.$from"
  expect_file "T.$to" want
done

# The ID table both ways, with the sysop ID from the net's section.
printf 'NET_NAME_START\r\nABC\r\nTest net\r\nNET_NAME_END\r\nCFG_START_ABC\r\nSYSOPID\r\nABC00000\r\nCFG_END_ABC\r\n' >ZELK.CFG
{ pad Sysop 18; pad "" 18; pad Hanako 18; } >ZELK.VID
run ".VID → .USR ｺﾝﾊﾞｰﾄを行います" "/CONV=ZELK.VID" ABC
printf 'ABC00000  Sysop\r\nABC00002  Hanako\r\n' >want
expect_file ABC.usr want
rm -f ABC.usr # names differ only in case on the host: keep one

printf 'ABC00002  Jiro\r\nABC00004  Taro\r\n' >ABC.USR
run ".USR → .VID ﾃﾞｰﾀ追加ｺﾝﾊﾞｰﾄを行います" "/CONV=abc.usr"
{ pad Sysop 18; pad "" 18; pad Jiro 18; pad "" 18; pad Taro 18; } >want
expect_file ZELK.VID want

# A missing source is reported, fails and changes nothing.
cp ZELK.VID keep
rm -f ABC.USR
expect_zelk 1 "ABC.USR が見つかりません" "/CONV=ABC.USR"
expect_file ZELK.VID keep
# Nor is a lock file left where the conversions ran.
[ -e ZELK.LCK ] && fail "a conversion left ZELK.LCK behind"

# An unknown type is a wrong command line: the bell, and which types there are.
expect_zelk 2 "/CONV=ZELK.ZZZ は変換できません。変換できる形式: .BRD .MBD .BRF .FBD .FIL .QMV .USR .VID (" /conv=zelk.zzz
if command -v script >/dev/null 2>&1; then
  typescript=$(aside_file)
  SHELL=/bin/sh script -qec "'$ZELK_BIN' /conv=zelk.zzz" "$typescript" </dev/null >/dev/null 2>&1
  grep -q $'\a' "$typescript" || fail "no bell on the terminal for an unknown conversion type"
fi

# A directory another zelk has open (its lock held) is not converted into.
mkdir -p held
{ pad "line one" 80; } >held/H.MBD
printf 'stale\r\n' >held/H.BRD
cp held/H.BRD keep
flock held/ZELK.LCK sh -c 'echo "zelk (pid $$)" >held/ZELK.LCK; touch held.now
  while [ ! -e held.done ]; do sleep 0.05; done' &
holder=$!
for _ in $(seq 100); do [ -e held.now ] && break; sleep 0.05; done
expect_zelk 1 "別の zelk が使用中です: zelk (pid" "/CONV=held/h.mbd"
expect_file held/H.BRD keep
touch held.done
wait $holder
# A lock file it found stays.
run ".MBD → .BRD ｺﾝﾊﾞｰﾄを行います..." "/CONV=held/h.mbd"
[ -e held/ZELK.LCK ] || fail "a conversion removed a lock file it did not make"

[ $fails -eq 0 ] && echo "conv_lists: ok"
exit $((fails > 0))
