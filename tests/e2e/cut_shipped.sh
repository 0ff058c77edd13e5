#!/usr/bin/env bash
# A zelk built without fault injection ignores ZELK_FAULT: the cut runs as if it were unset.
set -u
. "$(dirname "$0")/lib_e2e.sh"
e2e_setup "$@"
export TZ=UTC
counting_failures

fresh() { demo_copy "$1" '2026-01-01 08:00:00' '2026-01-02 08:00:00'; } # dir
fresh "$work/ref"
zelk "$work/ref" --cut ABC || { echo "FAIL: reference cut"; fails=1; }
for plan in "any:1:kill" "any:1:5"; do
  fresh "$work/faulted"
  ZELK_FAULT=$plan zelk "$work/faulted" --cut ABC ||
    { echo "FAIL: $plan: the cut failed"; fails=$((fails + 1)); }
  diff -r "$work/ref" "$work/faulted" >/dev/null || { echo "FAIL: $plan: files differ"; fails=$((fails + 1)); }
done
[ $fails -eq 0 ] && echo "cut_shipped: ok"
exit $fails
