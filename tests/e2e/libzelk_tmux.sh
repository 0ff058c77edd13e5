# Sourced helper for the zelk screens in tmux (after lib_tmux.sh): Shift-JIS text, a scratch
# net directory, and reading the reverse-video rows of the pane.

# UTF-8 text as Shift-JIS bytes.
sj() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# key value ... as CR LF lines (values may already be Shift-JIS).
cfg_lines() { local l; for l in "$@"; do printf '%s\r\n' "$l"; done; }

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
# way; the calling script defines fail.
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
