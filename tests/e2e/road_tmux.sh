#!/usr/bin/env bash
# The road of one call's log through the built zelk in tmux: the log is cut, the file-board list
# appears, a board is opened, two files are marked and the list is left; the download pad, the
# download record file and the handled flags are then checked byte for byte.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool python3
mkdir -p "$work/LOG" "$work/tmp"
abc_config PAD 'PAD\' BPS 9600 RATE 90 NEWFILE 0 FILELIST 0 MAILCUT 0 ID_MAIL 0 LOGWILD 1 SORT 0 >"$work/ZELK.CFG"

e1=$(entry 1 ZLKDEMO LZH 48213 ABC00012 '96/04/02 デモ用のサンプル一式')
e2=$(entry 2 CALC LZH 12044 ABC00034 '96/04/05 電卓プログラム')
e3=$(entry 3 SJISCHK LZH 8802 ABC00051 '96/04/11 シフトJIS検査ツール')
board_capture "$e1" "$e2" "$e3" >"$work/LOG/ABC0101.LOG"

start_zelk 80 25
# PAD is missing: zelk names it and offers to make it before anything else.
tmux_wait_for "作成しますか"
tmux_wait_for "  PAD PAD"
tmux_send y
tmux_wait_for "作成しました: PAD"
[ -d "$work/PAD" ] || fail "PAD was not made"
tmux_send Enter
# The cutter runs first, then the file-board list screen shows the boards (its key bar has
# the net-change label).
tmux_wait_for "NET選" 20
tmux_wait_for " |----[PROGRAM ]"
tmux_wait_for "デモネット"
tmux_send Down
sleep 0.2
case $(tmux_row 12) in " |----[PROGRAM ]"*) ;; *) fail "the cursor is not on board PROGRAM" ;; esac
tmux_send Enter
tmux_wait_for "ZLKDEMO"
case $(tmux_row 2) in "    FILE :   3  ＤＬ :   0"*) ;; *) fail "information row: [$(tmux_row 2)]" ;; esac
expect_row 12 "$e1"
expect_row 13 "$e2"
expect_reverse 1 12

# Two download marks with the space bar; each moves the cursor on.
tmux_send Space
tmux_wait_for "ＤＬ :   1"
tmux_send Space
tmux_wait_for "ＤＬ :   2"
expect_row 10 "${e1:0:4}ﾚ${e1:5}"
expect_row 11 "${e2:0:4}ﾚ${e2:5}"
expect_row 12 "$e3"

# Leaving writes the pads and returns to the file-board list with the board under the cursor.
tmux_send Escape
on_row12 " |----\\[PROGRAM ]*" # back on the file-board list

# Expected bytes: pad lines (the board name is the text inside the brackets, blanks included), record lines (the entries as stored, before the flag) and the
# board list with "*" in column 30 of the two handled entries.
expected_pad=$(aside_file) expected_dwn=$(aside_file) expected_qmv=$(aside_file)
printf '%-20s; %s %s\r\n' 'PROGRAM  1' 'ZLKDEMO .LZH' '96/04/02 デモ用のサンプル一式' \
  'PROGRAM  2' 'CALC    .LZH' '96/04/05 電卓プログラム' | iconv -f UTF-8 -t CP932 >"$expected_pad"
printf '%s\r\n' "$e1" "$e2" | iconv -f UTF-8 -t CP932 >"$expected_dwn"
printf '%s\n' "${e1:0:29}*${e1:30}" "${e2:0:29}*${e2:30}" "$e3" | iconv -f UTF-8 -t CP932 |
  LC_ALL=C awk '{ printf "%-80s", $0 }' >"$expected_qmv"

cmp "$expected_pad" "$work/PAD/ABC_D.PAD" || { od -c "$work/PAD/ABC_D.PAD" | head; fail "download pad differs"; }
cmp "$expected_dwn" "$work/DB/ABC/ABC0001.DWN" || fail "download record file differs"
cmp "$expected_qmv" "$work/DB/ABC/ABC0001.QMV" || fail "board list file differs"

# ESC on the file-board list of the only net ends the program.
tmux_send Escape
tmux_wait_for "EXIT=0"
[ "$(tmux_pane_value '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
echo "PASS"
