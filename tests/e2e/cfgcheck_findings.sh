#!/usr/bin/env bash
# zelkcfg <anything> checks ZELK.CFG and prints its findings as plain lines; without an
# argument and without a terminal it says the menus need one and fails.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
cd "$work" || exit 1
counting_failures

write_cfg() { # common keys to leave out, then the rest of the file (printf format)
  local skip=$1 rest=$2 k
  : >ZELK.CFG
  for k in EDITOR PAGER LZH_UT FIND UP_DIR DOWN_DIR PAD TEXT BPS RATE YOUR_UP UNKNOWN KTX WTERM \
           AIRCRAFT SORT B_MAIL UPCHECK UPPADCHECK MAILCUT ID_MAIL NEWFILE FILELIST MAILPOINT LOGWILD FILEHEADER; do
    case " $skip " in *" $k "*) continue ;; esac
    printf '%s\r\n0\r\n' "$k" >>ZELK.CFG
  done
  printf "$rest" >>ZELK.CFG
}
section() { # header, net key to leave out
  local k
  printf 'CFG_START_%s\\r\\n' "$1"
  for k in LOG_DIR MAKE_DIR PROF_DIR HOSOKU MAIL_DIR LISTOUT_DIR ID INYO SIGN SYSOPID GUESTID; do
    [ "$k" = "${2:-}" ] || printf '%s\\r\\nx\\r\\n' "$k"
  done
  printf 'CFG_END_%s\\r\\n' "$1"
}

expect_output() { # expected status, expected text (file), arguments...
  local want_status=$1 want=$2
  shift 2
  "$ZELKCFG_BIN" "$@" </dev/null >out 2>err
  status=$?
  [ $status -eq "$want_status" ] || fail "zelkcfg $*: status $status, wanted $want_status"
  # Plain lines; trailing blanks of the console are not part of the finding.
  sed 's/[ \r]*$//' out >got
  if ! diff -u "$want" got; then fail "zelkcfg $*: output differs"; fi
}

# A clean file: only the headings and one line per net.
write_cfg "" "NET_NAME_START\r\nABC\r\nAlpha\r\nNET_NAME_END\r\n$(section ABC)"
printf '%s\n' "ZELK.CFG のチェックを行います" "" "ＺＥＬＫ登録ＮＥＴ共通データ..." "" \
  "checking ABC : Alpha ....." >want
expect_output 0 want check
cp ZELK.CFG before

# Missing common key, missing net key, a net without section, an unterminated section.
write_cfg "PAGER" "NET_NAME_START\r\nABC\r\nAlpha\r\nDEF\r\nDelta\r\nGHI\r\nGamma\r\nNET_NAME_END\r\n$(section ABC SIGN)CFG_START_GHI\r\nLOG_DIR\r\nx\r\n"
{
  printf '%s\n' "ZELK.CFG のチェックを行います" "" "ＺＥＬＫ登録ＮＥＴ共通データ..." ""
  printf '%s\n' "<PAGER>に関する設定がありません" "checking ABC : Alpha ....." "[ABC] の <SIGN>に関する設定がありません"
  printf '%s\n' "checking DEF : Delta ....." "Delta : DEF に関する設定が見つかりません" "checking GHI : Gamma ....."
  for k in MAKE_DIR PROF_DIR MAIL_DIR LISTOUT_DIR HOSOKU ID INYO SIGN SYSOPID GUESTID; do
    printf '%s\n' "[GHI] の <$k>に関する設定がありません"
  done
  printf '%s\n' "[GHI] の <CFG_END>に関する設定がありません"
} >want
cp ZELK.CFG before
expect_output 1 want x
cmp -s ZELK.CFG before || fail "the check changed ZELK.CFG"

# No net list at all.
write_cfg "" ""
printf '%s\n' "ZELK.CFG のチェックを行います" "" "ＺＥＬＫ登録ＮＥＴ共通データ..." "" \
  "ＮＥＴリスト登録のところに間違いがあります" >want
expect_output 1 want x

# Found through ZELK when not in the current directory.
mkdir cfgdir && mv ZELK.CFG cfgdir/ && cp before cfgdir/ZELK.CFG
mkdir elsewhere && cd elsewhere || exit 1
ZELK=$work/cfgdir "$ZELKCFG_BIN" x </dev/null >out 2>&1
grep -q "Delta : DEF" out || fail "ZELK.CFG not found through ZELK: $(cat out)"
cd "$work" || exit 1

# Without an argument the menus start, which needs a terminal.
"$ZELKCFG_BIN" </dev/null >out 2>err
status=$?
[ $status -eq 2 ] || fail "zelkcfg without argument: status $status, expected 2"
grep -q "設定メニューには端末が必要です" err || fail "zelkcfg without argument: $(cat err)"
# A terminal that cannot address the cursor is no terminal for the menus either: 1 is the
# check's status for missing keys.
if command -v script >/dev/null 2>&1; then
  TERM=dumb SHELL=/bin/sh script -qec "'$ZELKCFG_BIN'" /dev/null </dev/null >out 2>&1
  status=$?
  [ $status -eq 2 ] || fail "zelkcfg on TERM=dumb: status $status, expected 2"
fi

# --help and --version answer without checking anything; another argument still checks.
for opt in "--help:使い方: zelkcfg" "--version:zelkcfg $("$ZELK_BIN" --version | cut -d' ' -f2)"; do
  "$ZELKCFG_BIN" "${opt%%:*}" </dev/null >out 2>&1
  status=$?
  [ $status -eq 0 ] || fail "zelkcfg ${opt%%:*}: status $status"
  grep -qF "${opt#*:}" out || fail "zelkcfg ${opt%%:*}: $(cat out)"
  grep -q "チェック" out && fail "zelkcfg ${opt%%:*} ran the check"
done

[ $fails -eq 0 ] && echo "cfgcheck_findings: ok"
exit $((fails > 0))
