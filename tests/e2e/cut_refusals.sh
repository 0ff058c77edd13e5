#!/usr/bin/env bash
# Runs that must not happen, or must change nothing: a cut while a browser of the same net is
# open, two cuts at once, a full disk (a small tmpfs in a private mount namespace) and a
# file-size limit. Each refused run exits 1 with a message and leaves the files as they were.
set -u
. "$(dirname "$0")/libzelk_tmux.sh"
e2e_setup "$@"
export TZ=UTC

net() { # dir: the demo net, its first log cut already
  demo_copy "$1" && mkdir -p "$1/tmp"
  touch -d '2026-01-01 08:00:00' "$1/LOG/ABC0101.LOG"
  mv "$1/LOG/ABC0102.LOG" "$1/ABC0102.LOG.later"
  zelk "$1" --cut ABC || fail "the first cut of $1 failed"
  mv "$1/ABC0102.LOG.later" "$1/LOG/ABC0102.LOG"
  touch -d '2026-01-02 08:00:01' "$1/LOG/ABC0102.LOG"
}
refused() { # dir what expected-text [shell prefix]: the cut exits 1, says so, changes nothing
  local dir=$1 what=$2 text=$3 out status
  rm -rf "$work/before" && cp -a "$dir" "$work/before"
  out=$(cd "$dir" && eval "${4:-}" '"$ZELK_BIN" --cut ABC' </dev/null 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$what: exit $status: $out"
  case $out in *"$text"*) ;; *) fail "$what: no message with [$text] in: $out" ;; esac
  diff -r "$work/before" "$dir" >/dev/null || { fail "$what: files changed"; diff -r "$work/before" "$dir" | head -5; }
}

# A browser of the net holds it: the cut names the process.
if command -v tmux >/dev/null 2>&1; then
  net "$work/b"
  tmux_start 80 25 sh -c "cd '$work/b' && TMP='$work/b/tmp' ZELK='$work/b' '$ZELK_BIN' ABC; sleep 0.3"
  tmux_wait_for "ＺＥＬＫ Version" 20
  refused "$work/b" "cut beside a browser" "(pid "
  # A second browser of the same net: the message, a key, then the net menu to choose another.
  first_socket=$TMUX_SOCKET
  TMUX_SOCKET="$first_socket-second"
  tmux_start 80 25 sh -c "cd '$work/b' && TMP='$work/b/tmp' ZELK='$work/b' '$ZELK_BIN' ABC; sleep 0.3"
  tmux_wait_for "別の zelk が使用中です: zelk (pid "
  tmux_send Enter
  tmux_wait_for "サンプル草の根"
  tmux_kill
  TMUX_SOCKET=$first_socket
  tmux_kill
else
  echo "SKIP: tmux is not installed (cut beside a browser)"
fi

# Two cuts at once: the one that comes second is refused; the result is that of one cut.
net "$work/c"
for _ in $(seq 200); do cat "$E2E_SRC/examples/demo/LOG/ABC0102.LOG"; done >>"$work/c/LOG/ABC0102.LOG"
touch -d '2026-01-02 08:00:01' "$work/c/LOG/ABC0102.LOG"
cp -a "$work/c" "$work/c1"
zelk "$work/c1" --cut ABC
(cd "$work/c" && exec "$ZELK_BIN" --cut ABC </dev/null >"$work/first.out" 2>&1) &
first=$!
# Once the first cut holds the net (its pid in the lock file) it is stopped there, so that the
# second one meets it however slowly either starts on a busy machine.
for _ in $(seq 3000); do grep -qs "(pid $first)" "$work/c/DB/ABC/ZELK.LCK" && break; sleep 0.01; done
kill -STOP $first
out=$(cd "$work/c" && "$ZELK_BIN" --cut ABC </dev/null 2>&1)
second=$?
kill -CONT $first
wait $first || fail "the first of two cuts failed: $(cat "$work/first.out")"
if [ -e "$work/c/DB/ABC/ZELK.JNL" ] || [ $second -ne 1 ]; then
  fail "the second of two cuts was not refused (exit $second): $out"
fi
case $out in *"(pid $first)"*) ;; *) fail "the refusal does not name pid $first: $out" ;; esac
diff -r "$work/c" "$work/c1" >/dev/null || fail "two cuts at once differ from one cut"

# A file-size limit: the file that outgrows it fails, the whole run is undone.
net "$work/f"
# The cut-out log 100 bytes short of 40 KiB: this run's lines take it past the limit.
pad=$(( 40 * 1024 - 100 - $(stat -c %s "$work/f/DB/ABC/ZELK_LOG.TXT") ))
head -c "$pad" /dev/zero | tr '\0' ' ' >>"$work/f/DB/ABC/ZELK_LOG.TXT"
refused "$work/f" "file-size limit on an appended file" "File too large" "ulimit -f 40;"
# A board list the run rewrites, whose new contents end beyond the limit (600 more entries):
# it cannot be written, and the whole run is undone before anything changes.
net "$work/f"
rec=$(head -c 80 "$work/f/DB/ABC/ABC0001.QMV" | tail -c +5)
for n in $(seq 100 699); do printf '%4d%s' "$n" "$rec"; done >>"$work/f/DB/ABC/ABC0003.QMV"
refused "$work/f" "file-size limit on a rewritten file" "File too large" "ulimit -f 40;"

# A directory the run writes into that cannot be made: a plain file stands where it belongs.
for dir in DB/ABC/PROF DB/ABC/HOSOKU DB/ABC/MAIL OUT; do
  net "$work/m"
  rm -rf "${work:?}/m/$dir" && echo "not a directory" >"$work/m/$dir"
  refused "$work/m" "$dir a plain file" "$dir"
done

# A full disk: the database on a small tmpfs with little room left.
if unshare -rm true 2>/dev/null; then
  net "$work/d"
  mkdir -p "$work/dfull"
  cp -a "$work/d/." "$work/dfull/"
  out=$(unshare -rm sh -c '
    set -e
    mount -t tmpfs -o size=256k tmpfs "$1/d/DB"
    cp -a "$1/dfull/DB/." "$1/d/DB/"
    dd if=/dev/zero of="$1/d/DB/filler" bs=1k 2>/dev/null || true
    rm "$1/d/DB/filler"; dd if=/dev/zero of="$1/d/DB/filler" bs=1k count=$(( $(df -k "$1/d/DB" | awk "NR==2 {print \$4}") - 3 )) 2>/dev/null
    cp -a "$1/d/DB" "$1/before-full"
    cd "$1/d" && set +e
    "$2" --cut ABC </dev/null 2>&1; echo "EXIT=$?"
    rm "$1/d/DB/filler" "$1/before-full/filler"
    diff -r "$1/before-full" "$1/d/DB" >/dev/null && echo UNCHANGED
  ' sh "$work" "$ZELK_BIN" 2>&1)
  case $out in *"EXIT=1"*) ;; *) fail "disk full: not exit 1: $out" ;; esac
  case $out in *"No space left"*) ;; *) fail "disk full: no message: $out" ;; esac
  case $out in *UNCHANGED*) ;; *) fail "disk full: files changed: $out" ;; esac
else
  echo "SKIP: no private mount namespace here (unshare -rm); the disk-full case did not run"
fi

echo "cut_refusals: ok"
