# The console on a real terminal (tmux): drawing, double-width grid, block scroll, keys with
# SHIFT, the terminal put back on a normal end, on SIGTERM and on Ctrl+C sent as a key, the size
# check.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"

demo=${CONSOLE_DEMO:-$(dirname "$1")/../tests/platform/console_demo}
[ -x "$demo" ] || { echo "SKIP: console_demo not built ($demo)"; exit 0; }

# The demo runs under sh so that the terminal modes can be read after it ends; the shell
# stays (sleep) so that the screen after the end can be read too.
run_demo() { # cols rows
  tmux_start "$1" "$2" sh -c "'$demo' '$work/info'; echo EXIT=\$?; stty -a > '$work/stty'; echo DONE; exec sleep 60"
}

terminal_restored() {
  tmux_wait_for DONE
  [ "$(tmux_pane_value '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
  [ "$(tmux_pane_value '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
  grep -qE '(^| )icanon( |$)' "$work/stty" || fail "canonical mode not restored"
  grep -qE '(^| )echo( |$)' "$work/stty" || fail "echo not restored"
}

# ---- 80x25: first screen ----
run_demo 80 25
tmux_wait_for "CONSOLE DEMO"
expect_row 3 "line 1              漢字テスト"
expect_row 22 "line 20             漢字テスト"
# tmux draws ambiguous box-drawing characters one column wide: each still covers two cells,
# so X stands in column 11 as on the emulated screen.
row23=$(tmux_row 23)
case "$row23" in
  "AB┌ ─ ─ ┐ X ○ ● ■  ｶﾅ ROWS 25"*) ;;
  "AB┌──┐X ○●■ ｶﾅ ROWS 25"*) ;; # a terminal that draws them two columns wide
  *) fail "grid of row 23: [$row23]" ;;
esac
keybar=$(printf '%-4s%-7s%-7s%-24s%-28s%s' "" help find mark sort quit)
expect_row 24 "$keybar"
tmux_capture -e | sed -n 12p | grep -q $'\e\\[7m' || fail "cursor row not reversed"

# ---- block scroll by one line, keys ----
tmux_send Down
tmux_wait_for "key 0 80 shift 0"
expect_row 3 "line 2              漢字テスト"
expect_row 22 "line 21             漢字テスト"
tmux_send S-Up
tmux_wait_for "key 0 72 shift 1"
expect_row 3 "line 1              漢字テスト"
tmux_send S-F1
tmux_wait_for "key 0 84 shift 1"
tmux_send F10
tmux_wait_for "key 0 68 shift 0"
tmux_send NPage
tmux_wait_for "key 0 81 shift 0"
tmux_send C-j
tmux_wait_for "key 13 shift 1"
tmux_send_text "漢"
tmux_wait_for "key 138 191 shift 0"
tmux_send Escape
tmux_wait_for "EXIT=0"
terminal_restored
cpu=$(sed -n 's/^cpu_us //p' "$work/info")
echo "demo CPU time: ${cpu} us"

# ---- idle: the poll loop must sleep, not spin ----
run_demo 80 25
tmux_wait_for "CONSOLE DEMO"
sleep 3
tmux_send q
tmux_wait_for "EXIT=0"
cpu=$(sed -n 's/^cpu_us //p' "$work/info")
echo "idle CPU over ~3 s: ${cpu} us"
[ "${cpu:-999999999}" -lt 600000 ] || fail "idle loop used ${cpu} us of CPU in about 3 s"

# ---- 80x30: the screen has the terminal's rows ----
run_demo 80 30
tmux_wait_for "ROWS 30"
expect_row 29 "$keybar"
# ---- SIGTERM puts the terminal back ----
pid=$(sed -n 's/^pid //p' "$work/info")
kill -TERM "$pid"
tmux_wait_for "EXIT=143"
terminal_restored

# ---- Ctrl+C as a key (kitty's ESC[99;5u) ends it like the terminal's interrupt ----
run_demo 80 25
tmux_wait_for "CONSOLE DEMO"
tmux_send_text $'\x1b[99;5u'
tmux_wait_for "EXIT=130"
terminal_restored

# ---- a terminal too small gets a clear message ----
tmux_start 70 20 sh -c "'$demo'; echo EXIT=\$?; exec sleep 60"
tmux_wait_for "EXIT=2"
tmux_capture | grep -q "端末が小さすぎます。今 70x20、必要 80x25 以上。" || fail "no size message"

echo "PASS"
