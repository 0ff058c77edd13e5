#!/usr/bin/env bash
# The net menu of the built zelk in tmux: the list window around row 12, the highlight moving
# with the keys, the clock ticking, and ESC/BS ending the program with the terminal restored.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool python3
mkdir -p "$work/LOG" "$work/DB/AAA" "$work/DB/BBB" "$work/DB/CCC" "$work/tmp"
{
  cfg_lines PAD 'PAD\' BPS 9600 RATE 90 NEWFILE 0 FILELIST 0 MAILCUT 0 LOGWILD 1
  cfg_lines NET_NAME_START AAA "$(sj 'いちばんネット')" BBB 'Second Net' CCC "$(sj 'みっつめ')" NET_NAME_END
  net_sections AAA BBB CCC
} >"$work/ZELK.CFG"

net1='いちばんネット' net2='Second Net' net3='みっつめ'

blank_rows() { # from to
  local r
  for ((r = $1; r <= $2; r++)); do expect_row "$r" ""; done
}

check_menu() { # rows: the window around the first entry
  local rows=$1
  tmux_wait_for "$net3"
  blank_rows 2 11
  expect_row 12 "$net1"
  expect_row 13 "$net2"
  expect_row 14 "$net3"
  blank_rows 15 $((rows - 3))
  expect_reverse 1 12
}

# ---- 80x25 ----
start_zelk 80 25
check_menu 25

# The clock on row 1 ticks while the menu waits.
first=$(tmux_row 1)
sleep 1.3
[ "$(tmux_row 1)" != "$first" ] || fail "the clock did not move: [$first]"
case $first in *[0-2][0-9]:[0-5][0-9]:[0-5][0-9]*) ;; *) fail "no time of day on row 1: [$first]" ;; esac

# Up on the first entry changes nothing.
tmux_send Up
sleep 0.3
expect_row 12 "$net1"
expect_reverse 1 12

tmux_send Down
tmux_wait_for_row 12 "$net2"
expect_row 11 "$net1"
expect_row 13 "$net3"
blank_rows 3 10
expect_row 14 ""
expect_reverse 1 12

# "E" to the last entry; Down there changes nothing; lower-case "t" back to the first.
tmux_send E
tmux_wait_for_row 12 "$net3"
expect_row 10 "$net1"
expect_row 11 "$net2"
tmux_send Down
sleep 0.3
expect_row 12 "$net3"
expect_row 13 ""
expect_reverse 1 12
tmux_send t
tmux_wait_for_row 12 "$net1"
expect_row 14 "$net3"
expect_reverse 1 12
tmux_send Down Up
sleep 0.3
expect_row 12 "$net1"
blank_rows 3 11
expect_reverse 1 12

# ESC ends the program with exit status 0 and the shell's screen back.
tmux_send Escape
tmux_wait_for "EXIT=0"
[ "$(tmux_pane_value '#{alternate_on}')" = 0 ] || fail "alternate screen still on after ESC"
tmux_capture | grep -qF "$net2" && fail "the menu is still on the screen after ESC"

# ---- 80x30: the window has the terminal's rows; BS ends the program like ESC ----
start_zelk 80 30
check_menu 30
tmux_send E
tmux_wait_for_row 12 "$net3"
blank_rows 13 27
tmux_send BSpace
tmux_wait_for "EXIT=0"
[ "$(tmux_pane_value '#{alternate_on}')" = 0 ] || fail "alternate screen still on after BS"

echo "PASS"
