#!/usr/bin/env bash
# zelk in a pipe: a net ID header without a section in ZELK.CFG (or without any ZELK.CFG)
# prints the "not found" message in UTF-8 and ends with the configuration-error status.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
cd "$work" || exit 1
unset TMP
export PATH=/usr/bin:/bin
counting_failures

# No ZELK.CFG anywhere: the places looked in, as they are named on the host, and how to get
# one; on standard error, nothing on standard output.
expect_zelk 2 "ZELK.CFG が見つかりません。探した場所: $work (カレントディレクトリ), /usr/bin:/bin" header
expect_zelk 2 "zelkcfg で作るか、環境変数 ZELK に ZELK.CFG のあるディレクトリを指定してください"
out=$(timeout 10 "$ZELK_BIN" header </dev/null 2>/dev/null)
[ -z "$out" ] || fail "standard output of a configuration error: $out"
err=$(timeout 10 "$ZELK_BIN" header </dev/null 2>&1 >/dev/null)
case $err in *"に関する設定が見つかりません"*) fail "a net line without a ZELK.CFG: $err" ;; esac

# A ZELK.CFG that names the net in its list but has no section for it: the name comes first.
printf 'NET_NAME_START\r\nHEADER\r\n\x82\x6d\x82\x64\x82\x73\r\nNET_NAME_END\r\n' >ZELK.CFG # "ＮＥＴ"
expect_zelk 2 "ＮＥＴ : HEADER に関する設定が見つかりません" header

# Found through ZELK from another directory, with a broken net list.
mkdir cfg sub
printf 'NET_NAME_START\r\nABC\r\n' >cfg/ZELK.CFG
(cd sub && export ZELK="$work/cfg" && expect_zelk 2 "ZELK.CFG 内に間違いがあります" abc && exit $fails) || fails=$((fails + 1))

# A loaded net without a terminal: a clear message, not a browser.
printf 'CFG_START_ABC\r\nCFG_END_ABC\r\n' >ZELK.CFG
expect_zelk 1 "端末が必要です" abc

# Several nets and no argument: the net menu would wait for keys that never come.
printf 'NET_NAME_START\r\nABC\r\nA\r\nDEF\r\nD\r\nNET_NAME_END\r\nCFG_START_ABC\r\nCFG_END_ABC\r\n' >ZELK.CFG
expect_zelk 1 "端末が必要です"

expect_zelk 0 "zelk" --version
expect_zelk 0 "ZELK_DRIVES" --help
expect_zelk 2 "不明なオプション" --bogus

[ $fails -eq 0 ] && echo "startup_noconfig: ok"
exit $fails
