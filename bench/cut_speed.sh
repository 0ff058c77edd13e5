#!/usr/bin/env bash
# Whole-process figures of `zelk --cut` on generated logs, each beside `wc -l` on the same file
# and beside its floor, all taken in the same rounds:
#   plain      100 MiB of chatter with few sections
#   realistic   20 MiB, about 250 section starts and 20 whole-file rewrites per MiB
#   dense       20 MiB of nothing but sections
#   day          5 MiB realistic: one day's calls
#   prefilled  the realistic log into a database that a 128 MiB realistic log over 200 boards
#              (about 100,000 board list entries) and 20,000 profiles and supplementary files
#              filled before, beside the same log into an empty one
#   onesection 100 MiB whose one received mail never ends (peak memory)
#   resume     the plain log cut once; then each round appends 1 KiB of chatter, gives the log
#              a newer stamp and cuts again
#   idle       a cut that finds no new log
# The floor is bench/journal_floor: the log read once from where the cut starts, and the files
# the cut changed (as the cut left them, packed into one image before the clock starts) written
# into one journal file that is allocated and written beforehand, with one fdatasync. A row's
# ratio to it says how far the cut is from a commit that costs one journal write.
# Each round runs every program of a row in turn (warm page cache, one warm-up round first); a
# figure is the median of RUNS rounds (at least 7 for a figure to quote), a ratio is taken round
# by round, then its median. Wall and CPU seconds come from the kernel's accounting of each
# finished process; its peak RSS from /usr/bin/time.
#
# The figures mean something only on a file system with a journal: there a sync costs what it
# costs a user. Run as root, the script makes one (an ext4 with a journal in a loop-mounted
# image under ${TMPDIR:-/tmp}) and works there; otherwise, or with BENCH_DIR=DIR, it works in a
# fresh directory under DIR (or ${TMPDIR:-/tmp}) and says that it could not make one.
#
# Usage: [BEFORE=OTHER_BUILD_DIR] [BENCH_DIR=DIR] bench/cut_speed.sh BUILD_DIR [RUNS] [ROW ...]
#   BUILD_DIR holds a built src/zelk, bench/genlog and bench/journal_floor (a Release build with
#   -DZELK_BENCH=ON); nothing is built here. With BEFORE, OTHER_BUILD_DIR's zelk cuts in the same
#   rounds, and each row also gives the ratio of the two round by round. Everything made is
#   removed at the end unless KEEP=1. Prints figures only; nothing here is a pass/fail test.
set -eu
build=$(realpath "$1")
runs=${2:-9}
shift $(($# < 2 ? $# : 2))
for f in "$build/src/zelk" "$build/bench/genlog" "$build/bench/journal_floor"; do
  [ -x "$f" ] || { echo "cut_speed: $f is missing (configure with -DZELK_BENCH=ON and build)" >&2; exit 2; }
done
base=${BENCH_DIR:-${TMPDIR:-/tmp}}
mnt= image= mounted=
# Each step runs whatever the one before did (an interrupt can come at any point of the set-up),
# and the image is removed only once nothing is mounted from it.
cleanup() {
  set +e
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: ${work:-}${mounted:+ (mounted from $image)}"; return; fi
  if [ -n "${work:-}" ] && [ -d "$work" ]; then rm -rf "$work"; fi
  if [ -n "$mounted" ] && ! umount "$mnt"; then
    echo "cut_speed: $mnt is still mounted from $image; unmount it and remove both" >&2
    return
  fi
  if [ -n "$mnt" ]; then rmdir "$mnt"; fi
  if [ -n "$image" ]; then rm -f "$image"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -z "${BENCH_DIR:-}" ] && [ "$(id -u)" = 0 ]; then
  image=$(mktemp "$base/zelk-cutspeed-fs.XXXXXX")
  mnt=$(mktemp -d "$base/zelk-cutspeed-mnt.XXXXXX")
  if truncate -s 3G "$image" && mkfs.ext4 -q -F -O has_journal "$image" && mount -o loop "$image" "$mnt"; then
    mounted=1
    base=$mnt
    echo "file system: ext4 with a journal, loop-mounted from $image"
  else
    rmdir "$mnt"; rm -f "$image"; mnt=
  fi
fi
if [ -n "${BENCH_DIR:-}" ]; then
  echo "file system: the one under $base (BENCH_DIR); without a journal its syncs cost far less than a user's"
elif [ -z "$mnt" ]; then
  echo "file system: could not make one with a journal (needs root and a loop device);" \
    "working on the one under $base, which may have none: syncs then cost far less than a user's"
fi
work=$(mktemp -d "$base/zelk-cutspeed.XXXXXX")
python3 - "$build" "$runs" "$work" "$@" <<'PY'
import os, shutil, statistics, subprocess, sys, time

build, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = sys.argv[4:] or ["plain", "realistic", "dense", "day", "prefilled", "onesection", "resume", "idle"]
zelk, genlog = os.path.join(build, "src", "zelk"), os.path.join(build, "bench", "genlog")
journal_floor = os.path.join(build, "bench", "journal_floor")
before = os.path.join(os.environ["BEFORE"], "src", "zelk") if os.environ.get("BEFORE") else None
if runs < 7: print("(%d rounds: fewer than 7, not figures to quote)" % runs)

def lines(*ls): return b"".join(l.encode("cp932") + b"\r\n" for l in ls)

def make_log(name, mode, kib, *extra):
    path = os.path.join(work, name + ".log")
    if not os.path.exists(path):
        out = subprocess.run([genlog, path, "--mode", mode, "--kib", str(kib), *extra], check=True,
                             capture_output=True, text=True).stdout.strip()
        print("  " + out.replace(work + "/", ""), flush=True)
    return path

# A net whose host directories are in lower case, as a user's tree usually is; the program
# upper-cases every configured directory, so each lookup has to find them case-insensitively.
class Net:
    def __init__(self, name, log, prefill=None):
        self.dir = os.path.join(work, "net-" + name)
        self.c = os.path.join(self.dir, "c")
        self.db = os.path.join(self.c, "zelk", "abc")
        self.logdir = os.path.join(self.c, "log")
        self.prefill = prefill
        os.makedirs(self.logdir, exist_ok=True)
        os.makedirs(os.path.join(self.dir, "tmp"), exist_ok=True)
        self.log = os.path.join(self.logdir, "ABC0101.LOG")
        if not os.path.exists(self.log): os.link(log, self.log)
        with open(os.path.join(self.dir, "ZELK.CFG"), "wb") as f:
            f.write(lines("PAD", "C:\\PAD\\", "TEXT", "C:\\", "BPS", "9600", "RATE", "90",
                          "MAILCUT", "0", "ID_MAIL", "1", "NEWFILE", "1", "FILELIST", "1",
                          "LOGWILD", "1", "SORT", "0",
                          "NET_NAME_START", "ABC", "ベンチネット", "NET_NAME_END",
                          "CFG_START_ABC", "LOG_DIR", "C:\\LOG\\", "MAKE_DIR", "c:\\zelk\\abc",
                          "PROF_DIR", "c:\\zelk\\abc\\prof", "HOSOKU", "c:\\zelk\\abc\\hosoku",
                          "MAIL_DIR", "c:\\zelk\\abc\\mail", "LISTOUT_DIR", "c:\\zelk\\abc\\out",
                          "ID", "ABC00012", "SYSOPID", "ABCSYSOP", "GUESTID", "ABCGUEST",
                          "CFG_END_ABC"))
        self.env = dict(os.environ, ZELK=self.dir, ZELK_DRIVES="C=" + self.c, LANG="C.UTF-8",
                        LC_ALL="C.UTF-8", TMP=os.path.join(self.dir, "tmp"))

    def reset(self):
        shutil.rmtree(self.db, ignore_errors=True)
        if self.prefill:
            # A real copy of the database: a cut appends to some files in place. The profile and
            # supplementary files as links: the cut replaces those by rename, never writes into them.
            shutil.copytree(self.prefill, self.db, ignore=shutil.ignore_patterns("prof", "hosoku"))
            for sub in ("prof", "hosoku"):
                subprocess.run(["cp", "-al", os.path.join(self.prefill, sub), self.db], check=True)
        for sub in ("", "mail", "out", "prof", "hosoku"): os.makedirs(os.path.join(self.db, sub), exist_ok=True)
        p = os.path.join(self.c, "ABC.TXT")
        if os.path.exists(p): os.unlink(p)

    def cut(self, binary=zelk, measure_peak=True):
        return timed([binary, "--cut", "ABC"], self.env, measure_peak)

peak_file = os.path.join(work, "peak")
has_time = os.access("/usr/bin/time", os.X_OK)

def timed(argv, env=None, measure_peak=True):
    """Runs argv with output thrown away: (wall s, cpu s, peak RSS KiB or None, exit status)."""
    measure_peak = measure_peak and has_time
    if measure_peak: argv = ["/usr/bin/time", "-q", "-f", "%M %x", "-o", peak_file] + argv
    t0 = time.monotonic()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)  # the usage of its children included
    wall = time.monotonic() - t0
    code, rss = os.waitstatus_to_exitcode(status), None
    if measure_peak:
        with open(peak_file) as f: fields = f.read().split()
        rss, code = int(fields[0]), int(fields[1])
    return wall, ru.ru_utime + ru.ru_stime, rss, code

def wc(path): return lambda: timed(["wc", "-l", path])

def med(xs): return statistics.median(xs)

def ratio(a, b, i): return med([x[i] / max(y[i], 1e-4) for x, y in zip(a, b)])

def peak(rs):
    known = [r[2] for r in rs if r[2] is not None]
    return "%6.1f MiB" % (max(known) / 1024) if known else "   n/a    "

def rounds(*fs):
    """A warm-up round, then RUNS rounds of every f in turn; their results per f."""
    for f in fs: f()
    results = [[] for _ in fs]
    for _ in range(runs):
        for r, f in zip(results, fs): r.append(f())
    return results

def line(label, what, a, ms=False):
    codes = sorted({r[3] for r in a})
    unit, scale = ("ms", 1000) if ms else ("s", 1)
    s = "%-11s %-5s wall %8.3f %-2s cpu %8.3f %-2s peak %s" % (
        label, what, med([r[0] for r in a]) * scale, unit, med([r[1] for r in a]) * scale, unit, peak(a))
    return s + ("" if codes == [0] else "  exit status %s" % codes)

def row(label, cut, yardstick, yard_label, floor=None, cut_before=None, ms=False):
    """cut(), yardstick() and floor() (and the BEFORE build's cut) in the same rounds."""
    fs = [cut, yardstick] + ([floor] if floor else []) + ([cut_before] if before else [])
    res = rounds(*fs)
    a, b = res[0], res[1]
    print(line(label, "zelk", a, ms) + "  | %s wall %.3f %s; zelk/%s wall %.1fx cpu %.1fx" % (
        yard_label, med([r[0] for r in b]) * (1000 if ms else 1), "ms" if ms else "s", yard_label,
        ratio(a, b, 0), ratio(a, b, 1)), flush=True)
    if floor:
        f = res[2]
        print(line("  floor", "", f, ms) + "  | floor/%s wall %.1fx; zelk/floor wall %.1fx" % (
            yard_label, ratio(f, b, 0), ratio(a, f, 0)), flush=True)
    if before:
        o = res[-1]
        print(line("  before", "zelk", o, ms) + "  | before/%s wall %.1fx; after/before wall %.2fx cpu %.2fx" % (
            yard_label, ratio(o, b, 0), ratio(a, o, 0), ratio(a, o, 1)), flush=True)
    return res

def db_summary(net, label="db"):
    def count(sub, ext=""):
        d = os.path.join(net.db, sub)
        return sum(1 for n in os.listdir(d) if n.upper().endswith(ext)) if os.path.isdir(d) else 0
    def records(name, length):
        p = os.path.join(net.db, name)
        return (os.path.getsize(p) + length // 2) // length if os.path.exists(p) else 0
    qmv = [n for n in os.listdir(net.db) if n.upper().endswith(".QMV")]
    entries = sum(records(n, 80) for n in qmv)
    print("            %s: %d board lists (%d entries), newfiles.zek %d, ZELK.FBD %d, ZELK.MBD %d, "
          "ZELK.VID %d, %d profiles, %d supplementary files, %d mail logs" % (
              label, len(qmv), entries, records("newfiles.zek", 160), records("ZELK.FBD", 80),
              records("ZELK.MBD", 80), records("ZELK.VID", 18), count("prof", ".PRF"),
              count("hosoku"), count("mail", ".ML")), flush=True)
    return entries

def changed_files(db, since=None):
    """A directory holding the files of db that differ from those in since (all without it)."""
    out = os.path.join(work, "changes")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for root, _, names in os.walk(db):
        for n in names:
            p = os.path.join(root, n)
            rel = os.path.relpath(p, db)
            old = os.path.join(since, rel) if since else None
            if old and os.path.isfile(old) and open(old, "rb").read() == open(p, "rb").read(): continue
            os.makedirs(os.path.dirname(os.path.join(out, rel)), exist_ok=True)
            shutil.copyfile(p, os.path.join(out, rel))
    return out

def floor_of(name, changes, log, offset=0):
    """journal_floor standing for a cut that read log from offset and left the files in changes."""
    image, journal = os.path.join(work, "image-" + name), os.path.join(work, "journal-" + name)
    info = subprocess.run([journal_floor, "--pack", changes, image], check=True, capture_output=True,
                          text=True).stdout.split(" in ")[0]
    print("            floor journals %s" % info, flush=True)
    subprocess.run([journal_floor, "--prepare", journal, str(os.path.getsize(image) + 65536)], check=True)
    return lambda: timed([journal_floor, log, str(offset), image, journal])

def cut_fresh(net, binary=zelk):
    net.reset()
    return net.cut(binary)

def fresh_row(label, net):
    cut_fresh(net)
    floor = floor_of(label, changed_files(net.db), net.log)
    row(label, lambda: cut_fresh(net), wc(net.log), "wc", floor, lambda: cut_fresh(net, before))
    db_summary(net)

def prefill_template():
    template = os.path.join(work, "prefill")
    if os.path.isdir(template): return template
    other = Net("prefill-source", make_log("other", "realistic", 128 * 1024, "--seed", "7", "--boards", "200"))
    cut_fresh(other)
    os.rename(other.db, template)
    # As if an older log had been cut last: the realistic log is new to it.
    with open(os.path.join(template, "ZELK.DAT"), "wb") as f: f.write(b"2000/01/01 00:00:00\r\n 0 \r\nABC0001.LOG\r\n")
    subprocess.run([genlog, "--prefill", os.path.join(template, "prof"), os.path.join(template, "hosoku"),
                    "--count", "20000"], check=True, stdout=subprocess.DEVNULL)
    return template

# The resume rows' net: the plain log, cut once; each later cut finds a log with 1 KiB more
# and a stamp a minute newer.
class Resumed:
    def __init__(self):
        log = make_log("plain", "plain", 100 * 1024)
        self.net = Net("resume", log)
        if os.path.samefile(log, self.net.log):  # its own copy: this row appends to it
            os.unlink(self.net.log); shutil.copyfile(log, self.net.log)
        self.stamp = time.time() - 86400
        os.utime(self.net.log, (self.stamp, self.stamp))
        self.net.reset()
        self.first = self.net.cut()
        self.counter = 0

    def append(self):
        self.counter += 1
        with open(self.net.log, "ab") as f:  # 19 lines, 1 KiB, new text each round
            f.write(b"".join(b"  resumed chatter line %06d.%02d ...................\r\n" % (self.counter, i)
                             for i in range(19)))
        self.stamp += 60
        os.utime(self.net.log, (self.stamp, self.stamp))

    def resume(self, binary=zelk):
        self.append()
        return self.net.cut(binary, measure_peak=False)

def resume_row(r):
    db = r.net.db
    saved = os.path.join(work, "resume-before")
    shutil.rmtree(saved, ignore_errors=True)
    shutil.copytree(db, saved)
    offset, cut_log = os.path.getsize(r.net.log), os.path.getsize(os.path.join(db, "ZELK_LOG.TXT"))
    r.resume()
    changes = changed_files(db, saved)
    with open(os.path.join(db, "ZELK_LOG.TXT"), "rb") as f:  # the appended part only
        f.seek(cut_log); appended = f.read()
    with open(os.path.join(changes, "ZELK_LOG.TXT"), "wb") as f: f.write(appended)
    # The floor reads the same appended kilobyte each round: what it stands for does not grow.
    floor = floor_of("resume", changes, r.net.log, offset)
    print("resume      first cut %.3f s; then 1 KiB appended with a newer stamp and cut, each round:" % r.first[0])
    res = row("  resume", r.resume, floor, "floor", None, lambda: r.resume(before), ms=True)
    r.append()
    peak_run = r.net.cut()
    print("            peak of one more resume %s" % peak([peak_run]), flush=True)
    return res

def idle_row(r):
    nothing = lambda binary=zelk: r.net.cut(binary, measure_peak=False)
    print("idle        a cut that finds no new log, beside `true`:")
    row("  idle", nothing, lambda: timed(["true"], measure_peak=False), "true", None,
        lambda: nothing(before), ms=True)

print("logs:", flush=True)
resumed = None
for name in rows:
    if name == "plain":
        fresh_row("plain", Net("plain", make_log("plain", "plain", 100 * 1024)))
    elif name in ("realistic", "dense"):
        fresh_row(name, Net(name, make_log(name, name, 20 * 1024)))
    elif name == "day":
        fresh_row("day", Net("day", make_log("day", "realistic", 5 * 1024, "--seed", "3")))
    elif name == "onesection":
        fresh_row("onesection", Net("onesection", make_log("onesection", "onesection", 100 * 1024)))
    elif name == "prefilled":
        log = make_log("realistic", "realistic", 20 * 1024)
        template = prefill_template()
        full, empty = Net("prefilled", log, template), Net("realistic", log)
        full.reset()
        db_summary(full, "db before")
        cut_fresh(full)
        floor = floor_of("prefilled", changed_files(full.db, template), full.log)
        row("prefilled", lambda: cut_fresh(full), lambda: cut_fresh(empty), "empty", floor,
            lambda: cut_fresh(full, before))
        db_summary(full)
    elif name in ("resume", "idle"):
        resumed = resumed or Resumed()
        (resume_row if name == "resume" else idle_row)(resumed)
    else:
        print("unknown row " + name, file=sys.stderr); sys.exit(2)
PY
