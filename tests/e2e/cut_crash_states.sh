#!/usr/bin/env bash
# A cut of the demo net traced at the libc boundary and replayed as every state a power loss
# can leave (tests/e2e/crash/crashstates.py): on each, the next zelk must give the files of one
# uninterrupted cut. CI tries an even sample; scripts/crash_states tries them all.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
export TZ=UTC
require_tool python3
[ -n "${ZELK_FSTRACE:-}" ] && [ -f "$ZELK_FSTRACE" ] || { echo "FAIL: no tracer (ZELK_FSTRACE)"; exit 1; }
sample=${ZELK_CRASH_SAMPLE-400}

fresh() { demo_copy "$1" '2026-01-01 08:00:00' '2026-01-02 08:00:01'; }
fresh "$work/ref"
zelk "$work/ref" --cut ABC || { echo "FAIL: the reference cut failed"; exit 1; }
fresh "$work/start"
cp -a "$work/start" "$work/t"
(cd "$work/t" && ZELK_TRACE="$work/trace" ZELK_TRACE_ROOT="$work/t" LD_PRELOAD="$ZELK_FSTRACE" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$ZELK_BIN" --cut ABC </dev/null >/dev/null 2>&1) ||
  { echo "FAIL: the traced cut failed"; exit 1; }
diff -r "$work/t" "$work/ref" >/dev/null || { echo "FAIL: the traced cut differs from the reference"; exit 1; }
grep -q '^S' "$work/trace" || { echo "FAIL: the trace holds no sync"; exit 1; }

python3 "$E2E_SRC/tests/e2e/crash/crashstates.py" --sample "$sample" \
  "$work/trace" "$work/start" "$work/t" "$work/ref" -- "$ZELK_BIN" --cut ABC || exit 1
echo "cut_crash_states: ok"
