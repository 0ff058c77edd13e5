#!/usr/bin/env bash
# scripts/demo as shipped, with the zelk under test: the new-file list comes first after the
# cut, the list exports land in OUT, the logs were taken in call order, the archive tool lists
# the downloaded CALC.LZH, the file-search tool finds it, reposting copies it into UP, and
# `scripts/demo DIR` reopens the copy.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
tmpdir=$work

run_demo() { # args for scripts/demo
  tmux_start 80 25 bash -c 'TMPDIR=$0 ZELK_DEMO_BIN=$1 "$2/scripts/demo" "${@:3}"' \
    "$tmpdir" "$ZELK_BIN" "$E2E_SRC" "$@"
}
leave_all() {
  local i
  for ((i = 0; i < 6; i++)); do
    [ "$(tmux_pane_value '#{pane_dead}')" = 1 ] && return 0
    tmux_send Escape
    sleep 0.4
  done
  tmux_wait_exit 10
}

run_demo
tmux_wait_for "サンプル草の根" 20
tmux_send Enter
# The new-file list first: the entries of several boards, a key bar without the search keys.
tmux_wait_for "ボード  終了" 20
tmux_wait_for "MANUAL  .TXT"
tmux_wait_for "FILE :  16"
case $(tmux_row 24) in *"検索"*) fail "a board's list came first, not the new-file list" ;; esac
copy=$(ls -d "$tmpdir"/zelk-demo.*)
for f in ABC.BRF ABC.BRD ABC.usr; do
  [ -s "$copy/OUT/$f" ] || fail "the list export OUT/$f was not written"
done
# Both ABC logs were read, the newer call last.
[ "$(head -n 1 "$copy/DB/ABC/ZELK.DAT" | tr -d '\r')" = "1996/05/03 22:10:00" ] ||
  fail "ZELK.DAT: $(head -n 1 "$copy/DB/ABC/ZELK.DAT")"
grep -q 'ABC0102.LOG' "$copy/DB/ABC/ZELK.DAT" || fail "ZELK.DAT does not name the newest log"

tmux_send Escape
tmux_wait_for "NET選"
tmux_send Down Enter
tmux_wait_for "FILE :   6"
tmux_send Down
tmux_wait_for "はなこ"
if command -v lha >/dev/null 2>&1; then
  tmux_send C-j
  tmux_wait_for "calc.doc"
  # The listing stays until a key.
  tmux_wait_for "何かｷｰを押してください"
  tmux_send Space
  tmux_wait_for "FILE :   6"
else
  echo "note: lha is not installed, the archive listing is not checked"
fi
# The file-search tool finds the downloaded file from where zelk runs, not only in the current
# directory; its output stays until a key.
tmux_send z
tmux_wait_for "./DOWN/CALC.LZH"
tmux_wait_for "何かｷｰを押してください"
tmux_send Space
tmux_wait_for "FILE :   6"
# The README's worked estimate: 12044 bytes at 2400 with net ABC's rate 2600 take 56 s.
tmux_send Tab
tmux_wait_for " 0 分 56 秒"
tmux_send Tab
tmux_wait_for " 0 分  0 秒"
tmux_send +
tmux_wait_for "転載先のNETを選択してください"
cmp -s "$copy/DOWN/CALC.LZH" "$copy/UP/CALC.LZH" || fail "reposting did not copy CALC.LZH into UP"
# The other net was never opened: its missing board list is named as it is on disk.
tmux_send Down Enter
tmux_wait_for "一覧 DB/XYZ/ZELK.FBD が空か"
tmux_wait_for "一度 zelk でその NET を開いてください。" # whole, on a row of its own
tmux_send Space
tmux_wait_for "FILE :   6"
leave_all
# The closing line may wrap at column 80 and scroll: -J joins the rows, -S takes the history.
printed() { tmux_capture -J -S -100 | grep -qF -- "$1"; }
printed "scripts/demo $copy opens it again" || fail "the copy's path was not printed"

# Reopened: no new log, so the file-board list comes at once; the copy is the same.
run_demo "$copy"
tmux_wait_for "サンプル草の根" 20
tmux_send Enter
tmux_wait_for "NET選" 20
leave_all
printed "stays in $copy " || fail "the reopened copy's path was not printed"
[ "$(ls -d "$tmpdir"/zelk-demo.* | wc -l)" = 1 ] || fail "reopening made a new copy"

# A board list opened directly ends the program when it is left: what leaving wrote is said
# on the terminal that stays.
run_demo "$copy" abc0001.qmv
tmux_wait_for "FILE :   6" 20
tmux_send Space Escape
tmux_wait_exit 10
printed "ダウンロードPADに 1 件入れました: ABC_D.PAD" || fail "leaving the direct board list said nothing"
echo "PASS"
