#!/usr/bin/env bash
# The real zelk in tmux on a scratch copy of the demo net: the profile change goes through the
# editor (a script that appends a line) into the send-text file only when the text grew, and
# the memo change types into the input field and queues one line.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
demo_net

# The editor: counts its runs; appends a line (and notes the work file's mode) while "grow" exists.
demo_editor <<'ED'
if [ -e "$(dirname "$0")/grow" ]; then
  stat -c %a "$1" >"$(dirname "$0")/mode"
  printf 'my profile\r\n' >>"$1"
fi
ED
wait_runs() { wait_count runs "$1" "the editor did not run"; } # count

start_demo_zelk
board_list
# The send-text file as it must be: what the log cutter queued, then each expected addition.
cp ABC.TXT expected 2>/dev/null || : >expected

# Profile with text added: DP, the text, an empty line, "/es" (no signature).
touch grow
tmux_send p
wait_runs 1
board_list
[ "$(cat mode)" = 600 ] || fail "the work file was not private: $(cat mode)"
printf 'DP\r\nmy profile\r\n\r\n/es\r\n' >>expected
same ABC.TXT expected "profile not queued as expected"

# Profile left unchanged: nothing is queued.
rm grow
tmux_send p
wait_runs 2
board_list
same ABC.TXT expected "an unchanged profile was queued" # a late append shows in the memo check
[ -z "$(ls tmp)" ] || fail "a work file was left behind: $(ls tmp)"

# Memo: typed into the field on row 2 and queued as one line.
tmux_send m
tmux_wait_for "メモ ＝"
tmux_send_text "hello"
tmux_wait_for "hello"
tmux_send Enter
board_list
printf 'UM;Y;hello\r\n' >>expected
same ABC.TXT expected "memo not queued"

# ESC asks for another net; started for one net, the program ends.
tmux_send Escape
tmux_wait_exit 10
echo "compose_profile_memo: ok"
