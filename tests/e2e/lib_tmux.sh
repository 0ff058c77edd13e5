# Sourced helper for end-to-end tests that drive a program in a detached tmux session.
#
#   . "$(dirname "$0")/lib_tmux.sh"
#   tmux_require                       # exit 0 with a message when tmux is missing
#   tmux_start 80 25 cmd args...       # start cmd in a fresh session of that size
#   tmux_send Down q                   # tmux key names or literal text (see tmux send-keys)
#   tmux_send_text "abc"               # literal text
#   tmux_wait_for "text" [seconds]     # until the screen shows text (default 10 s), else fail
#   tmux_capture [-e]                  # the screen as text (-e: with colour escapes)
#   tmux_row N                         # row N (1-based) of the screen
#   tmux_pane_value '#{alternate_on}'  # a tmux format for the pane
#   tmux_wait_exit [seconds]           # until the program ended
#   tmux_kill                          # end the session (also done on exit)
#
# Each test gets a private server socket (-L), so tests never see the user's sessions.

TMUX_SOCKET="zelk-e2e-$$-$RANDOM"
TMUX_TARGET="t"

tmux_require() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
  fi
}

_tmux() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }

fail() {
  echo "FAIL: $*" >&2
  if _tmux has-session -t "$TMUX_TARGET" 2>/dev/null; then
    echo "---- screen ----" >&2
    _tmux capture-pane -p -t "$TMUX_TARGET" >&2
    echo "----------------" >&2
  fi
  exit 1
}

tmux_kill() { _tmux kill-server 2>/dev/null || true; }
trap tmux_kill EXIT

tmux_start() {
  local cols=$1 rows=$2
  shift 2
  tmux_kill
  TMUX_SOCKET="zelk-e2e-$$-$RANDOM" # a fresh server: the old one may still be going away
  # remain-on-exit keeps the pane after the program ends, so the end state can be read.
  _tmux new-session -d -s "$TMUX_TARGET" -x "$cols" -y "$rows" \
    "$(printf '%q ' "$@")" || fail "tmux could not start: $*"
  _tmux set-option -t "$TMUX_TARGET" remain-on-exit on >/dev/null
  _tmux set-option -s escape-time 10 >/dev/null
}

tmux_send() { _tmux send-keys -t "$TMUX_TARGET" "$@"; }
tmux_send_text() { _tmux send-keys -t "$TMUX_TARGET" -l "$1"; }

tmux_capture() { _tmux capture-pane -p -t "$TMUX_TARGET" "$@"; }

tmux_row() { tmux_capture | sed -n "${1}p"; }

tmux_pane_value() { _tmux display-message -p -t "$TMUX_TARGET" "$1"; }

tmux_wait_for() {
  local text=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    if tmux_capture | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for: $text"
}

tmux_wait_exit() {
  local seconds=${1:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    [ "$(tmux_pane_value '#{pane_dead}')" = 1 ] && return 0
    sleep 0.05
  done
  fail "the program did not end"
}
