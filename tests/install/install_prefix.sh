#!/usr/bin/env bash
# cmake --install into an empty prefix puts the programs, the help files and the manual pages
# in place, and the installed zelk finds its help files there when ZELK.CFG has none beside it.
set -u
cmake=$1 build=$2 src=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "install failed"; }
rm -f "$prefix.log"
for f in bin/zelk bin/zelkcfg; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done
for f in zelkhlp1.txt zelkhlp2.txt; do
  cmp -s "$src/data/$f" "$prefix/share/zelk/$f" || fail "share/zelk/$f missing or different"
done
for f in zelk.1 zelkcfg.1; do
  cmp -s "$build/man/$f" "$prefix/share/man/man1/$f" || fail "share/man/man1/$f missing or different"
done
"$prefix/bin/zelk" --version >/dev/null || fail "the installed zelk does not run"

# The help key of the file-board list runs the pager on the help file; the pager here copies
# what it was given, so the copy tells which file was found.
command -v tmux >/dev/null 2>&1 || { echo "PASS (help lookup skipped: tmux is not installed)"; exit 0; }
. "$src/tests/e2e/lib_tmux.sh"
net=$prefix/net
mkdir -p "$net/LOG" "$net/out"
printf '%s\r\n' PAGER "cp -t $net/out" NET_NAME_START ABC abc NET_NAME_END CFG_START_ABC \
  LOG_DIR 'LOG\' MAKE_DIR 'DB\' CFG_END_ABC >"$net/ZELK.CFG"
mkdir -p "$net/DB"
printf '%-80s' ' (TEST)' >"$net/DB/ZELK.FBD"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ZELK_DRIVES
cd "$net"
tmux_start 80 25 env ZELK="$net" TMP="$net" ZELK_BRIDGE=off "$prefix/bin/zelk"
tmux_wait_for "(TEST)" 20
tmux_send End
for ((i = 0; i < 100; i++)); do [ -f "$net/out/zelkhlp2.txt" ] && break; sleep 0.05; done
cmp -s "$src/data/zelkhlp2.txt" "$net/out/zelkhlp2.txt" || fail "the installed help file was not shown"
# A copy beside ZELK.CFG wins over the installed one.
rm "$net/out/zelkhlp2.txt"
printf 'own help\r\n' >"$net/zelkhlp2.txt"
tmux_wait_for "(TEST)" 5
tmux_send End
for ((i = 0; i < 100; i++)); do [ -f "$net/out/zelkhlp2.txt" ] && break; sleep 0.05; done
cmp -s "$net/zelkhlp2.txt" "$net/out/zelkhlp2.txt" || fail "the help file beside ZELK.CFG was not preferred"
tmux_send Escape
tmux_wait_exit 10
echo "PASS"
