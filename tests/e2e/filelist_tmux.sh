#!/usr/bin/env bash
# The new-file list and the search over the boards through the built zelk in tmux: the cutter's
# end shows the new entries, a mark there becomes a pad line; "f" on the file-board list
# searches the group, shows the hits, and the result list is gone afterwards.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
mkdir -p "$work/LOG" "$work/tmp" "$work/PAD"
abc_config PAD 'PAD\' BPS 9600 RATE 90 NEWFILE 0 FILELIST 1 MAILCUT 0 ID_MAIL 0 LOGWILD 1 SORT 0 >"$work/ZELK.CFG"

e1=$(entry 1 ZLKDEMO LZH 48213 ABC00012 '96/04/02 デモ用のサンプル一式')
e2=$(entry 2 CALC LZH 12044 ABC00034 '96/04/05 電卓プログラム')
board_capture "$e1" "$e2" >"$work/LOG/ABC0101.LOG"

start_zelk 80 25
# The cutter found new entries: the file-list browser shows them with their board.
tmux_wait_for "ZLKDEMO" 20
expect_row 12 "$e1"
case $(tmux_row 2) in *"001:プログラム一般"*) ;; *) fail "board label: [$(tmux_row 2)]" ;; esac
tmux_send Down
tmux_wait_for "ABC00034"
tmux_send Space
tmux_wait_for "ＤＬ :   1"
tmux_send Escape
tmux_wait_for "NET選" 20
[ -f "$work/DB/ABC/newfiles.zek" ] || fail "the new-file list was removed"
expected_pad=$(aside_file)
printf '%-20s; %s %s\r\n' 'PROGRAM  2' 'CALC    .LZH' '96/04/05 電卓プログラム' |
  iconv -f UTF-8 -t CP932 >"$expected_pad"
cmp "$expected_pad" "$work/PAD/ABC_D.PAD" || fail "download pad differs"
# The browser that wrote it holds the net's lock all the while: no other process may take it.
flock -n "$work/DB/ABC/ZELK.LCK" true && fail "the net's lock is free while the browser writes"

# The search over the group line (record 1): one hit, shown in the browser.
tmux_send f
tmux_wait_for "文字列 ＝"
tmux_send_text "demo"
tmux_send Enter
tmux_wait_for "FILE :   1"
expect_row 12 "$e1"
[ -f "$work/DB/ABC/zesearch.zek" ] || fail "no search result list while browsing"
tmux_send Escape
tmux_wait_for "NET選"
[ ! -e "$work/DB/ABC/zesearch.zek" ] || fail "the search result list was left behind"

tmux_send Escape
tmux_wait_for "EXIT=0"
echo "PASS"
