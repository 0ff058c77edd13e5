#!/usr/bin/env bash
# Cuts of the demo net traced at the libc boundary and replayed as every state a power loss can
# leave (tests/e2e/crash/crashstates.py): on each, the next zelk must give the files of one
# uninterrupted cut. Three cuts: the first (the database made), one into an existing database
# after a second call, the same with a mail too long to keep in memory, and the recovery of a
# cut killed just after its commit point. CI tries an
# even sample of each; scripts/crash_states tries them all. Then the long-mail cut again under each
# of the tracer's mutants (a class of syncs left out): each must show a violation, or the test
# could not tell a commit without those syncs from a sound one.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
export TZ=UTC
counting_failures
require_tool python3
[ -n "${ZELK_FSTRACE:-}" ] && [ -f "$ZELK_FSTRACE" ] || { echo "FAIL: no tracer (ZELK_FSTRACE)"; exit 1; }
sample=${ZELK_CRASH_SAMPLE-120}
# The mutants tried (ZELK_CRASH_MUTANT: one of them; "none": none), each until its first
# violation, among at most this many states.
mutants=${ZELK_CRASH_MUTANT-journal before-commit after-commit}
[ "$mutants" = none ] && mutants=
mutant_sample=${ZELK_CRASH_MUTANT_SAMPLE-40}

fresh() { demo_copy "$1" '2026-01-01 08:00:00' '2026-01-02 08:00:01'; }
grow() { # dir: a second call appended to the last log
  cat "$E2E_SRC/examples/demo/LOG/ABC0101.LOG" >>"$1/LOG/ABC0102.LOG"
  touch -d '2026-01-02 09:00:00' "$1/LOG/ABC0102.LOG"
}

bigmail() { # dir: the last log also holds a received mail too long to be kept in memory
  { grep -a '^Mail  ' "$E2E_SRC/examples/demo/LOG/ABC0101.LOG" | head -1 | sed 's/(0012)/(0099)/'
    printf 'Subject     : long\r\n\r\n'
    for _ in $(seq 4000); do printf '%078d\r\n' 0; done
    printf '\r\n'
    grep -a '^.*(Y/N) ? N' "$E2E_SRC/examples/demo/LOG/ABC0101.LOG" | head -1; } >>"$1/LOG/ABC0102.LOG"
  touch -d '2026-01-02 09:00:00' "$1/LOG/ABC0102.LOG"
}

phase() { # name [mutant]: $work/<name>-start is the tree before the cut, as it was in $work/<name>
  local start="$work/$1-start" ref="$work/$1-ref" t="$work/$1" trace="$work/$1.trace" mutant=${2:-}
  local expect=() show=${ZELK_CRASH_SHOW:-3} states=$sample
  [ -n "$mutant" ] && expect=(--expect-violations) show=1 states=$mutant_sample
  rm -f "$trace"
  # The reference is cut where the states are (a journal names its tree).
  rm -rf "$t" "$ref" && cp -a "$start" "$t" && zelk "$t" --cut ABC && mv "$t" "$ref" ||
    { fail "$1: the reference cut failed"; return; }
  cp -a "$start" "$t"
  (cd "$t" && ZELK_TRACE="$trace" ZELK_TRACE_ROOT="$t" ZELK_TRACE_MUTANT="$mutant" \
    LD_PRELOAD="$ZELK_FSTRACE" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$ZELK_BIN" --cut ABC </dev/null >/dev/null 2>&1) ||
    { fail "$1: the traced cut failed"; return; }
  diff -r "$t" "$ref" >/dev/null || { fail "$1: the traced cut differs from the reference"; return; }
  [ -n "$mutant" ] || grep -q '^S' "$trace" || { fail "$1: the trace holds no sync"; return; }
  echo "$1${mutant:+ without the syncs of class $mutant}:"
  python3 "$E2E_SRC/tests/e2e/crash/crashstates.py" --sample "$states" --show "$show" "${expect[@]}" \
    "$trace" "$start" "$t" "$ref" -- "$ZELK_BIN" --cut ABC ||
    if [ -n "$mutant" ]; then fail "$1: no violation without the syncs of class $mutant"; else
      fail "$1: power-loss states not recovered"; fi
}

fresh "$work/first-start"
phase first
fresh "$work/again-start"
zelk "$work/again-start" --cut ABC && grow "$work/again-start" || fail "the first cut before the second failed"
phase again
# The same with a file that is too big to keep in memory: its temporary is synced before the
# commit record, the others' bytes are in the journal.
rm -rf "$work/big-start" && cp -a "$work/again-start" "$work/big-start" && bigmail "$work/big-start"
phase big

# A recovery cut short by a power loss: a first cut killed just after its commit point (a zelk
# that obeys ZELK_FAULT finds it), then the next start, traced, replayed in turn.
if ZELK_FAULT="any:1:5" zelk "$work/first-start" --cut ABC; then
  echo "recovery: skipped (this zelk does not obey ZELK_FAULT)"
else
  for n in $(seq 1 5000); do
    fresh "$work/recovery"
    ZELK_FAULT="any:$n:kill" zelk "$work/recovery" --cut ABC && { fail "recovery: no commit point found"; break; }
    # The commit record ends the journal (bytes of a file may come before it on its line).
    tail -c 64 "$work/recovery/DB/ABC/ZELK.JNL" 2>/dev/null | grep -aqE 'C	[0-9]+	[0-9a-f]{8}$' && break
  done
  cp -a "$work/recovery" "$work/recovery-start"
  phase recovery
fi

# The test has teeth: the tracer leaves out a class of syncs, and the states must show it.
for m in $mutants; do phase big "$m"; done

[ $fails -eq 0 ] && echo "cut_crash_states: ok"
exit $((fails > 0))
