#!/usr/bin/env bash
# The download pad edited through the encoding bridge (the editor gets a UTF-8 copy, zelk writes
# the Shift-JIS text back beside the pad and renames it over), killed after each file operation
# in the pad's directory in turn, at the libc boundary: the next start of the net leaves no
# temporary there, and the pad is the old one or the edited one.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
tmux_setup "$@"
[ -n "${ZELK_FSTRACE:-}" ] && [ -f "$ZELK_FSTRACE" ] || { echo "FAIL: no tracer (ZELK_FSTRACE)"; exit 1; }
demo_net
unset ZELK_BRIDGE
counting_failures
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
demo_editor <<'ED'
printf '追加の行\r\n' >>"$1"
ED
replace_setting PAD "" 'PADS\'
mkdir PADS
# The net is cut once, so that each start goes straight to the file-board list.
TMP="$work/tmp/" "$ZELK_BIN" --cut ABC >/dev/null 2>&1 || fail "the first cut failed"

old=$(aside_file) new=$(aside_file)
sj 'TOOLS 1 ; 手で書いた行.LZH' >"$old" && printf '\r\n' >>"$old"
{ cat "$old"; sj '追加の行'; printf '\r\n'; } >"$new"
temporaries() { find PADS -name '.*.zelk-*' | wc -l; }

n=1 left=0
while :; do
  cp "$old" PADS/ABC_D.PAD
  rm -f runs status
  tmux_start 80 25 sh -c "cd '$work' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TMP='$work/tmp/' \
    ZELK_TRACE=/dev/null ZELK_TRACE_ROOT='$work/PADS' ZELK_TRACE_KILL_AT=$n LD_PRELOAD='$ZELK_FSTRACE' \
    ASAN_OPTIONS='${ASAN_OPTIONS:-}:verify_asan_link_order=0' '$ZELK_BIN' ABC; echo \$? >status; sleep 30"
  board_list
  tmux_send x
  # Killed (before the editor too, while the copy is made), or through: the editor ran and
  # the list is back.
  for ((i = 0; i < 200; i++)); do
    [ -s status ] && break
    [ "$(runs)" -ge 1 ] && case $(tmux_capture) in *"NET選"*) break ;; esac
    sleep 0.05
  done
  tmux_kill
  if [ ! -s status ]; then
    cmp -s PADS/ABC_D.PAD "$new" || fail "not killed (at $n) and the pad is not the edited one"
    break
  fi
  [ "$(cat status)" = 137 ] || fail "killed at $n: ended with $(cat status)"
  [ "$(temporaries)" -gt 0 ] && left=$((left + 1))
  TMP="$work/tmp/" "$ZELK_BIN" --cut ABC >/dev/null 2>&1 || fail "killed at $n: the next start failed"
  [ "$(temporaries)" -eq 0 ] || fail "killed at $n: left after the next start: $(find PADS -name '.*')"
  cmp -s PADS/ABC_D.PAD "$old" || cmp -s PADS/ABC_D.PAD "$new" || fail "killed at $n: the pad is neither old nor new"
  n=$((n + 1))
  [ $n -gt 60 ] && { fail "no end of the operations"; break; }
done
[ $left -gt 0 ] || fail "no kill left a temporary: the sweep shows nothing"
echo "pad edit kills: $((n - 1)) kill points, $left of them left a temporary before the next start"
[ $fails -eq 0 ] && echo "pad_edit_kills: ok"
exit $((fails > 0))
