#!/usr/bin/env bash
# Quoting in the real zelk in tmux, started on a board list: W writes a message quoting the
# cursor entry on a chosen message board, M a mail to the entry's uploader; ESC in the board
# chooser and an empty title queue nothing. The send-text file is compared byte for byte.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool iconv
exp=$(aside_file)
mkdir -p "$work/tmp" "$work/LOG" "$work/DB/ABC" "$work/TXT" "$work/UP" "$work/PAD"
cd "$work" || exit 1

# The editor appends one line to the file it is given and counts its runs.
cat >ed.sh <<'ED'
echo run >>"$(dirname "$0")/runs"
printf 'added\r\n' >>"$1"
ED
sign=$(sj '   ＡＢＣの署名です')
abc_config EDITOR "sh '$work/ed.sh' %1" UP_DIR 'UP\' PAD 'PAD\' TEXT 'TXT\' \
  BPS 9600 RATE 90 NEWFILE 0 FILELIST 0 MAILCUT 0 ID_MAIL 0 LOGWILD 1 SORT 0 \
  -- INYO "$(sj '》')" SIGN "$sign" >ZELK.CFG

# Entry 1 carries the handled flag in column 30, which the quote leaves out.
e1=$(flag_entry 1 ZLKDEMO LZH 48213 '*' ABC00034 '96/04/02 デモ用のサンプル一式')
e2=$(entry 2 CALC LZH 12044 ABC00051 '96/04/05 電卓プログラム')
records ' ●(ソフトウェア)' "$(board 'PROGRAM' 1 'プログラム一般')" >DB/ABC/ZELK.FBD
records ' ●(掲示板)' "$(board '雑談' 1 'よもやま話')" "$(board '質問' 2 '質問コーナー')" >DB/ABC/ZELK.MBD
records "$e1" "$e2" >DB/ABC/ABC0001.QMV
cp DB/ABC/ABC0001.QMV qmv.orig

back_on_list() { # row-12 entry
  tmux_wait_for "FILE :   2"
  on_row12 "$1*"
}

start_zelk 80 25 abc0001.qmv
back_on_list "${e1:0:29}"

# W: the title first, then the board (the group line cannot be chosen).
tmux_send w
tmux_wait_for "ｶｰｿﾙ行を引用してﾒｯｾｰｼﾞを書き込みます"
tmux_wait_for "タイトル ＝"
tmux_send_text "Hello there"
tmux_wait_for "Hello there"
tmux_send Enter
tmux_wait_for "質問コーナー"
on_row12 "*掲示板)"
tmux_send Enter
sleep 0.3
tmux_send Down Down
on_row12 " |----\\[質問]*002:質問コーナー"
tmux_send Enter
back_on_list "${e1:0:29}"
label=$(sj '》001:プログラム一般')
{
  printf 'DW;%s;Hello there;Y\r\n%s\r\n' "$(sj 質問)" "$label"
  printf '%s\r\n' "$(sj "》${e1:0:25} ${e1:30}")"
  printf '\r\nadded\r\n\r\n%s\r\n/es\r\n' "$sign"
} >"$exp"
same TXT/ABC.TXT "$exp"

# W with ESC in the board chooser, and M with an empty title: nothing is queued, the editor
# does not run.
tmux_send w
tmux_wait_for "タイトル ＝"
tmux_send_text "Dropped"
tmux_send Enter
tmux_wait_for "質問コーナー"
tmux_send Escape
back_on_list "${e1:0:29}"
tmux_send Down
back_on_list "$e2"
tmux_send m
tmux_wait_for "さんにｶｰｿﾙ行を引用してﾒｰﾙを送信します。"
tmux_wait_for "タイトル ＝"
tmux_send Enter
back_on_list "$e2"
same TXT/ABC.TXT "$exp"
[ "$(wc -l <runs)" -eq 1 ] || fail "the editor ran $(wc -l <runs) times, expected once"

# M on entry 2: a mail to its uploader, the uploader shown on the status row.
tmux_send m
tmux_wait_for "さんにｶｰｿﾙ行を引用してﾒｰﾙを送信します。"
tmux_wait_for "ABC00051"
tmux_wait_for "タイトル ＝"
tmux_send_text "Re: calc"
tmux_wait_for "Re: calc"
tmux_send Enter
back_on_list "$e2"
{
  printf 'DM;ABC00051;0;Re: calc;Y\r\n%s\r\n' "$label"
  printf '%s\r\n' "$(sj "》${e2:0:25} ${e2:30}")"
  printf '\r\nadded\r\n\r\n%s\r\n/es\r\n' "$sign"
} >>"$exp"
same TXT/ABC.TXT "$exp"

tmux_send Escape
tmux_wait_for "EXIT=0"
cmp -s qmv.orig DB/ABC/ABC0001.QMV || fail "the board list file changed"
echo "PASS"
