#!/usr/bin/env bash
# "?" in the net menu of the built zelk runs the download-history check: the chosen net's
# board list gets the handled flag for a file of the terminal's history, its download record
# file is written, the other net is left alone, and the menu comes back.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
require_tool python3
mkdir -p "$work/LOG" "$work/DB/AAA" "$work/DB/BBB" "$work/tmp" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" # the check's work directory goes there
{
  cfg_lines PAD 'PAD\' KTX "$work/ktx.his" WTERM none AIRCRAFT NONE MAILCUT 1
  cfg_lines NET_NAME_START AAA 'First Net' BBB 'Second Net' NET_NAME_END
  net_sections AAA BBB
} >"$work/ZELK.CFG"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def entry(n, name, size):
    return ("%4d %-12s%8d     %-8s %s" % (n, name, size, "AAA00001", "comment")).ljust(80).encode()
def ktx(name, size):
    line = list(" " * 48)
    line[23:35] = name.ljust(12); line[36:46] = str(size).rjust(10); line[47] = "D"
    return "".join(line).encode() + b"\r\n"
open(work + "/ktx.his", "wb").write(ktx("GOT     .LZH", 1000) + ktx("OTHER.LZH", 5))
lst = entry(1, "GOT     .LZH", 1005) + entry(2, "NEW     .LZH", 2000)
for h in ("AAA", "BBB"):
    open("%s/DB/%s/%s0001.QMV" % (work, h, h), "wb").write(lst)
PY

start_zelk 80 25
tmux_wait_for "Second Net"
tmux_send '?'
tmux_wait_for "AAA : First Net"
tmux_send n
tmux_wait_for "BBB : Second Net"
tmux_send y
# The check ends in the redrawn menu.
for ((i = 0; i < 100; i++)); do
  [ "$(tmux_row 12)" = "First Net" ] && [ -e "$work/DB/BBB/BBB0001.DWN" ] && break
  sleep 0.05
done
expect_row 12 "First Net"
expect_row 13 "Second Net"

python3 - "$work" <<'PY' || fail "flags or record file wrong"
import sys
work = sys.argv[1]
b = open(work + "/DB/BBB/BBB0001.QMV", "rb").read()
a = open(work + "/DB/AAA/AAA0001.QMV", "rb").read()
assert len(b) == 160 and b[29:30] == b"*" and b[109:110] == b" ", b
assert b"*" not in a, a
dwn = open(work + "/DB/BBB/BBB0001.DWN", "rb").read()
assert dwn == b[:80].rstrip(b" ") + b"\r\n", dwn
PY
[ -e "$work/DB/AAA/AAA0001.DWN" ] && fail "a record file for the net not chosen"
[ -e "$work/run/zelk/ZELK_CHK" ] && fail "the work directory was left behind"

tmux_send Escape
tmux_wait_for "EXIT=0"
echo "PASS"
