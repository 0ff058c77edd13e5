#!/usr/bin/env bash
# Whole-process figures of the download-history check over the generated world of
# bench/dlworld (200,000 history lines x 100,000 board-list entries unless given): each round
# makes the world afresh, syncs it to disk, and times `dlworld check` on it. The check's own
# time (from inside, without start-up) is given beside the kernel's wall and CPU seconds and
# /usr/bin/time's peak RSS. With BEFORE, OTHER_BUILD_DIR's dlworld checks in the same rounds,
# in turn, and the ratio is taken pair by pair; both must leave the same files behind (the
# database is compared byte for byte after each pair). With NOSYNC=1 the same dlworld also
# runs with bench/libnosync.so preloaded (syncs free; its files are not compared): the
# difference is what the check's syncs cost.
#
# Usage: [BEFORE=OTHER_BUILD_DIR] [WORK=DIR] bench/dlcheck_speed.sh BUILD_DIR [RUNS] [LINES ENTRIES]
#   BUILD_DIR holds a built bench/dlworld (a Release build with -DZELK_BENCH=ON). The world goes
#   to a fresh directory under WORK (default ${TMPDIR:-/var/tmp}): pick a disk or a tmpfs
#   there. Removed at the end unless KEEP=1. Prints figures only; nothing here is a test.
set -eu
build=$(realpath "$1")
runs=${2:-5}
lines=${3:-200000}
entries=${4:-100000}
dlworld=$build/bench/dlworld
[ -x "$dlworld" ] || { echo "dlcheck_speed: $dlworld is missing (configure with -DZELK_BENCH=ON and build)" >&2; exit 2; }
before=
if [ -n "${BEFORE:-}" ]; then
  before=$(realpath "$BEFORE")/bench/dlworld
  [ -x "$before" ] || before=$(realpath "$BEFORE") # a saved binary will do too
fi
nosync=
if [ "${NOSYNC:-0}" = 1 ]; then
  nosync=$build/bench/libnosync.so
  [ -f "$nosync" ] || { echo "dlcheck_speed: $nosync is missing" >&2; exit 2; }
fi
work=$(mktemp -d "${WORK:-${TMPDIR:-/var/tmp}}/zelk-dlspeed.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
echo "world in $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), $lines history lines x $entries entries"
python3 - "$dlworld" "$runs" "$work" "$lines" "$entries" "$before" "$nosync" <<'PY'
import hashlib, os, re, shutil, statistics, subprocess, sys, time

dlworld, runs, work, lines, entries, before, nosync = sys.argv[1:8]
runs = int(runs)
world = os.path.join(work, "world")
peak_file = os.path.join(work, "peak")

def fresh():
    shutil.rmtree(world, ignore_errors=True)
    subprocess.run([dlworld, "make", world, lines, entries], check=True)
    os.sync()  # the world is on disk before the check starts, as a user's files are

def timed(variant):
    """(check ms from inside, wall s, cpu s, peak RSS KiB, exit status)"""
    binary, preload = variant
    fresh()
    argv = ["/usr/bin/time", "-q", "-f", "%M %x", "-o", peak_file, binary, "check", world]
    env = dict(os.environ, LD_PRELOAD=preload) if preload else None
    t0 = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = p.stdout.read().decode()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    with open(peak_file) as f: rss, code = (int(x) for x in f.read().split())
    m = re.search(r"check: ([0-9.]+) ms", out)
    return float(m.group(1)) if m else float("nan"), wall, ru.ru_utime + ru.ru_stime, rss, code

def digest():
    h = hashlib.sha256()
    for root, dirs, files in sorted(os.walk(os.path.join(world, "db"))):
        dirs.sort()
        for n in sorted(files):
            p = os.path.join(root, n)
            h.update(os.path.relpath(p, world).encode() + b"\0" + open(p, "rb").read())
    return h.hexdigest()

variants = [(dlworld, None)] + ([(before, None)] if before else []) + ([(dlworld, nosync)] if nosync else [])
for v in variants: timed(v)  # warm-up round
res = [[] for _ in variants]
same = True
for _ in range(runs):
    digests = []
    for r, v in zip(res, variants):
        r.append(timed(v))
        if not v[1]: digests.append(digest())
    same = same and len(set(digests)) == 1

med = statistics.median
def report(label, rs):
    codes = sorted({r[4] for r in rs})
    print("%-7s check %7.1f ms  wall %6.3f s  cpu %6.3f s  peak %6.1f MiB  (wall min %.3f max %.3f)%s" % (
        label, med([r[0] for r in rs]), med([r[1] for r in rs]), med([r[2] for r in rs]),
        max(r[3] for r in rs) / 1024, min(r[1] for r in rs), max(r[1] for r in rs),
        "" if codes == [0] else "  exit status %s" % codes), flush=True)
report("after" if before else "check", res[0])
if nosync:
    free = res[-1]
    report("nosync", free)
    print("syncs cost  check %.1f ms  wall %.3f s (medians of the pairwise differences)" % (
        med([a[0] - b[0] for a, b in zip(res[0], free)]), med([a[1] - b[1] for a, b in zip(res[0], free)])),
        flush=True)
if before:
    report("before", res[1])
    print("after/before  check %.2fx  wall %.2fx  cpu %.2fx  files %s" % (
        med([a[0] / b[0] for a, b in zip(res[0], res[1])]),
        med([a[1] / b[1] for a, b in zip(res[0], res[1])]),
        med([a[2] / max(b[2], 1e-3) for a, b in zip(res[0], res[1])]),
        "identical" if same else "DIFFER"), flush=True)
PY
