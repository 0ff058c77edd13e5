#!/usr/bin/env bash
# Every file operation of a cut, made to fail or to kill the process in turn: after each, the
# next zelk recovers and a rerun gives exactly the files of one uninterrupted run.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
export TZ=UTC
counting_failures

# A net whose logs hold every kind of section; a grown log for the --again phase.
fresh() { demo_copy "$1" '2026-01-01 08:00:00' '2026-01-02 08:00:01'; } # dir
grow() { # dir: a second call appended to the last log
  cat "$E2E_SRC/examples/demo/LOG/ABC0101.LOG" >>"$1/LOG/ABC0102.LOG"
  touch -d '2026-01-02 09:00:00' "$1/LOG/ABC0102.LOG"
}
same() { diff -r "$1" "$2" >/dev/null 2>&1; }

# The uninterrupted results: one cut; a cut, a grown log, another cut, then --again.
# (Killed runs print "Killed" through the shell; the output of each phase is kept apart.)
fresh "$work/ref1"
zelk "$work/ref1" --cut ABC || fail "reference cut failed"
fresh "$work/ref2"
zelk "$work/ref2" --cut ABC && grow "$work/ref2" && zelk "$work/ref2" --cut ABC &&
  zelk "$work/ref2" --again ABC || fail "reference --again failed"
# What a refused run leaves: the net's directories and its (empty) lock file, nothing more.
fresh "$work/before"
ZELK_FAULT="any:1:5" zelk "$work/before" --cut ABC

# Phase 1: the first cut. kill: the process dies at operation n; 5 (EIO), 28 (ENOSPC): the
# run reports, exits 1 and leaves every file as it was (or, failing after the commit point,
# the journal that the next zelk carries out). step: every how many points.
phase1() { # action step
  local action=$1 step=$2 n=1 status t="$work/t1-$1" bad=0
  while :; do
    fresh "$t"
    ZELK_FAULT="any:$n:$action" zelk "$t" --cut ABC
    status=$?
    [ $status -eq 0 ] && break # n is past the run's last operation
    if [ "$action" != kill ]; then
      [ $status -eq 1 ] || { echo "FAIL: $action at $n: exit $status"; bad=1; }
      # A failure after the commit point leaves the journal, and the next zelk finishes the run.
      [ -e "$t/DB/ABC/ZELK.JNL" ] || same "$t" "$work/before" || { echo "FAIL: $action at $n: a failed run changed files"; diff -r "$t" "$work/before" | head -5; bad=1; }
    fi
    zelk "$t" --cut ABC || { echo "FAIL: $action at $n: the rerun failed"; bad=1; }
    same "$t" "$work/ref1" || { echo "FAIL: $action at $n: differs after recovery"; diff -r "$t" "$work/ref1" | head -5; bad=1; }
    n=$((n + step))
    [ $n -gt 5000 ] && { echo "FAIL: no end of the operations"; bad=1; break; }
  done
  same "$t" "$work/ref1" || { echo "FAIL: $action: the run past the last fault differs"; bad=1; }
  echo "phase 1 $action: up to $((n - step)) by $step"
  return $bad
}

# Phase 2: --again, killed at every operation. A kill after the commit point has done the run
# (a plain --cut then finds nothing new); before it, nothing happened and --again is repeated.
phase2() {
  local n=1 t="$work/t2" bad=0
  while :; do
    rm -rf "$t" && cp -a "$work/base2" "$t"
    ZELK_FAULT="any:$n:kill" zelk "$t" --again ABC && break
    zelk "$t" --cut ABC || { echo "FAIL: --again kill at $n: recovery failed"; bad=1; }
    if ! same "$t" "$work/ref2"; then
      if same "$t" "$work/base2"; then
        zelk "$t" --again ABC || { echo "FAIL: --again kill at $n: the rerun failed"; bad=1; }
      fi
      same "$t" "$work/ref2" || { echo "FAIL: --again kill at $n: differs"; diff -r "$t" "$work/ref2" | head -5; bad=1; }
    fi
    n=$((n + 1))
    [ $n -gt 5000 ] && { echo "FAIL: no end of the operations"; bad=1; break; }
  done
  echo "phase 2 kill: up to $((n - 1))"
  return $bad
}
# Phase 3: killed just after the commit point, before the send text's append; the user adds a
# line to the send text before the next start. Recovery appends after that line, keeping it.
at_commit_point() { # dir: a cut of a fresh net with a send text, killed just after its commit point
  local n=1
  while :; do
    fresh "$1"
    printf '/es\r\n' >"$1/ABC.TXT"
    ZELK_FAULT="any:$n:kill" zelk "$1" --cut ABC && { echo "FAIL: no commit point found"; return 1; }
    grep -q "^C	" "$1/DB/ABC/ZELK.JNL" 2>/dev/null && { echo "$n"; return 0; }
    n=$((n + 1))
    [ $n -gt 5000 ] && { echo "FAIL: no end of the operations"; return 1; }
  done
}
phase3() {
  local n t="$work/t3" user="user's own line"
  n=$(at_commit_point "$t") || { echo "$n"; return 1; }
  [ "$(cat "$t/ABC.TXT")" = $'/es\r' ] || { echo "FAIL: late append: the send text changed before the append"; return 1; }
  printf '%s\r\n' "$user" >>"$t/ABC.TXT"
  zelk "$t" --cut ABC || { echo "FAIL: late append: the recovery failed"; return 1; }
  local want
  want=$(printf '/es\r\n%s\r\n' "$user"; tail -c +6 "$work/ref1-sendtext")
  [ "$(cat "$t/ABC.TXT")" = "$want" ] || { echo "FAIL: late append: the send text is"; od -c "$t/ABC.TXT" | head; return 1; }
  echo "phase 3 late append: killed at $n, the user's line kept"
}
# Phase 4: a copy of a tree killed after its commit point, started elsewhere, carries out none
# of its original's run: refused, both trees as they were; the original then finishes its own.
phase4() {
  local n t="$work/t4"
  n=$(at_commit_point "$t") || { echo "$n"; return 1; }
  cp -a "$t" "$t-copy" && cp -a "$t" "$t-before"
  local out
  out=$(cd "$t-copy" && "$ZELK_BIN" --cut ABC </dev/null 2>&1) && { echo "FAIL: copied tree: the journal was carried out"; return 1; }
  case $out in *"another tree"*) ;; *) echo "FAIL: copied tree: no reason in: $out"; return 1 ;; esac
  same "$t" "$t-before" || { echo "FAIL: copied tree: the original changed"; return 1; }
  diff -r -x ZELK.LCK "$t-copy" "$t-before" >/dev/null 2>&1 || { echo "FAIL: copied tree: the copy changed"; return 1; } # (its lock was taken)
  zelk "$t" --cut ABC && same "$t" "$work/ref3" || { echo "FAIL: copied tree: the original did not finish its run"; return 1; }
  echo "phase 4 copied tree: refused, both trees kept"
}
fresh "$work/ref3"
printf '/es\r\n' >"$work/ref3/ABC.TXT"
zelk "$work/ref3" --cut ABC && cp "$work/ref3/ABC.TXT" "$work/ref1-sendtext" || fail "reference cut with a send text failed"

fresh "$work/base2"
zelk "$work/base2" --cut ABC && grow "$work/base2" && zelk "$work/base2" --cut ABC
# base2 as a refused --again leaves it (the lock file is there already).

phase1 kill 1 >"$work/p1k" 2>&1 &
phase1 5 1 >"$work/p15" 2>&1 &
phase1 28 7 >"$work/p128" 2>&1 &
phase2 >"$work/p2" 2>&1 &
phase3 >"$work/p3" 2>&1 &
phase4 >"$work/p4" 2>&1 &
for job in $(jobs -p); do wait "$job" || fails=$((fails + 1)); done
grep -hv Killed "$work/p1k" "$work/p15" "$work/p128" "$work/p2" "$work/p3" "$work/p4"

[ $fails -eq 0 ] && echo "cut_faults: ok"
exit $((fails > 0))
