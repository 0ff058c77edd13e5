#!/usr/bin/env bash
# The real zelk in tmux on a scratch copy of the demo net: U on a file board registers a file
# of the upload directory in the bracket form and writes the upload report, SHIFT+F10 makes a
# host-direct entry, and W writes a message on a board; the pad and the send-text file are
# compared byte for byte.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
demo_net

# The editor appends one line to the file it is given and counts its runs.
demo_editor <<'ED'
printf 'added\r\n' >>"$1"
ED

start_demo_zelk
board_list
cp ABC.TXT sent 2>/dev/null || : >sent
sign=$(python3 -c "
d = open('ZELK.CFG', 'rb').read().split(b'\r\n')
print(d[d.index(b'SIGN') + 1].decode('cp932'))")

# Record 2 is [PROGRAM], board 001. The grid shows GREET.TXT and MEMO2.TXT.
tmux_send Down u
tmux_wait_for "MEMO2   .TXT"
tmux_send Right Enter
tmux_wait_for "コメント ＝"
tmux_send_text "first upload"
tmux_wait_for "first upload"
tmux_send Enter
tmux_wait_for "ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます"
tmux_send Enter # [雑談]
tmux_wait_for "タイトル ＝"
tmux_send_text "Up"
tmux_send Enter
board_list
printf 'PROGRAM MEMO2.TXT first upload\r\n' >pad
same ABC_U.PAD pad
{ cat sent
  printf 'DW;%s;Up;Y\r\n' "$(sj 雑談)"
  printf '%s\r\n' "$(sj '  《 MEMO2.TXT 》 を FileBoard : 001:プログラム一般')"
  printf '%40s%s\r\n' "" "$(sj にアップロードしました。)"
  printf 'added\r\n\r\n%s\r\n/es\r\n' "$(sj "$sign")"
} >sent2
same ABC.TXT sent2
# The browser that wrote them holds the net's lock all the while: no other process may take it.
flock -n DB/ABC/ZELK.LCK true && fail "the net's lock is free while the browser writes"

# SHIFT+F10: the host-direct form; ESC in the board chooser skips the report. The pad check
# finds nothing for GREET.TXT, so no question is asked.
tmux_send S-F10
tmux_wait_for "GREET   .TXT"
tmux_send Enter
tmux_wait_for "コメント ＝"
tmux_send_text "hd"
tmux_wait_for "hd"
tmux_send Enter
tmux_wait_for "ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます"
tmux_send Escape
board_list
printf 'F001\r\ncu\r\nGREET.TXT\r\nhd\r\nn\r\nUP\\GREET.TXT\r\n....\r\n....\r\n' >>pad
same ABC_U.PAD pad
same ABC.TXT sent2

# A second upload of MEMO2.TXT meets the pad check's hit; "n" refuses it.
tmux_send u
tmux_wait_for "MEMO2   .TXT"
tmux_send Right Enter
tmux_wait_for "(y/n)"
tmux_send n
board_list
same ABC_U.PAD pad

# W: write on a board, the second message board.
tmux_send w
tmux_wait_for "よもやま話"
tmux_send Down Enter
tmux_wait_for "タイトル ＝"
tmux_send_text "Hi"
tmux_send Enter
board_list
{ cat sent2; printf 'DW;%s;Hi;Y\r\nadded\r\n\r\n%s\r\n/es\r\n' "$(sj 質問)" "$(sj "$sign")"; } >sent3
same ABC.TXT sent3

tmux_send Escape
tmux_wait_exit 10
flock -n DB/ABC/ZELK.LCK true || fail "the net's lock is still held after the browser ended"
echo "upload_tmux: ok"
