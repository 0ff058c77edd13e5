# Sourced helper for the zelk screens in tmux: the tmux driver (lib_tmux.sh) and the shared
# fixture (lib_e2e.sh), zelk started in the scratch net directory, the wait for the file-board
# list, and reading the rows of the pane, reverse video included.
#
#   . "$(dirname "$0")/libzelk_tmux.sh"
#   tmux_setup "$@"               # exit 0 without tmux; then e2e_setup
. "$(dirname "${BASH_SOURCE[0]}")/lib_tmux.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib_e2e.sh"

tmux_setup() { # zelk [zelkcfg]
  tmux_require
  e2e_setup "$@"
}

# Rows (1-based) whose first character is drawn in reverse video, one a line (an empty row
# has no character to tell).
reverse_rows() {
  tmux_capture -e | python3 -c '
import re, sys
rev = False
for n, line in enumerate(sys.stdin.read().split("\n"), 1):
    first = None
    pos = 0
    for m in re.finditer(r"\x1b\[([0-9;]*)m", line):
        if m.start() > pos and first is None:
            first = rev
        for code in (m.group(1) or "0").split(";"):
            if code in ("0", ""): rev = False
            elif code == "7": rev = True
            elif code == "27": rev = False
        pos = m.end()
    if first is None and len(line) > pos:
        first = rev
    if first:
        print(n)
'
}

expect_row() { # row text
  local got
  got=$(tmux_row "$1")
  [ "$got" = "$2" ] || fail "row $1: expected [$2], got [$got]"
}

expect_reverse() { # rows...
  local got want
  got=$(reverse_rows | tr '\n' ' ')
  want="$* "
  [ "$got" = "$want" ] || fail "reverse rows: expected [$want], got [$got]"
}

# Starts zelk in the scratch directory (ZELK.CFG there) under sh, so that its exit status and
# the terminal after it can be read. The short sleep keeps the pane alive until tmux has
# drawn the last lines: a pane that dies right after leaving the alternate screen shows none.
start_zelk() { # cols rows [args]
  local cols=$1 rows=$2
  shift 2
  tmux_start "$cols" "$rows" sh -c "cd '$work' && TMP='$work/tmp' ZELK='$work' '$ZELK_BIN' $*; echo EXIT=\$?; sleep 0.3"
}

# Waits for the file-board list, leaving the new-file list (or any list ending in 終了) on the
# way.
board_list() {
  local i
  for ((i = 0; i < 400; i++)); do
    case $(tmux_capture) in
      *"NET選"*) return 0 ;;
      *"終了"*) tmux_send Escape; sleep 0.3 ;;
    esac
    sleep 0.05
  done
  fail "the file-board list screen did not appear"
}

# zelk on the demo net ABC in $work (see demo_net), at 80x25 in UTF-8.
start_demo_zelk() {
  tmux_start 80 25 env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TMP="$work/tmp/" "$ZELK_BIN" ABC
}

# Waits until the file holds exactly the expected bytes; the program writes after the key.
same() { # file expected [what failed]
  local i
  for ((i = 0; i < 100; i++)); do
    cmp -s "$1" "$2" && return 0
    sleep 0.05
  done
  [ -f "$1" ] && od -c "$1" | tail -12
  fail "${3:-$1 is not as expected}"
}

# Waits until the row shows exactly the text.
tmux_wait_for_row() { # row text
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(tmux_row "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "row $1 never became [$2]"
}

# Waits until the cursor row matches the glob.
on_row12() { # pattern
  local i
  for ((i = 0; i < 100; i++)); do
    # shellcheck disable=SC2053
    [[ $(tmux_row 12) == $1 ]] && return 0
    sleep 0.05
  done
  fail "row 12 does not match [$1]"
}
