#!/usr/bin/env bash
# User actions that rewrite files, killed after each of their file operations in turn at the
# libc boundary (the tracer preloaded into the real zelk in tmux): the download pad edited
# through the encoding bridge (the editor gets a UTF-8 copy, zelk writes the Shift-JIS text
# back beside the pad and renames it over), the deletion request and SHIFT+Delete (one change
# through the net's journal). After each kill the next start of the net leaves no temporary,
# and the files are all the old ones or all the new ones.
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
replace_setting TEXT "" 'TEXT\'
mkdir PADS TEXT
tmp=$(aside_dir)
# The net is cut once, so that each start goes straight to the file-board list.
TMP="$tmp/" "$ZELK_BIN" --cut ABC >/dev/null 2>&1 || fail "the first cut failed"
sj 'TOOLS 1 ; 手で書いた行.LZH' >PADS/ABC_D.PAD && printf '\r\n' >>PADS/ABC_D.PAD
printf 'UM;Y;memo\r\n' >TEXT/ABC.TXT
snapshot=$(aside_dir)
cp -a DB PADS TEXT "$snapshot/"
restore() { rm -rf DB PADS TEXT && cp -a "$snapshot/DB" "$snapshot/PADS" "$snapshot/TEXT" .; }
state() { cat DB/ABC/ABC0001.QMV PADS/ABC_D.PAD TEXT/ABC.TXT | md5sum; } # the files an action changes

# Until the screen shows the text; false when zelk ended first (killed).
step() { # text
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s status ] && return 1
    case $(tmux_capture) in *"$1"*) return 0 ;; esac
    sleep 0.05
  done
  fail "[$1] never came"
  return 1
}

# One run of the action with the tracer, killed after its n-th operation below root (0: none).
run() { # root n action
  rm -f status runs "$tmp/trace"
  tmux_start 80 25 sh -c "cd '$work' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TMP='$tmp/' \
    ZELK_TRACE='$tmp/trace' ZELK_TRACE_ROOT='$1' ZELK_TRACE_KILL_AT=$2 LD_PRELOAD='$ZELK_FSTRACE' \
    ASAN_OPTIONS='${ASAN_OPTIONS:-}:verify_asan_link_order=0' '$ZELK_BIN' ABC; echo \$? >status; sleep 30"
  step "NET選" && "$3"
  # Through: the list is back after the action, and the trace stays still.
  local i last=-1 now
  for ((i = 0; i < 200; i++)); do
    [ -s status ] && break
    now=$(wc -l <"$tmp/trace")
    [ "$now" = "$last" ] && [ "$2" = 0 ] && [ "$(done_yet)" = 1 ] && break
    last=$now
    sleep 0.1
  done
  tmux_kill
}

pad_edit() { tmux_send x; }
open_own_list() { tmux_send Down Enter && step "ZLKDEMO"; }
deletion_request() { open_own_list && tmux_send '|' && step "(Y/N)" && tmux_send y; }
removal() { open_own_list && tmux_send S-DC && step "(Y/N)" && tmux_send y; }

# The operations of the run's trace from first on after which the files are not as after the
# one before: a kill after a read, a close or a sync leaves what a kill before it leaves.
changing() { # first
  local k=0 op fd flags existed rest
  while IFS=$'\t' read -r op fd flags existed rest; do
    k=$((k + 1))
    [ $k -lt "$1" ] && continue
    case $op in
      W | T | X | F | R | E | L | U | M | D) echo $k ;;
      O) { [ "$existed" = 0 ] || (((flags & 512) != 0)); } && echo $k ;; # made, or emptied (O_TRUNC)
    esac
  done <"$tmp/trace"
}

sweep() { # what root action start (the name the action's first operation is on)
  local what=$1 root=$2 action=$3 start=$4 old new total first n left=0 points=0
  restore
  old=$(state)
  done_yet() { [ "$(state)" != "$old" ] && echo 1 || echo 0; }
  run "$root" 0 "$action"
  new=$(state)
  total=$(wc -l <"$tmp/trace")
  # The operations of the start-up before the action are other tests' (the net's opening).
  first=$(grep -n -m1 -F "$start" "$tmp/trace" | cut -d: -f1)
  [ -n "$first" ] || { fail "$what: no operation on $start"; return; }
  [ "$new" != "$old" ] || { fail "$what: the action changed nothing"; return; }
  [ -z "$(temporaries DB PADS TEXT)" ] || fail "$what: a run without a kill left $(temporaries DB PADS TEXT)"
  for n in $(changing "$first"); do
    restore
    run "$root" "$n" "$action"
    points=$((points + 1))
    [ "$(cat status 2>/dev/null)" = 137 ] || { fail "$what: not killed at $n of $total"; continue; }
    [ -n "$(temporaries DB PADS TEXT)" ] && left=$((left + 1))
    TMP="$tmp/" "$ZELK_BIN" --cut ABC >/dev/null 2>&1 || fail "$what, killed at $n: the next start failed"
    [ -z "$(temporaries DB PADS TEXT)" ] || fail "$what, killed at $n: left after the next start: $(temporaries DB PADS TEXT)"
    now=$(state)
    [ "$now" = "$old" ] || [ "$now" = "$new" ] || fail "$what, killed at $n: the files are neither old nor new"
  done
  [ $left -gt 0 ] || fail "$what: no kill left a temporary: the sweep shows nothing"
  echo "$what: $points of $((total - first + 1)) operations changed files and were killed after, $left of them left a temporary before the next start"
}

sweep "pad edit" "$work/PADS" pad_edit ABC_D.PAD
sweep "deletion request" "$work" deletion_request ZELK.JNL
sweep "SHIFT+Delete" "$work" removal ZELK.JNL
[ $fails -eq 0 ] && echo "action_kills: ok"
exit $((fails > 0))
