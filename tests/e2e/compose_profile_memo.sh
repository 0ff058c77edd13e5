#!/usr/bin/env bash
# The real zelk in tmux on a scratch copy of the demo net: the profile change goes through the
# editor (a script that appends a line) into the send-text file only when the text grew, and
# the memo change types into the input field and queues one line.
set -u
ZELK_BIN=$1
SRC=${ZELK_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
. "$SRC/tests/e2e/lib_tmux.sh"
. "$SRC/tests/e2e/libzelk_tmux.sh"
tmux_require

work=$(mktemp -d)
trap 'tmux_kill; rm -rf "$work"' EXIT
cp -r "$SRC/examples/demo/." "$work/"
mkdir "$work/tmp"
cd "$work" || exit 1
unset ZELK_DRIVES ZELK

# The editor: counts its runs; appends a line (and notes the work file's mode) while "grow" exists.
cat >ed.sh <<'ED'
echo run >>"$(dirname "$0")/runs"
if [ -e "$(dirname "$0")/grow" ]; then
  stat -c %a "$1" >"$(dirname "$0")/mode"
  printf 'my profile\r\n' >>"$1"
fi
ED
python3 - "$work" <<'PY'
import sys
path = sys.argv[1] + "/ZELK.CFG"
data = open(path, "rb").read()
new = data.replace(b"EDITOR\r\nvi %1\r\n", b"EDITOR\r\nsh '" + sys.argv[1].encode() + b"/ed.sh' %1\r\n")
assert new != data, "no EDITOR line to replace"
open(path, "wb").write(new)
PY

runs() { [ -e runs ] && wc -l <runs || echo 0; }
# Waits for the file-board list screen; a new-file list shown first is left with ESC.
wait_runs() { # count
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(runs)" -ge "$1" ] && return 0
    sleep 0.05
  done
  fail "the editor did not run ($1)"
}

tmux_start 80 25 env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TMP="$work/tmp/" "$ZELK_BIN" ABC
board_list
# The send-text file as it must be: what the log cutter queued, then each expected addition.
cp ABC.TXT expected 2>/dev/null || : >expected
# The file is written after the key is handled: give the program a moment.
same() {
  local i
  for ((i = 0; i < 100; i++)); do
    cmp -s ABC.TXT expected && return 0
    sleep 0.05
  done
  return 1
}

# Profile with text added: DP, the text, an empty line, "/es" (no signature).
touch grow
tmux_send p
wait_runs 1
board_list
[ "$(cat mode)" = 600 ] || fail "the work file was not private: $(cat mode)"
printf 'DP\r\nmy profile\r\n\r\n/es\r\n' >>expected
same || { od -c ABC.TXT | tail -5; fail "profile not queued as expected"; }

# Profile left unchanged: nothing is queued.
rm grow
tmux_send p
wait_runs 2
board_list
same || fail "an unchanged profile was queued" # a late append shows in the memo check
[ -z "$(ls tmp)" ] || fail "a work file was left behind: $(ls tmp)"

# Memo: typed into the field on row 2 and queued as one line.
tmux_send m
tmux_wait_for "メモ ＝"
tmux_send_text "hello"
tmux_wait_for "hello"
tmux_send Enter
board_list
printf 'UM;Y;hello\r\n' >>expected
same || { od -c ABC.TXT | tail -3; fail "memo not queued"; }

# ESC asks for another net; started for one net, the program ends.
tmux_send Escape
tmux_wait_exit 10
echo "compose_profile_memo: ok"
