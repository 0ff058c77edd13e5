#!/usr/bin/env bash
# Shows that two builds cut the same logs into byte-identical databases and print the same
# progress lines: the dense and realistic generated logs, the realistic one re-encoded to UTF-8,
# and the demo nets. Each log is cut by each build into a fresh net (same stamps, same tree),
# then the trees and the outputs are compared with diff.
#
# Usage: bench/same_db.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [KIB]
#   Both build directories hold a built src/zelk; BEFORE's bench/genlog makes the logs (KIB
#   each, 20480 unless given). Works in a fresh directory under ${TMPDIR:-/tmp}, removed at the
#   end unless KEEP=1. Exit status 0 when everything is the same, 1 when anything differs.
set -eu
before=$(realpath "$1")
after=$(realpath "$2")
kib=${3:-20480}
here=$(cd "$(dirname "$0")/.." && pwd)
for f in "$before/src/zelk" "$after/src/zelk" "$before/bench/genlog"; do
  [ -x "$f" ] || { echo "same_db: $f is missing" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-samedb.XXXXXX")
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT

"$before/bench/genlog" "$work/dense.log" --mode dense --kib "$kib" >/dev/null
"$before/bench/genlog" "$work/realistic.log" --mode realistic --kib "$kib" >/dev/null
python3 - "$work/realistic.log" "$work/utf8.log" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("cp932", "replace")
open(sys.argv[2], "wb").write(text.encode("utf-8"))
PY

# A net like bench/cut_speed.sh's: host directories in lower case, the log as ABC0101.LOG.
make_net() { # DIR LOG
  mkdir -p "$1/c/log" "$1/c/zelk/abc/mail" "$1/c/zelk/abc/out" "$1/c/zelk/abc/prof" \
    "$1/c/zelk/abc/hosoku" "$1/tmp"
  cp "$2" "$1/c/log/ABC0101.LOG"
  touch -d '2001-02-03 04:05:06' "$1/c/log/ABC0101.LOG"
  python3 - "$1/ZELK.CFG" <<'PY'
import sys
lines = ["PAD", "C:\\PAD\\", "TEXT", "C:\\", "BPS", "9600", "RATE", "90", "MAILCUT", "0", "ID_MAIL", "1",
         "NEWFILE", "1", "FILELIST", "1", "LOGWILD", "1", "SORT", "0",
         "NET_NAME_START", "ABC", "ベンチネット", "NET_NAME_END",
         "CFG_START_ABC", "LOG_DIR", "C:\\LOG\\", "MAKE_DIR", "c:\\zelk\\abc",
         "PROF_DIR", "c:\\zelk\\abc\\prof", "HOSOKU", "c:\\zelk\\abc\\hosoku",
         "MAIL_DIR", "c:\\zelk\\abc\\mail", "LISTOUT_DIR", "c:\\zelk\\abc\\out",
         "ID", "ABC00012", "SYSOPID", "ABCSYSOP", "GUESTID", "ABCGUEST",
         "CFG_END_ABC"]
open(sys.argv[1], "wb").write(b"".join(l.encode("cp932") + b"\r\n" for l in lines))
PY
}

cut_net() { # DIR ZELK NET...
  local dir=$1 zelk=$2
  shift 2
  for net in "$@"; do
    (cd "$dir" && ZELK="$dir" ZELK_DRIVES="C=$dir/c" LANG=C.UTF-8 LC_ALL=C.UTF-8 TMP="$dir/tmp" \
      "$zelk" --cut "$net" >>"$dir.out" 2>&1) || echo "exit status $? ($net)" >>"$dir.out"
  done
}

make_demo() { # DIR
  cp -r "$here/examples/demo" "$1"
  touch -d '1996-05-01 21:30:00' "$1/LOG/ABC0101.LOG"
  touch -d '1996-05-03 22:10:00' "$1/LOG/ABC0102.LOG"
  touch -d '1996-05-02 22:40:00' "$1/LOG/XYZ0101.LOG"
}

status=0
for log in dense realistic utf8 demo; do
  for side in before after; do
    dir="$work/$log-$side"
    build=$before
    [ "$side" = after ] && build=$after
    if [ "$log" = demo ]; then
      make_demo "$dir"
      cut_net "$dir" "$build/src/zelk" ABC XYZ
    else
      make_net "$dir" "$work/$log.log"
      cut_net "$dir" "$build/src/zelk" ABC
    fi
  done
  # The cut log and the outputs name the net's directory: each side's own name is taken out.
  for side in before after; do
    sed -i "s#$work/$log-$side#NET#g" "$work/$log-$side.out"
  done
  files=$(find "$work/$log-before" -type f | wc -l)
  bytes=$(find "$work/$log-before" -type f -printf '%s\n' | awk '{n += $1} END {print n}')
  if diff -r "$work/$log-before" "$work/$log-after" >"$work/$log.diff" &&
    diff "$work/$log-before.out" "$work/$log-after.out" >>"$work/$log.diff"; then
    echo "$log: same ($files files, $bytes bytes, $(wc -l <"$work/$log-before.out") output lines)"
  else
    echo "$log: DIFFERENT"
    head -20 "$work/$log.diff"
    status=1
  fi
done
exit $status
