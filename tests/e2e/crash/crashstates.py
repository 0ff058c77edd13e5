#!/usr/bin/env python3
"""Replays a file-system trace of one zelk run (fstrace.cpp) as the states a power loss can
leave, and checks that the next zelk makes each of them into the uninterrupted result.

For each cut point (after each traced operation) the state on disk is built twice over:
  entries  'synced': a create, rename, unlink, link or mkdir is kept only when its directory
           was synced after it; 'kept': every one of them is kept (as ext4 keeps them in order)
  data     'synced': each file holds what it held at its last fsync; 'partial': bytes appended
           since then are half kept
Identical states are tried once. Each is written to the traced run's own directory, zelk runs
there, and the tree must then equal the reference tree.

  crashstates.py TRACE START TARGET REF -- COMMAND...   [--sample N] [--show N]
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


def load(path):
    if os.path.isdir(path) and not os.path.islink(path):
        n = Node('d')
        for name in sorted(os.listdir(path)):
            n.entries[name] = load(os.path.join(path, name))
        n.synced_entries = dict(n.entries)
        return n
    with open(path, 'rb') as f:
        return Node('f', f.read())


class Replay:
    def __init__(self, start, root):
        self.root_path = root.rstrip('/')
        self.root = load(start)
        self.fds = {}

    def split(self, path):
        rel = os.path.relpath(os.path.normpath(path), self.root_path)
        parts = [p for p in rel.split('/') if p not in ('', '.')]
        if not parts:
            return None, None
        parent = self.root
        for p in parts[:-1]:
            parent = parent.entries[p]
        return parent, parts[-1]

    def apply(self, f):
        k = f[0]
        if k == 'O':
            fd, flags, path = int(f[1]), int(f[2]), f[4]
            parent, name = self.split(path)
            node = self.root if parent is None else parent.entries.get(name)
            if node is None:
                node = parent.entries[name] = Node('f')
            if flags & os.O_TRUNC and node.kind == 'f':
                node.data = bytearray()
            self.fds[fd] = node
        elif k == 'W':
            node, at, data = self.fds[int(f[1])], int(f[2]), bytes.fromhex(f[3])
            if len(node.data) < at:
                node.data.extend(b'\0' * (at - len(node.data)))
            node.data[at:at + len(data)] = data
        elif k == 'T':
            node, size = self.fds[int(f[1])], int(f[2])
            del node.data[size:]
            node.data.extend(b'\0' * (size - len(node.data)))
        elif k == 'S':
            node = self.fds[int(f[1])]
            if node.kind == 'd':
                node.synced_entries = dict(node.entries)
            else:
                node.synced = bytes(node.data)
        elif k == 'C':
            self.fds.pop(int(f[1]), None)
        elif k in 'RL':
            sp, sn = self.split(f[1])
            tp, tn = self.split(f[2])
            node = sp.entries[sn]
            if k == 'R':
                del sp.entries[sn]
            tp.entries[tn] = node
        elif k in 'UD':
            parent, name = self.split(f[1])
            parent.entries.pop(name, None)
        elif k == 'M':
            parent, name = self.split(f[1])
            parent.entries[name] = Node('d')

    def state(self, entries, data):
        """The tree a power loss leaves now: {relative path: bytes or None for a directory}."""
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
            kept = node.synced
            if data == 'partial' and bytes(node.data[:len(kept)]) == kept and len(node.data) > len(kept):
                kept = bytes(node.data[:len(kept) + (len(node.data) - len(kept) + 1) // 2])
            out[rel] = kept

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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('trace')
    ap.add_argument('start')
    ap.add_argument('target')
    ap.add_argument('ref')
    ap.add_argument('--sample', type=int, default=0, help='try at most N states, spread evenly')
    ap.add_argument('--show', type=int, default=3)
    ap.add_argument('command', nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ['--'] else a.command

    with open(a.trace, encoding='utf-8', errors='surrogateescape') as f:
        ops = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    replay = Replay(a.start, a.target)
    states, seen = [], set()
    for i in range(len(ops) + 1):
        if i > 0:
            replay.apply(ops[i - 1])
        for entries in ('synced', 'kept'):
            for data in ('synced', 'partial'):
                tree = replay.state(entries, data)
                key = digest(tree)
                if key not in seen:
                    seen.add(key)
                    states.append((i, entries, data, tree))
    chosen = states
    if a.sample and len(states) > a.sample:
        step = len(states) / a.sample
        chosen = [states[int(k * step)] for k in range(a.sample)]
    want = read_tree(a.ref)
    start = read_tree(a.start)
    bad = leftovers = 0
    for i, entries, data, tree in chosen:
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
            print('VIOLATION: cut after operation %d of %d (%s), entries %s, data %s' % (i, len(ops), last, entries, data))
            said = run.stdout.decode('utf-8', 'replace').strip().splitlines()[-2:]
            print('  exit %d; output ends: %s' % (run.returncode, ' / '.join(said)))
            for line in diff[:6]:
                print('  ' + line)
    print('crash states: %d operations, %d distinct states, %d tried, %d violations (%d of them only temporaries left)'
          % (len(ops), len(states), len(chosen), bad, leftovers))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
