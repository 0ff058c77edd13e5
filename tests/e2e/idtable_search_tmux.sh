#!/usr/bin/env bash
# The real zelk in tmux on a scratch copy of the demo net: on the group line of the file-board
# list, "i" opens the ID table browser for the search, J jumps to member 34, RETURN searches the
# group's boards for that uploader ID and shows exactly that member's files.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
demo_net

start_demo_zelk
board_list
tmux_row 12 | grep -q "(ソフトウェア)" || fail "the cursor is not on the group line"

tmux_send i
tmux_wait_for "検索するIDを選択してください"
tmux_send j
tmux_wait_for "ＩＤ番号 ＝"
tmux_send_text "34"
tmux_send Enter
tmux_wait_for " ABC00034  "
tmux_send Enter
tmux_wait_for "MAZE"
screen=$(tmux_capture)
for name in CALC LIFE98 MAZE; do
  grep -q "$name" <<<"$screen" || fail "$name (uploaded by ABC00034) was not found"
done
for name in ZLKDEMO SJISCHK DIRSORT SHOGI98; do
  grep -q "$name" <<<"$screen" && fail "$name (another uploader) was found"
done
tmux_send Escape
tmux_wait_for "NET選"
[ -e DB/ABC/zesearch.zek ] && fail "the search result list was left behind"
tmux_send Escape
tmux_wait_exit 10
echo "idtable_search_tmux: ok"
