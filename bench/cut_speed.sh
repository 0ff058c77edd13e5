#!/usr/bin/env bash
# Whole-process figures of `zelk --cut` on generated logs, each beside `wc -l` on the same file:
#   plain      100 MiB of chatter with few sections
#   realistic   20 MiB, about 250 section starts and 20 whole-file rewrites per MiB
#   dense       20 MiB of nothing but sections
#   prefilled  the realistic log into a database holding 20,000 profiles and 20,000
#              supplementary files, against the same log into an empty one
#   onesection 100 MiB whose one received mail never ends (peak memory)
#   resume     the plain log cut once; then each round appends 1 KiB of chatter and cuts
#              again (zelk started directly: a wrapper's start-up would be a large part of it)
# Beside plain, realistic and dense, "limit" is bench/write_limit on the same log: one read of
# it, then the database that the cut left written crash-safely with two syncs in all. Beside
# the resume it is `write_limit --resume`: the appended part read, the state files and the
# cut-out log changed crash-safely in two rounds of syncs, on a copy of those files.
# Each figure is the median of RUNS runs taken in turn with its pair (warm page cache, one
# warm-up pair first); a ratio is taken pair by pair, then its median. Wall and CPU seconds
# come from the kernel's accounting of each finished process; its peak RSS from /usr/bin/time
# (a process started straight from this script would be charged the script's own memory).
#
# Usage: [BEFORE=OTHER_BUILD_DIR] bench/cut_speed.sh BUILD_DIR [RUNS] [ROW ...]
#   BUILD_DIR holds a built src/zelk and bench/genlog (a Release build with -DZELK_BENCH=ON);
#   nothing is built here. With BEFORE, OTHER_BUILD_DIR's zelk cuts in the same rounds, and
#   each row also gives the ratio of the two pair by pair. Logs and nets go to a fresh directory under ${TMPDIR:-/tmp}, removed
#   at the end unless KEEP=1. Prints figures only; nothing here is a pass/fail test.
set -eu
build=$(realpath "$1")
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
for f in "$build/src/zelk" "$build/bench/genlog"; do
  [ -x "$f" ] || { echo "cut_speed: $f is missing (configure with -DZELK_BENCH=ON and build)" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-cutspeed.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
python3 - "$build" "$runs" "$work" "$@" <<'PY'
import os, shutil, statistics, subprocess, sys, time

build, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = sys.argv[4:] or ["plain", "realistic", "dense", "prefilled", "onesection", "resume"]
zelk, genlog = os.path.join(build, "src", "zelk"), os.path.join(build, "bench", "genlog")
write_limit = os.path.join(build, "bench", "write_limit")
before = os.path.join(os.environ["BEFORE"], "src", "zelk") if os.environ.get("BEFORE") else None

def lines(*ls): return b"".join(l.encode("cp932") + b"\r\n" for l in ls)

def make_log(name, mode, kib):
    path = os.path.join(work, name + ".log")
    if not os.path.exists(path):
        out = subprocess.run([genlog, path, "--mode", mode, "--kib", str(kib)], check=True,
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
        for sub in ("", "mail", "out"): os.makedirs(os.path.join(self.db, sub), exist_ok=True)
        for sub in ("prof", "hosoku"):
            if self.prefill:  # links: the cut replaces files by rename, never writes into them
                subprocess.run(["cp", "-al", os.path.join(self.prefill, sub), self.db], check=True)
            else:
                os.makedirs(os.path.join(self.db, sub), exist_ok=True)
        for f in ("ABC.TXT",):
            p = os.path.join(self.c, f)
            if os.path.exists(p): os.unlink(p)

    def cut(self, binary=zelk):
        return timed([binary, "--cut", "ABC"], self.env)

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

def wc(path): return timed(["wc", "-l", path])

def med(xs): return statistics.median(xs)

def peak(rs):
    return "%7.1f MiB" % (max(r[2] for r in rs) / 1024) if has_time else "    n/a    "

def report(label, a, b=None, b_label="wc -l"):
    codes = sorted({r[3] for r in a})
    s = "%-11s %s wall %8.3f s  cpu %8.3f s  peak %s" % (
        label, "zelk" if label.strip() != "limit" else "floor", med([r[0] for r in a]),
        med([r[1] for r in a]), peak(a))
    if b:
        s += "  | %s wall %7.3f s  ratio wall %7.1fx  cpu %7.1fx" % (
            b_label, med([r[0] for r in b]), med([x[0] / y[0] for x, y in zip(a, b)]),
            med([x[1] / max(y[1], 1e-3) for x, y in zip(a, b)]))
    if codes != [0]: s += "  exit status %s" % codes
    print(s, flush=True)

def db_summary(net):
    def count(sub, ext=""):
        d = os.path.join(net.db, sub)
        return sum(1 for n in os.listdir(d) if n.upper().endswith(ext)) if os.path.isdir(d) else 0
    def records(name, length):
        p = os.path.join(net.db, name)
        return (os.path.getsize(p) + length // 2) // length if os.path.exists(p) else 0
    qmv = [n for n in os.listdir(net.db) if n.upper().endswith(".QMV")]
    entries = sum(records(n, 80) for n in qmv)
    print("            db: %d board lists (%d entries), newfiles.zek %d, ZELK.FBD %d, ZELK.MBD %d, "
          "ZELK.VID %d, %d profiles, %d supplementary files, %d mail logs" % (
              len(qmv), entries, records("newfiles.zek", 160), records("ZELK.FBD", 80),
              records("ZELK.MBD", 80), records("ZELK.VID", 18), count("prof", ".PRF"),
              count("hosoku"), count("mail", ".ML")), flush=True)

def rounds(*fs):
    """A warm-up round, then RUNS rounds of every f in turn; their results per f."""
    for f in fs: f()
    results = [[] for _ in fs]
    for _ in range(runs):
        for r, f in zip(results, fs): r.append(f())
    return results

def pairs(a, b): return rounds(a, b)

def cut_fresh(net, binary=zelk):
    net.reset()
    return net.cut(binary)

def ratio(a, b, i): return med([x[i] / max(y[i], 1e-3) for x, y in zip(a, b)])

def compare(label, cut, other, other_label="wc -l", cut_before=None, other_before=None):
    """cut() beside other(); with BEFORE also cut_before() (and other_before()) in each round."""
    fs = [cut, other]
    if before: fs += [cut_before] + ([other_before] if other_before else [])
    res = rounds(*fs)
    report(label, res[0], res[1], other_label)
    if before:
        report("  before", res[2], res[3] if other_before else res[1], other_label)
        print("  after/before  wall %.2fx  cpu %.2fx" % (ratio(res[0], res[2], 0),
                                                         ratio(res[0], res[2], 1)), flush=True)
    return res

def limit(net, row):
    """The write floor on the database the last cut of net left, beside wc -l."""
    if not os.access(write_limit, os.X_OK): return
    final, target = os.path.join(work, "final-" + row), os.path.join(work, "limit-" + row)
    shutil.rmtree(final, ignore_errors=True)
    shutil.copytree(net.db, final)
    def run():
        shutil.rmtree(target, ignore_errors=True)
        return timed([write_limit, net.log, final, target])
    a, b = pairs(run, lambda: wc(net.log))
    report("  limit", a, b)

print("logs:", flush=True)
for row in rows:
    if row == "plain":
        net = Net("plain", make_log("plain", "plain", 100 * 1024))
        compare("plain", lambda: cut_fresh(net), lambda: wc(net.log), cut_before=lambda: cut_fresh(net, before))
        db_summary(net); limit(net, row)
    elif row in ("realistic", "dense"):
        net = Net(row, make_log(row, row, 20 * 1024))
        compare(row, lambda: cut_fresh(net), lambda: wc(net.log), cut_before=lambda: cut_fresh(net, before))
        db_summary(net); limit(net, row)
    elif row == "prefilled":
        log = make_log("realistic", "realistic", 20 * 1024)
        template = os.path.join(work, "prefill")
        if not os.path.isdir(template):
            for sub in ("prof", "hosoku"): os.makedirs(os.path.join(template, sub))
            subprocess.run([genlog, "--prefill", os.path.join(template, "prof"),
                            os.path.join(template, "hosoku"), "--count", "20000"], check=True,
                           stdout=subprocess.DEVNULL)
        full, empty = Net("prefilled", log, template), Net("realistic", log)
        compare("prefilled", lambda: cut_fresh(full), lambda: cut_fresh(empty), "empty db",
                lambda: cut_fresh(full, before), lambda: cut_fresh(empty, before))
        db_summary(full)
    elif row == "onesection":
        net = Net("onesection", make_log("onesection", "onesection", 100 * 1024))
        compare("onesection", lambda: cut_fresh(net), lambda: wc(net.log),
                cut_before=lambda: cut_fresh(net, before))
        db_summary(net)
    elif row == "resume":
        log = make_log("plain", "plain", 100 * 1024)
        net = Net("resume", log)
        if os.path.samefile(log, net.log):  # its own copy: this row appends to it
            os.unlink(net.log); shutil.copyfile(log, net.log)
        now = time.time()
        os.utime(net.log, (now - 100, now - 100))
        net.reset()
        first = net.cut()
        # The floor works on a copy of the files a resume changes, and of the log.
        floor_db = os.path.join(work, "limit-resume")
        shutil.rmtree(floor_db, ignore_errors=True)
        os.makedirs(floor_db)
        for n in ("ZELK.DAT", "ZELK.BAK", "ZELK_LOG.TXT"):
            shutil.copyfile(os.path.join(net.db, n), os.path.join(floor_db, n))
        floor_log = os.path.join(work, "limit-resume.log")
        shutil.copyfile(net.log, floor_log)
        counter = [0]
        def append(path):
            counter[0] += 1
            with open(path, "ab") as f:  # 19 lines, 1 KiB, new text each round
                f.write(b"".join(b"  resumed chatter line %06d.%02d ...................\r\n" % (counter[0], i)
                                 for i in range(19)))
        def resume(binary=zelk):
            append(net.log)
            return timed([binary, "--cut", "ABC"], net.env, measure_peak=False)
        cut_out = os.path.getsize(os.path.join(net.db, "ZELK_LOG.TXT"))
        resume()
        cut_out = os.path.getsize(os.path.join(net.db, "ZELK_LOG.TXT")) - cut_out
        def floor():
            append(floor_log)
            return timed([write_limit, "--resume", floor_log, floor_db, str(cut_out)], measure_peak=False)
        has_floor = os.access(write_limit, os.X_OK)
        fs = [resume] + ([lambda: resume(before)] if before else []) + ([floor] if has_floor else [])
        res = rounds(*fs)
        append(net.log)
        peak_run = timed([zelk, "--cut", "ABC"], net.env)
        print("resume      first cut %.3f s; then 1 KiB appended and cut, each round:" % first[0])
        labels = ["  after"] + (["  before"] if before else []) + (["  floor"] if has_floor else [])
        for label, a in zip(labels, res):
            codes = {r[3] for r in a}
            print("%-11s %s wall %.1f ms  cpu %.1f ms%s" % (
                label, "floor" if label.strip() == "floor" else "zelk", med([r[0] for r in a]) * 1000,
                med([r[1] for r in a]) * 1000, "" if codes == {0} else "  exit status %s" % sorted(codes)),
                flush=True)
        if before:
            print("  after/before  wall %.2fx  cpu %.2fx" % (ratio(res[0], res[1], 0), ratio(res[0], res[1], 1)))
        if has_floor:
            print("  after/floor   wall %.2fx  cpu %.2fx" % (ratio(res[0], res[-1], 0), ratio(res[0], res[-1], 1)))
        print("            peak of one more resume %s" % peak([peak_run]), flush=True)
    else:
        print("unknown row " + row, file=sys.stderr); sys.exit(2)
PY
