#!/usr/bin/env bash
# zelk and the size and kind of its terminal: a terminal made too small while the net menu
# runs shows a message and holds the keys, and the menu comes back once it is large enough;
# a terminal that cannot address the cursor is refused at the start; a conversion run on a
# terminal leaves its lines there (no full screen).
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool python3
mkdir -p "$work/LOG" "$work/DB/AAA" "$work/DB/BBB" "$work/tmp"
{
  cfg_lines PAD 'PAD\' BPS 9600 RATE 90 NEWFILE 0 FILELIST 0 MAILCUT 0 LOGWILD 1
  cfg_lines NET_NAME_START AAA 'First Net' BBB 'Second Net' NET_NAME_END
  net_sections AAA BBB
} >"$work/ZELK.CFG"

resize() { _tmux resize-window -t "$TMUX_TARGET" -x "$1" -y "$2"; }

# ---- shrunk while the net menu runs ----
start_zelk 80 25
tmux_wait_for "Second Net"
expect_row 12 "First Net"
resize 60 20
tmux_wait_for "端末が小さすぎます"
tmux_wait_for "今 60x20、必要 80x25 以上"
tmux_send Down # waits: the menu is not to be seen
sleep 0.3
tmux_capture | grep -q "First Net" && fail "the clipped menu is still drawn"
resize 79 30
tmux_wait_for "今 79x30、必要 80x25 以上"
resize 80 25
tmux_wait_for "Second Net"
tmux_capture | grep -q "小さすぎます" && fail "the message stayed after the repaint"
# The key typed meanwhile moved the cursor once the menu was back.
tmux_wait_for_row 12 "Second Net"
expect_reverse 1 12
tmux_send Escape
tmux_wait_for "EXIT=0"

# ---- the demo's new-file list started at 100x35, shrunk to 80x25, grown to 120x40: each
# height gets the list drawn for it, key bar above the last row ----
tmux_start 100 35 bash -c 'TMPDIR=$0 ZELK_DEMO_BIN=$1 "$2/scripts/demo"; echo EXIT=$?; sleep 0.3' \
  "$work/tmp" "$ZELK_BIN" "$E2E_SRC"
tmux_wait_for "サンプル草の根" 20
tmux_send Enter
tmux_wait_for "ボード  終了" 20
keybar=$(tmux_row 34)
case $keybar in *"終了"*) ;; *) fail "no key bar on row 34 of 35: [$keybar]" ;; esac
row12=$(tmux_row 12)
resize 80 25
tmux_wait_for_row 24 "$keybar"
tmux_capture | grep -q "小さすぎます" && fail "80x25 refused after a start at 100x35"
expect_row 12 "$row12"
resize 120 40
tmux_wait_for_row 39 "$keybar"
expect_row 12 "$row12"
tmux_send Down
for _ in 1 2 3 4 5 6; do
  [ "$(tmux_pane_value '#{pane_dead}')" = 1 ] && break
  tmux_capture | grep -q "EXIT=" && break
  tmux_send Escape
  sleep 0.4
done
tmux_wait_for "EXIT=0" 10

# ---- a terminal without cursor addressing ----
tmux_start 80 25 sh -c "cd '$work' && TERM=dumb ZELK='$work' '$ZELK_BIN' aaa; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "EXIT=1"
tmux_wait_for "TERM=dumb はカーソル位置を指定できない"
[ "$(tmux_pane_value '#{alternate_on}')" = 0 ] || fail "the alternate screen was entered"

# ---- too small from the start: the message is Japanese ----
tmux_start 70 20 sh -c "cd '$work' && ZELK='$work' '$ZELK_BIN' aaa; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "EXIT=1"
tmux_wait_for "端末が小さすぎます。今 70x20、必要 80x25 以上。"

# ---- a conversion on a terminal: its progress line stays ----
printf '%-80s' "one record" >"$work/L.MBD"
tmux_start 80 25 sh -c "cd '$work' && '$ZELK_BIN' /CONV=L.MBD; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "EXIT=0"
tmux_wait_for "ｺﾝﾊﾞｰﾄを行います"
[ -f "$work/L.BRD" ] || fail "no L.BRD"

# ---- the configuration check prints lines, so any terminal will do ----
tmux_start 80 25 sh -c "cd '$work' && TERM=dumb '$ZELKCFG_BIN' check; echo EXIT=\$?; sleep 0.3"
tmux_wait_for "EXIT=1" # findings: the fixture lacks most keys
tmux_wait_for "checking AAA : First Net"

echo "terminal_size_tmux: ok"
