#!/usr/bin/env bash
# Whole-process figures of the built zelk on a pseudo-terminal of 80x25 (no tmux in between):
#   - start to the first full frame of the net menu (median of N runs)
#   - idle CPU over 10 s of the net menu, the file-board list and a board list
#   - bytes sent to the terminal for one Down in the net menu, one Down, one Up and one page in
#     a board list (20 list rows); with SHOW_BYTES=1 the bytes themselves
#   - opening and drawing a board list of 2000 entries; leaving it with 2000 download marks
# Usage: bench/measure_screens.sh path/to/zelk [runs]
# Prints figures only; nothing here is a pass/fail test.
set -eu
zelk=$(realpath "$1")
runs=${2:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exec python3 - "$zelk" "$runs" "$work" <<'PY'
import fcntl, os, pty, select, signal, statistics, struct, sys, termios, time

zelk, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
TICK = os.sysconf("SC_CLK_TCK")

def sj(s): return s.encode("cp932")
def lines(*ls): return b"".join((l if isinstance(l, bytes) else l.encode()) + b"\r\n" for l in ls)

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f: f.write(data)

def make_menu_net(d):
    cfg = lines("PAD", "PAD\\", "BPS", "9600", "RATE", "90", "NEWFILE", "0", "FILELIST", "0",
                "NET_NAME_START", "AAA", sj("いちばんネット"), "BBB", "Second Net", "CCC", sj("みっつめ"),
                "NET_NAME_END")
    for h in ("AAA", "BBB", "CCC"):
        cfg += lines("CFG_START_" + h, "LOG_DIR", "LOG\\", "MAKE_DIR", "DB\\" + h, "CFG_END_" + h)
        os.makedirs(os.path.join(d, "DB", h), exist_ok=True)
    os.makedirs(os.path.join(d, "LOG"), exist_ok=True)
    write(os.path.join(d, "ZELK.CFG"), cfg)

def make_big_net(d, n=2000):
    cfg = lines("PAD", "PAD\\", "BPS", "9600", "RATE", "90", "NEWFILE", "0", "FILELIST", "0",
                "NET_NAME_START", "ABC", sj("デモネット"), "NET_NAME_END",
                "CFG_START_ABC", "LOG_DIR", "LOG\\", "MAKE_DIR", "DB\\ABC", "LISTOUT_DIR", "NONE",
                "ID", "ABC00012", "CFG_END_ABC")
    write(os.path.join(d, "ZELK.CFG"), cfg)
    os.makedirs(os.path.join(d, "LOG"), exist_ok=True)
    board = (b" |----[TOOLS]").ljust(32) + sj("■") + b"012:" + sj("ツール").ljust(32)
    write(os.path.join(d, "DB", "ABC", "ZELK.FBD"), board.ljust(80))
    recs = []
    for k in range(1, n + 1):
        line = (b"%4d %-8s.LZH%8d     ABC%05d " % (k, b"F%05d" % k, 1000 + k, k % 97)) + \
            sj("96/05/%02d ファイル %d" % (k % 28 + 1, k))
        recs.append(line.ljust(80)[:80])
    write(os.path.join(d, "DB", "ABC", "ABC0012.QMV"), b"".join(recs))

class Zelk:
    def __init__(self, d, rows=25):
        self.t0 = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(d)
            os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                              ZELK=d, TMP=os.path.join(d, "tmp"))
            os.makedirs(os.path.join(d, "tmp"), exist_ok=True)
            os.execv(zelk, [zelk])
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        self.pid, self.fd, self.out = pid, fd, bytearray()

    def read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r: return b""
        try: data = os.read(self.fd, 65536)
        except OSError: return b""
        self.out += data
        return data

    def wait_for(self, text, timeout=30):
        start = len(self.out)
        end = time.monotonic() + timeout
        while text not in self.out[start:]:
            if time.monotonic() > end: raise SystemExit("timed out waiting for %r" % text)
            self.read(0.05)
        return time.monotonic()

    def quiet(self, gap=0.3):  # read until nothing came for gap seconds
        n = 0
        while True:
            data = self.read(gap)
            if not data: return n
            n += len(data)

    def send(self, keys): os.write(self.fd, keys)

    def cpu(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def end(self):
        try: os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError: pass
        self.quiet(0.2)
        os.waitpid(self.pid, 0)
        os.close(self.fd)

def idle_cpu(z, seconds=10):
    z.quiet(0.5)
    c0, t0 = z.cpu(), time.monotonic()
    end = t0 + seconds
    while time.monotonic() < end: z.read(0.2)  # keep the pty drained (the clock ticks)
    return z.cpu() - c0, time.monotonic() - t0

menu = os.path.join(work, "menu"); make_menu_net(menu)
big = os.path.join(work, "big"); make_big_net(big)
last_net = "みっつめ".encode()

# ---- start to the first full frame of the net menu ----
times = []
for _ in range(runs):
    z = Zelk(menu)
    t = z.wait_for(last_net)
    times.append((t - z.t0) * 1000)
    z.send(b"\x1b")
    z.quiet(0.2)
    os.waitpid(z.pid, 0); os.close(z.fd)
print("start to net menu frame: median %.1f ms, min %.1f, max %.1f over %d runs"
      % (statistics.median(times), min(times), max(times), runs))

# ---- bytes for one key: right after a clock update, so that the next one falls outside ----
def key_bytes(key):
    z.quiet(0.3)
    while not z.read(1.5): pass
    z.quiet(0.05)
    start = len(z.out)
    z.send(key)
    n = z.quiet(0.2)
    if os.environ.get("SHOW_BYTES"): print("  %r: %r" % (key, bytes(z.out[start:])))
    return n

# ---- idle CPU, one Down in the net menu ----
z = Zelk(menu)
z.wait_for(last_net)
cpu, wall = idle_cpu(z)
print("idle CPU, net menu: %.2f s CPU over %.1f s" % (cpu, wall))
print("bytes to the terminal, net menu: Down %d" % key_bytes(b"\x1b[B"))
z.end()

z = Zelk(big)
z.wait_for("NET選".encode())
cpu, wall = idle_cpu(z)
print("idle CPU, file-board list: %.2f s CPU over %.1f s" % (cpu, wall))

# ---- open a board list of 2000 entries ----
z.quiet(0.3)
t0 = time.monotonic()
z.send(b"\r")
t = z.wait_for("ＤＬ予想時間概算".encode())
frame = z.quiet(0.3)
print("open + draw board list of 2000 entries: %.1f ms to the status row" % ((t - t0) * 1000))
cpu, wall = idle_cpu(z)
print("idle CPU, board list (main browser): %.2f s CPU over %.1f s" % (cpu, wall))

# ---- bytes for one Down, one page ----
down, up, page = key_bytes(b"\x1b[B"), key_bytes(b"\x1b[A"), key_bytes(b"\x1b[6~")
print("bytes to the terminal: Down %d, Up %d, page forward %d" % (down, up, page))

# ---- leave with 2000 download marks ----
z.send(b"R"); z.quiet(0.3)
t0 = time.monotonic()
for i in range(0, 2000, 100):
    z.send(b" " * 100)
    z.quiet(0.05)
z.quiet(0.5)
t_mark = time.monotonic() - t0
t0 = time.monotonic()
z.send(b"\x1b")
t = z.wait_for("NET選".encode(), 120)
print("2000 space-bar marks typed in %.1f s; leaving with 2000 marks (pad + records): %.1f ms"
      % (t_mark, (t - t0) * 1000))
pad = open(os.path.join(big, "PAD", "ABC_D.PAD"), "rb").read()
dwn = open(os.path.join(big, "DB", "ABC", "ABC0012.DWN"), "rb").read()
print("  pad lines %d, record lines %d" % (pad.count(b"\r\n"), dwn.count(b"\r\n")))
z.end()
PY
