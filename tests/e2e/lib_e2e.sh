# Sourced fixture for the end-to-end scripts (with or without tmux): a scratch directory, the
# caller's zelk variables cleared, counted failures, Shift-JIS text, ZELK.CFG lines, board-list
# records and captures, and the demo net with a scripted editor.
#
#   . "$(dirname "$0")/lib_e2e.sh"
#   e2e_setup "$@"                # $ZELK_BIN (and $ZELKCFG_BIN) from the arguments, then:
#   e2e_scratch                   # $work: a fresh directory; it, $aside and tmux go on exit
#                                 #   (a script may move $work below it: the whole tree goes)
#   e2e_env                       # UTF-8 locale, no ZELK, ZELK_DRIVES or ZELK_FAULT of the caller
#   counting_failures             # fail() counts and goes on; $fails is the exit status
#   require_tool python3          # exit 0 with a message when a tool is missing
#   f=$(aside_file)               # a scratch file outside $work (for expected bytes)
#   d=$(aside_dir)                # a scratch directory there

E2E_SRC=${ZELK_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

e2e_cleanup() {
  if declare -F tmux_kill >/dev/null; then tmux_kill; fi
  rm -rf "${e2e_root:-}" "${aside:-}"
}

e2e_scratch() {
  e2e_root=$(mktemp -d)
  work=$e2e_root
  aside=$(mktemp -d)
  trap e2e_cleanup EXIT
}

aside_file() { mktemp "$aside/XXXXXX"; }
aside_dir() { mktemp -d "$aside/XXXXXX"; }

e2e_env() {
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset ZELK ZELK_DRIVES ZELK_FAULT
}

# The programs under test (the script's arguments: zelk, zelkcfg) as absolute paths, the
# environment and the scratch directory.
e2e_setup() { # zelk [zelkcfg]
  ZELK_BIN=$(realpath "$1")
  if [ $# -ge 2 ]; then ZELKCFG_BIN=$(realpath "$2"); fi
  e2e_env
  e2e_scratch
}

counting_failures() {
  fails=0
  fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
}

require_tool() {
  command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 is not installed"; exit 0; }
}

# UTF-8 text as Shift-JIS bytes.
sj() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# key value ... as CR LF lines (values may already be Shift-JIS).
cfg_lines() { local l; for l in "$@"; do printf '%s\r\n' "$l"; done; }

# A plain section per net header: logs in LOG\, the database in DB\<header>, ID <header>00001.
net_sections() { # headers...
  local h
  for h in "$@"; do
    cfg_lines "CFG_START_$h" LOG_DIR 'LOG\' MAKE_DIR "DB\\$h" ID "${h}00001" "CFG_END_$h"
  done
}

# ZELK.CFG of the one net ABC ("デモネット", member ABC00012): the common keys given, then ABC's
# section with the net keys given after "--" before its sysop.
abc_config() { # common key value ... [-- net key value ...]
  local common=() net=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do common+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  net=("$@")
  cfg_lines "${common[@]}"
  cfg_lines NET_NAME_START ABC "$(sj 'デモネット')" NET_NAME_END
  cfg_lines CFG_START_ABC LOG_DIR 'LOG\' MAKE_DIR 'DB\ABC' LISTOUT_DIR NONE ID ABC00012 \
    "${net[@]}" SYSOPID ABCSYSOP CFG_END_ABC
}

# One blank-filled record of the given length (ASCII text).
pad() { printf '%-*s' "$2" "$1"; } # text length

# The temporaries a rewrite makes beside its file (dot, name, ".zelk-"), under the directories.
temporaries() { find "$@" -name '.*.zelk-*'; }

# UTF-8 lines as 80-byte Shift-JIS records.
records() { printf '%s\n' "$@" | iconv -f UTF-8 -t CP932 | LC_ALL=C awk '{ printf "%-80s", $0 }'; }

# A file entry: number 1-4, name 6-13, "." 14, extension 15-17, size 18-25, flag 30,
# uploader 31-38, comment from 40 (UTF-8 here, Shift-JIS once written).
flag_entry() { printf '%4d %-8s.%-3s%8d    %s%-8s %s' "$@"; } # number name ext size flag uploader comment
entry() { flag_entry "$1" "$2" "$3" "$4" ' ' "$5" "$6"; }      # number name ext size uploader comment

# A file-board line: the name in brackets, the mark, the number and the title.
mark_board() { printf '%-32s%s%03d:%s' " |----[$1]" "$2" "$3" "$4"; } # name mark number title
board() { mark_board "$1" '■' "$2" "$3"; }                             # name number title

# A call's capture in Shift-JIS: the file-board list (group ソフトウェア, boards PROGRAM and
# TOOL), then PROGRAM's file list with the entries given.
board_capture() { # entries...
  {
    printf '%s\r\n' 'CONNECT 9600' '== FileBoard List ==' "$(printf '%070d' 0 | tr 0 -)" \
      ' ●(ソフトウェア)' "$(board 'PROGRAM ' 1 'プログラム一般')" "$(board 'TOOL    ' 2 'ツール')" ''
    printf '%s\r\n' '== FileList  PROGRAM   プログラム一般' ' No. ファイル名    サイズ    登録者   説明' \
      "$(printf '%070d' 0 | tr 0 =)" "$@" "$(printf '%062d' 0 | tr 0 -)" 'NO CARRIER'
  } | iconv -f UTF-8 -t CP932
}

# zelk run without input (10 seconds at most): its exit status and a text of its output are
# as expected; $out and $status keep what it did.
expect_zelk() { # expected status, expected text, arguments...
  local want_status=$1 want=$2
  shift 2
  out=$(timeout 10 "$ZELK_BIN" "$@" </dev/null 2>&1)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "zelk $*: status $status, expected $want_status"
  case $out in *"$want"*) ;; *) fail "zelk $*: no '$want' in: $out" ;; esac
}

# zelk run in DIR without input, its output dropped; its exit status.
zelk() { (cd "$1" && shift && "$ZELK_BIN" "$@" </dev/null >/dev/null 2>&1); } # dir arguments...

# A fresh copy of the demo net in DIR (what was there goes). With stamps, its logs ABC0101.LOG
# and ABC0102.LOG get those times: a copy's own time would differ between two trees.
demo_copy() { # dir [stamp of ABC0101.LOG, stamp of ABC0102.LOG]
  rm -rf "$1"
  mkdir -p "$1"
  cp -r "$E2E_SRC/examples/demo/." "$1/"
  if [ $# -ge 3 ]; then
    touch -d "$2" "$1/LOG/ABC0101.LOG"
    touch -d "$3" "$1/LOG/ABC0102.LOG"
  fi
}

# The demo net copied into $work (with a temporary directory) and entered; no drive map or
# ZELK of the caller's.
demo_net() {
  cp -r "$E2E_SRC/examples/demo/." "$work/"
  mkdir "$work/tmp"
  cd "$work" || exit 1
  unset ZELK_DRIVES ZELK
}

# The demo net's editor becomes $work/ed.sh: it counts its runs in $work/runs, then runs the
# shell lines read from stdin on its file ("$1").
demo_editor() {
  { echo 'echo run >>"$(dirname "$0")/runs"'; cat; } >"$work/ed.sh"
  use_editor_script
}
# How often the editor ran.
runs() { [ -e "$work/runs" ] && wc -l <"$work/runs" || echo 0; }

# Waits until a count (a command that prints it) reaches n.
wait_count() { # command n what-did-not-happen
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$($1)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "$3 ($2)"
}

# In $work/ZELK.CFG, the value line after a key line becomes another (ASCII and UTF-8 here).
replace_setting() { # key old-value new-value
  python3 - "$work/ZELK.CFG" "$1" "$2" "$3" <<'PY'
import sys
path, key, old, new = sys.argv[1], *(a.encode() for a in sys.argv[2:])
data = open(path, "rb").read()
changed = data.replace(key + b"\r\n" + old + b"\r\n", key + b"\r\n" + new + b"\r\n")
assert changed != data, "no %s line to replace" % key.decode()
open(path, "wb").write(changed)
PY
}

# The demo net's editor becomes the script $work/ed.sh, which the caller writes.
use_editor_script() { replace_setting EDITOR "vi %1" "sh '$work/ed.sh' %1"; }
