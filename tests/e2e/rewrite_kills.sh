#!/usr/bin/env bash
# A rewrite outside the cut's transaction (here /CONV=, which writes beside its file and renames
# over it) killed after each of its file operations in turn, at the libc boundary: the next
# start in that directory leaves no temporary of it behind, and gives the whole result.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
cd "$work" || exit 1
counting_failures
[ -n "${ZELK_FSTRACE:-}" ] && [ -f "$ZELK_FSTRACE" ] || { echo "FAIL: no tracer (ZELK_FSTRACE)"; exit 1; }

fresh() {
  rm -rf d && mkdir d
  { pad "line one" 80; pad "" 80; pad "last" 80; } >d/L.MBD
  printf 'stale\r\n' >d/L.BRD
}
printf 'line one\r\n\r\nlast\r\n' >want

n=1 left=0
while :; do
  fresh
  (cd d && ZELK_TRACE=/dev/null ZELK_TRACE_ROOT="$work/d" ZELK_TRACE_KILL_AT=$n LD_PRELOAD="$ZELK_FSTRACE" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$ZELK_BIN" /CONV=L.MBD </dev/null >/dev/null 2>&1) 2>/dev/null && break
  [ -n "$(temporaries d)" ] && left=$((left + 1))
  (cd d && "$ZELK_BIN" /CONV=L.MBD </dev/null >/dev/null 2>&1) || fail "killed at $n: the next conversion failed"
  [ -z "$(temporaries d)" ] || fail "killed at $n: left after the next start: $(temporaries d)"
  cmp -s d/L.BRD want || fail "killed at $n: L.BRD is not the converted list"
  n=$((n + 1))
  [ $n -gt 500 ] && { fail "no end of the operations"; break; }
done
[ $left -gt 0 ] || fail "no kill left a temporary: the sweep shows nothing"
echo "rewrite kills: $((n - 1)) kill points, $left of them left a temporary before the next start"
[ $fails -eq 0 ] && echo "rewrite_kills: ok"
exit $((fails > 0))
