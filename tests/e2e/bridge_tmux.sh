#!/usr/bin/env bash
# The real zelk in tmux on a UTF-8 terminal, with the demo net under a Japanese directory and
# the editor and pager (scripts under a Japanese name, set in ZELK.CFG in Shift-JIS) checking
# that they were given UTF-8 files: net information, help and a supplementary file in the
# pager, a Japanese profile typed in the editor reaching the send-text file as Shift-JIS.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"

work="$work/日本語 ネット"
mkdir -p "$work/道具"
demo_net
cp "$E2E_SRC"/data/zelkhlp*.txt "$work/"
unset ZELK_BRIDGE

# The pager: notes what it got and whether that was UTF-8, then its text.
cat >"道具/ページャ.sh" <<'PG'
d=$(dirname "$0")
{ echo "FILE $1"; if iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; then echo UTF8; else echo NOT-UTF8; fi
  cat "$1"; echo "--END"; } >>"$d/pager.log"
PG
# The editor: refuses anything but UTF-8; while "grow" exists it types a Japanese line.
cat >"道具/エディタ.sh" <<'ED'
d=$(dirname "$0")
echo "$1" >>"$d/editor.log"
iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 || { echo NOT-UTF8 >>"$d/editor.log"; exit 1; }
[ -e "$d/grow" ] && printf '趣味は釣り ①\r\n' >>"$1"
exit 0
ED
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
path = work + "/ZELK.CFG"
data = open(path, "rb").read()
tools = (work + "/道具/").encode("cp932")
new = data.replace(b"EDITOR\r\nvi %1\r\n", b"EDITOR\r\nsh '" + tools + "エディタ.sh".encode("cp932") + b"' %1\r\n")
new = new.replace(b"PAGER\r\nless\r\n", b"PAGER\r\nsh '" + tools + "ページャ.sh".encode("cp932") + b"'\r\n")
assert new.count(tools) == 2, "no EDITOR or PAGER line to replace"
open(path, "wb").write(new)
PY

pages() { [ -e 道具/pager.log ] && grep -c '^--END' 道具/pager.log || echo 0; }
wait_pages() { wait_count pages "$1" "the pager did not run"; } # count
# The n-th page the pager showed: its file, encoding line and text.
page() { awk -v n="$1" '/^FILE /{k++} k==n' 道具/pager.log; }
expect_page() { # n file-pattern text
  local p
  p=$(page "$1")
  grep -q "^FILE .*$2" <<<"$p" || fail "page $1 was not $2: $(head -1 <<<"$p")"
  grep -qx UTF8 <<<"$p" || fail "page $1 ($2) was not UTF-8"
  grep -qF -- "$3" <<<"$p" || fail "page $1 ($2) does not show [$3]"
  grep -q "^FILE $work" <<<"$p" && fail "page $1: the pager got the original, not a copy"
  return 0
}

# The terminal shows old output before zelk starts: a child must not start under it.
tmux_start 80 25 sh -c 'for i in $(seq 30); do echo OLD-OUTPUT; done; exec "$@"' sh \
  env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TMP="$work/tmp/" "$ZELK_BIN" ABC
board_list

# Net information (f·9) and help (HELP key) in the pager.
tmux_send F9
wait_pages 1
board_list
expect_page 1 net_info.txt "デモネット ネット情報"
tmux_send End
wait_pages 2
board_list
expect_page 2 zelkhlp2.txt "$(iconv -f CP932 -t UTF-8 zelkhlp2.txt | grep -m1 '[^ -~]' | cut -c1-12)"

# A Japanese profile typed in the editor is queued in Shift-JIS.
cp ABC.TXT expected 2>/dev/null || : >expected
touch 道具/grow
tmux_send p
board_list
printf 'DP\r\n%s\r\n\r\n/es\r\n' "$(sj '趣味は釣り ①')" >>expected
same ABC.TXT expected "profile not queued as Shift-JIS"
grep -q NOT-UTF8 道具/editor.log && fail "the editor was given a file that is not UTF-8"
grep -q "^$work" 道具/editor.log && fail "the editor got the work file itself, not its copy"

# The supplementary file of the board's first entry (ZLKDEMO.ﾎｿｸ) from the board's list.
ls DB/ABC/HOSOKU/ZLKDEMO.ﾎｿｸ >/dev/null 2>&1 || ls -R DB | head -20
tmux_send Down
sleep 0.2
tmux_send Enter
tmux_wait_for "ZLKDEMO"
tmux_send Enter
wait_pages 3
expect_page 3 'ZLKDEMO.ﾎｿｸ' "ZLKDEMO"

# The file-search tool (the demo's "find . -iname ") on the downloaded CALC.LZH, on a clean
# screen; its output stays until a key, with the prompt where zelk's key prompt always is
# (row 23, column 50).
tmux_send Down z
tmux_wait_for "何かｷｰを押してください"
screen=$(tmux_capture)
grep -q OLD-OUTPUT <<<"$screen" && fail "the child ran under the terminal's old output"
case $(tmux_row 1) in "./DOWN/CALC.LZH"*) ;; *) fail "the tool's output does not start on row 1: $(tmux_row 1)" ;; esac
row23=$(tmux_row 23)
[ "${row23:0:49}" = "$(printf '%49s' '')" ] && [ "${row23:49:3}" = "   " ] && grep -qF "何かｷｰを押してください" <<<"$row23" ||
  fail "the key prompt is not at row 23, column 50: [$row23]"
tmux_send x
tmux_wait_for "ZLKDEMO"
grep -q "何かｷｰを押してください" <<<"$(tmux_capture)" && fail "the prompt stayed after the key"
[ -z "$(ls tmp)" ] || fail "a work file was left behind: $(ls tmp)"
echo "bridge_tmux: ok"
