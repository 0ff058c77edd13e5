#!/usr/bin/env bash
# The pause after the archive tool on a real terminal: a key typed while the tool still runs
# is dropped, so the tool's listing stays until a key typed after it.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
demo_net
cat >"$work/slow.sh" <<'SH'
echo LISTING-START
sleep 1.5
echo LISTING-END
SH
replace_setting LZH_UT "lha l" "sh '$work/slow.sh'"

start_demo_zelk
board_list
tmux_send Down Enter
tmux_wait_for "FILE :   6"
tmux_send Down
tmux_wait_for "はなこ"
tmux_send C-j
tmux_wait_for "LISTING-START"
tmux_send_text "x" # typed while the tool runs
tmux_wait_for "LISTING-END"
tmux_wait_for "何かｷｰを押してください"
sleep 0.5
case $(tmux_capture) in
  *"LISTING-END"*"何かｷｰを押してください"*) ;;
  *) fail "the key typed while the tool ran ended the pause" ;;
esac
tmux_send Space
tmux_wait_for "FILE :   6"
