#!/usr/bin/env bash
# zelk --cut / --again on a scratch copy of the demo net: the state file, its backup, resuming
# a grown log and reprocessing the previous run.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
demo_copy "$work"
cd "$work" || exit 1
export TZ=UTC
counting_failures
state() { printf '%s\r\n %s \r\n%s\r\n' "$1" "$2" "$3"; }
expect_state() { # file, stamp, size, name
  if [ "$(cat "$1" 2>/dev/null)" != "$(state "$2" "$3" "$4")" ]; then
    fail "$1 is not '$2 / $3 / $4'"
    od -c "$1" 2>/dev/null | head -4
  fi
}
cut() { # arguments...
  out=$("$ZELK_BIN" "$@" </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "zelk $* exited $status: $out"
}
size() { stat -c %s "$1"; }

touch -d '2026-01-01 08:00:00' LOG/ABC0101.LOG
touch -d '2026-01-02 08:00:01' LOG/ABC0102.LOG
touch -d '2026-01-03 08:00:00' LOG/XYZ0101.LOG
s1=$(size LOG/ABC0101.LOG) s2=$(size LOG/ABC0102.LOG)

# First run: both logs of the net, none of the other net.
cut --cut ABC
case $out in *"ABC0101.LOG   0  →  $s1 "*) ;; *) fail "no header for ABC0101.LOG in: $out" ;; esac
case $out in *"ABC0102.LOG   0  →  $s2 "*) ;; *) fail "no header for ABC0102.LOG" ;; esac
case $out in *XYZ0101*) fail "the other net's log was read" ;; esac
# One closing line: the logs read with their byte counts and the sections cut.
case $(printf '%s\n' "$out" | tail -1) in
  "切り出し終了: ABC0101.LOG $s1 バイト, ABC0102.LOG $s2 バイト、セクション "[1-9]*" 個") ;;
  *) fail "closing line: $(printf '%s\n' "$out" | tail -1)" ;;
esac
expect_state DB/ABC/ZELK.DAT "2026/01/02 08:00:01" "$s2" ABC0102.LOG
expect_state DB/ABC/ZELK.BAK "1980/01/01 00:00:00" 0 ZELK.TMP
ls DB/ABC/ABC0001.QMV >/dev/null 2>&1 || fail "no board list file for board 1"
cutlog=$(size DB/ABC/ZELK_LOG.TXT)

# Nothing new: no log header, the state stays.
cut --cut ABC
case $out in *"-------"*) fail "a log was read again: $out" ;; esac
[ "$out" = "新しいログはありません (LOG\ABC????.LOG)" ] || fail "nothing new, but: $out"
expect_state DB/ABC/ZELK.DAT "2026/01/02 08:00:01" "$s2" ABC0102.LOG
[ "$(size DB/ABC/ZELK_LOG.TXT)" -eq "$cutlog" ] || fail "the cut-out log grew without a log"

# The log grows: only it is read, from the stored size on.
printf 'after the call\r\n' >>LOG/ABC0102.LOG
touch -d '2026-01-02 09:00:00' LOG/ABC0102.LOG
s2b=$(size LOG/ABC0102.LOG)
cut --cut ABC
case $out in *"ABC0102.LOG   $s2  →  $s2b "*) ;; *) fail "no resume header in: $out" ;; esac
case $out in *ABC0101.LOG*) fail "an unchanged log was read" ;; esac
expect_state DB/ABC/ZELK.DAT "2026/01/02 09:00:00" "$s2b" ABC0102.LOG
expect_state DB/ABC/ZELK.BAK "2026/01/02 08:00:01" "$s2" ABC0102.LOG

# --again: the previous run once more, from the backup.
cut --again ABC
case $out in *"ABC0102.LOG   $s2  →  $s2b "*) ;; *) fail "--again did not reread the log: $out" ;; esac
expect_state DB/ABC/ZELK.DAT "2026/01/02 09:00:00" "$s2b" ABC0102.LOG

# A reader of the output that is gone (zelk --cut | head): the output ends, the cut finishes.
demo_copy "$work/piped" '2026-01-01 08:00:00' '2026-01-02 08:00:01'
demo_copy "$work/whole" '2026-01-01 08:00:00' '2026-01-02 08:00:01'
zelk "$work/whole" --cut ABC
(cd "$work/piped" && "$ZELK_BIN" --cut ABC </dev/null 2>/dev/null; echo $? >"$work/piped.status") | :
[ "$(cat "$work/piped.status")" = 0 ] || fail "a cut whose reader went away: exit $(cat "$work/piped.status")"
rm -f "$work/piped.status"
diff -r "$work/piped" "$work/whole" >/dev/null || fail "a cut whose reader went away differs from a whole one"

[ $fails -eq 0 ] && echo "cut_batch: ok"
exit $((fails > 0))
