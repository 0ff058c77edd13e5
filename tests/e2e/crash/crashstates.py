#!/usr/bin/env python3
"""Replays a file-system trace of one zelk run (fstrace.cpp) as the states a power loss can
leave, and checks that the next zelk makes each of them into the uninterrupted result.

For each cut point (after each traced operation) the state on disk is built six ways:
  entries  'synced': a create, rename, unlink, link or mkdir is kept only when its directory
           was synced after it; 'kept': every one of them is kept (as ext4 keeps them in order).
           Either way a name, however the file got it, shows the file's data as below.
  data     'synced': each file holds what it held when its last returned sync began (empty when
           it never was synced); 'partial': the first half of what changed since then is kept
           (a torn write, half an append); 'cut': it is cut to the least size it was given
           since then (a truncation on disk before the writes after it)
A sync of every file (syncfs) takes them all. Identical states are tried once. Each is written
to the traced run's own directory, zelk runs there, and the tree must then equal the reference
tree. Before that, the trace replayed whole must give the traced run's own tree.

  crashstates.py TRACE START TARGET REF -- COMMAND...   [--sample N] [--show N] [--expect-violations]
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys


class Node:
    def __init__(self, kind, data=b""):
        self.kind = kind  # 'f' or 'd'
        self.data = bytearray(data)
        self.synced = bytes(data)
        self.entries = {}
        self.synced_entries = {}
        self.synced_at = -1  # the replay's clock when what is synced was taken
        self.shrinks = []  # (clock, size) of each cut since then


def load(path):
    if os.path.isdir(path) and not os.path.islink(path):
        n = Node('d')
        for name in sorted(os.listdir(path)):
            n.entries[name] = load(os.path.join(path, name))
        n.synced_entries = dict(n.entries)
        return n
    with open(path, 'rb') as f:
        return Node('f', f.read())


class Unmodelled(Exception):
    pass


FALLOC_KEEP_SIZE, FALLOC_PUNCH_HOLE, FALLOC_ZERO_RANGE = 0x01, 0x02, 0x10


class Replay:
    def __init__(self, start, root):
        self.root_path = root.rstrip('/')
        self.root = load(start)
        self.fds = {}  # fd -> (node, open flags)
        self.pending = {}  # sync id -> [(node, clock, what it held)]
        self.clock = 0

    def split(self, path):
        rel = os.path.relpath(os.path.normpath(path), self.root_path)
        parts = [p for p in rel.split('/') if p not in ('', '.')]
        if not parts:
            return None, None
        parent = self.root
        for p in parts[:-1]:
            parent = parent.entries[p]
        return parent, parts[-1]

    def node(self, path):
        parent, name = self.split(path)
        return self.root if parent is None else parent.entries[name]

    def nodes(self):
        """Every node a power loss could show: named now, named as of a sync, or open."""
        out, todo = {}, [self.root] + [n for n, _ in self.fds.values()]
        while todo:
            n = todo.pop()
            if id(n) not in out:
                out[id(n)] = n
                todo.extend(n.entries.values())
                todo.extend(n.synced_entries.values())
        return out.values()

    def resize(self, node, size):
        del node.data[size:]
        node.data.extend(b'\0' * (size - len(node.data)))
        node.shrinks.append((self.clock, size))

    def synced(self, node, clock, held):
        if clock <= node.synced_at:
            return  # a later sync has returned already
        node.synced_at = clock
        if node.kind == 'd':
            node.synced_entries = held
        else:
            node.synced = held
            node.shrinks = [(c, size) for c, size in node.shrinks if c > clock]

    @staticmethod
    def held(node):
        return dict(node.entries) if node.kind == 'd' else bytes(node.data)

    def apply(self, f):
        self.clock += 1
        k = f[0]
        if k == 'O':
            fd, flags, path = int(f[1]), int(f[2]), f[4]
            parent, name = self.split(path)
            node = self.root if parent is None else parent.entries.get(name)
            if node is None:
                node = parent.entries[name] = Node('f')
            if flags & os.O_TRUNC and node.kind == 'f':
                self.resize(node, 0)
            self.fds[fd] = (node, flags)
        elif k == 'W':
            node, at, data = self.fds[int(f[1])][0], int(f[2]), bytes.fromhex(f[3])
            self.write(node.data, at, data)
            if f[4:] == ['d']:  # these bytes, not the file's others, on disk when it returned
                synced = bytearray(node.synced)
                self.write(synced, at, data)
                node.synced = bytes(synced)
        elif k == 'T':
            self.resize(self.fds[int(f[1])][0], int(f[2]))
        elif k == 'X':
            self.resize(self.node(f[1]), int(f[2]))
        elif k == 'F':
            self.fallocate(self.fds[int(f[1])][0], int(f[2]), int(f[3]), int(f[4]))
        elif k == 'B':
            nodes = self.nodes() if f[2] == '*' else [self.fds[int(f[2])][0]]
            self.pending[f[1]] = [(n, self.clock, self.held(n)) for n in nodes]
        elif k == 'S':
            for node, clock, held in self.pending.pop(f[1]):
                self.synced(node, clock, held)
        elif k == 'C':
            self.fds.pop(int(f[1]), None)
        elif k in 'RLE':
            sp, sn = self.split(f[1])
            tp, tn = self.split(f[2])
            node = sp.entries[sn]
            if k == 'R':
                del sp.entries[sn]
            elif k == 'E':
                sp.entries[sn] = tp.entries[tn]
            tp.entries[tn] = node
        elif k in 'UD':
            parent, name = self.split(f[1])
            parent.entries.pop(name, None)
        elif k == 'M':
            parent, name = self.split(f[1])
            parent.entries[name] = Node('d')
        else:
            raise Unmodelled('operation ' + k)

    @staticmethod
    def write(buf, at, data):
        if len(buf) < at:
            buf.extend(b'\0' * (at - len(buf)))
        buf[at:at + len(data)] = data

    def fallocate(self, node, mode, at, length):
        end = at + length
        if mode & ~(FALLOC_KEEP_SIZE | FALLOC_PUNCH_HOLE | FALLOC_ZERO_RANGE):
            raise Unmodelled('fallocate mode %#x' % mode)
        if mode & (FALLOC_PUNCH_HOLE | FALLOC_ZERO_RANGE):
            stop = min(end, len(node.data))
            node.data[at:stop] = b'\0' * max(0, stop - at)
        if not mode & FALLOC_KEEP_SIZE and end > len(node.data):
            self.resize(node, end)

    @staticmethod
    def kept(node, data):
        """A file's bytes after a power loss: as of its last sync ('synced'); with the first half
        of what changed since kept ('partial': a torn write, half an append); cut to the least
        size it was given since ('cut': a truncation on disk before the writes after it)."""
        old, new = node.synced, bytes(node.data)
        if data == 'now':
            return new
        if data == 'partial' and new != old:
            p = 0
            while p < min(len(old), len(new)) and old[p] == new[p]:
                p += 1
            if len(new) > p:
                mid = p + (len(new) - p + 1) // 2
                return new[:mid] + old[mid:len(new)]
        if data == 'cut' and node.shrinks:
            return old[:min(size for _, size in node.shrinks)]
        return old

    def state(self, entries, data):
        """The tree a power loss leaves now: {relative path: bytes or None for a directory}.
        entries 'synced': a name as of its directory's last sync; 'kept': every name as now."""
        out = {}

        def walk(node, rel, seen):
            if id(node) in seen:
                return
            if node.kind == 'd':
                if rel:
                    out[rel] = None
                names = node.synced_entries if entries == 'synced' else node.entries
                for name, child in names.items():
                    walk(child, rel + '/' + name if rel else name, seen | {id(node)})
                return
            out[rel] = self.kept(node, data)

        walk(self.root, '', frozenset())
        return out


def digest(tree):
    h = hashlib.sha256()
    for rel in sorted(tree):
        h.update(rel.encode() + b'\0' + (b'D' if tree[rel] is None else hashlib.sha256(tree[rel]).digest()))
    return h.hexdigest()


def write_tree(tree, target, start):
    """Writes the state; files as they were at the start keep their times (the logs' count)."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for rel in sorted(tree):
        path = os.path.join(target, rel)
        if tree[rel] is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(tree[rel])
            if rel in start and start[rel] == tree[rel]:
                st = os.stat(os.path.join(start.path, rel))
                os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


class Tree(dict):
    path = ''


def read_tree(path):
    out = Tree()
    out.path = path
    for dirpath, dirs, files in os.walk(path):
        for d in dirs:
            out[os.path.relpath(os.path.join(dirpath, d), path)] = None
        for name in files:
            p = os.path.join(dirpath, name)
            with open(p, 'rb') as f:
                out[os.path.relpath(p, path)] = f.read()
    return out


def differences(got, want):
    lines = []
    for rel in sorted(set(got) | set(want)):
        if rel not in got:
            lines.append('missing ' + rel)
        elif rel not in want:
            lines.append('extra ' + rel)
        elif got[rel] != want[rel]:
            lines.append('differs %s (%d bytes, want %d)' % (rel, len(got[rel] or b''), len(want[rel] or b'')))
    return lines


def states_of(ops, replay):
    """Every distinct state, in trace order: (cut after op i, entries, data, tree)."""
    states, seen = [], set()
    for i in range(len(ops) + 1):
        if i > 0:
            replay.apply(ops[i - 1])
        for entries in ('synced', 'kept'):
            for data in ('synced', 'partial', 'cut'):
                tree = replay.state(entries, data)
                key = digest(tree)
                if key not in seen:
                    seen.add(key)
                    states.append((i, entries, data, tree))
    return states


def spread(n):
    """0..n-1 in an order whose every beginning is spread evenly over them (bit reversal)."""
    bits = max(1, (n - 1).bit_length())
    reversed_ = (int(format(i, '0%db' % bits)[::-1], 2) for i in range(1 << bits))
    return [r for r in reversed_ if r < n]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('trace')
    ap.add_argument('start')
    ap.add_argument('target')
    ap.add_argument('ref')
    ap.add_argument('--sample', type=int, default=0, help='try at most N states, spread evenly')
    ap.add_argument('--show', type=int, default=3)
    ap.add_argument('--expect-violations', action='store_true',
                    help='a run under a mutant: pass on the first violation, fail when there is none')
    ap.add_argument('command', nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ['--'] else a.command

    with open(a.trace, encoding='utf-8', errors='surrogateescape') as f:
        ops = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    replay = Replay(a.start, a.target)
    try:
        states = states_of(ops, replay)
    except (Unmodelled, KeyError) as e:
        print('FAIL: the trace cannot be replayed: %s' % e)
        return 1
    # The replay must end where the traced run did, or the trace missed a change.
    missed = differences(replay.state('kept', 'now'), read_tree(a.target))
    if missed:
        print('FAIL: the replayed trace does not give the traced tree: ' + '; '.join(missed[:6]))
        return 1
    chosen = states
    if a.expect_violations:  # tried until the first violation: the likeliest spread first
        chosen = [states[k] for k in spread(len(states))][:a.sample or None]
    elif a.sample and len(states) > a.sample:
        step = len(states) / a.sample
        chosen = [states[int(k * step)] for k in range(a.sample)]
    want = read_tree(a.ref)
    start = read_tree(a.start)
    bad = leftovers = tried = 0
    for i, entries, data, tree in chosen:
        tried += 1
        write_tree(tree, a.target, start)
        run = subprocess.run(command, cwd=a.target, stdin=subprocess.DEVNULL, capture_output=True)
        diff = differences(read_tree(a.target), want)
        if run.returncode == 0 and not diff:
            continue
        bad += 1
        if diff and all(line.startswith('extra ') and '.zelk-' in line for line in diff):
            leftovers += 1
        if bad <= a.show:
            last = '\t'.join(ops[i - 1])[:160] if i > 0 else 'none'
            print('%s: cut after operation %d of %d (%s), entries %s, data %s'
                  % ('FOUND' if a.expect_violations else 'VIOLATION', i, len(ops), last, entries, data))
            said = run.stdout.decode('utf-8', 'replace').strip().splitlines()[-2:]
            print('  exit %d; output ends: %s' % (run.returncode, ' / '.join(said)))
            for line in diff[:6]:
                print('  ' + line)
        if a.expect_violations:
            break
    print('crash states: %d operations, %d distinct states, %d tried, %d violations (%d of them only temporaries left)'
          % (len(ops), len(states), tried, bad, leftovers))
    if a.expect_violations:
        if not bad:
            print('FAIL: no state of the mutant is a violation: the test cannot tell it from a sound commit')
        return 0 if bad else 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
