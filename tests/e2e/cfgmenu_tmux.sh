#!/usr/bin/env bash
# The zelkcfg menus in tmux: the main menu, the child-program screen, an edited editor command
# written to ZELK.CFG in the fixed layout, the old file kept as zelk_cfg.bak.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
cd "$work" || exit 1
printf 'EDITOR\r\nvi\r\n; my note\r\nRATE\r\n 90\r\nNET_NAME_START\r\nAAA\r\nFirst\r\nNET_NAME_END\r\nCFG_START_AAA\r\nID\r\nAAA00001\r\nCFG_END_AAA\r\n' >ZELK.CFG
cp ZELK.CFG original

# Under sh, so that the exit status can be read from the screen after the program ended.
tmux_start 80 25 sh -c "cd '$work' && '$ZELKCFG_BIN'; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "ＺＥＬＫ．ＣＦＧ　の設定を行います"
tmux_send 1
tmux_wait_for "全ネット共通データの設定を行います"
tmux_send 2
tmux_wait_for "各種チャイルドプロセスの設定を行います"
tmux_send 1
tmux_wait_for " >> vi"
tmux_send BSpace BSpace
tmux_send_text "mg %1"
tmux_send Enter
tmux_wait_for "エディター　： mg %1"
tmux_send 9
tmux_wait_for "全ネット共通データの設定を行います"
tmux_send 9
tmux_wait_for "ＺＥＬＫ．ＣＦＧ　の設定を行います"
tmux_send 9
tmux_wait_for "EXIT=0"

sep=$(printf -- '-%.0s' $(seq 78))
{
  printf '%s\r\n' "$sep" "                        ＺＥＬＫ．ＥＸＥ用設定ファイル" "$sep"
  printf '%s\r\n' EDITOR "mg %1"
  for k in PAGER LZH_UT FIND UP_DIR DOWN_DIR PAD TEXT BPS; do printf '%s\r\n\r\n' "$k"; done
  printf '%s\r\n' RATE 90
  for k in YOUR_UP UNKNOWN KTX WTERM AIRCRAFT; do printf '%s\r\n\r\n' "$k"; done
  for k in SORT B_MAIL UPCHECK UPPADCHECK MAILCUT ID_MAIL NEWFILE FILELIST MAILPOINT LOGWILD FILEHEADER; do
    printf '%s\r\n0\r\n' "$k"
  done
  printf '%s\r\n' "$sep" NET_NAME_START AAA First NET_NAME_END "$sep" CFG_START_AAA ID AAA00001 CFG_END_AAA "$sep"
} | iconv -f UTF-8 -t CP932 >want
cmp -s ZELK.CFG want || fail "ZELK.CFG differs: $(diff <(iconv -f CP932 -t UTF-8 ZELK.CFG) <(iconv -f CP932 -t UTF-8 want))"
cmp -s zelk_cfg.bak original || fail "zelk_cfg.bak is not the old file"
[ ! -e zelk_cfg.tmp ] || fail "zelk_cfg.tmp left behind"

echo "cfgmenu_tmux: ok"
