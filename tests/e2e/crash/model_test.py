#!/usr/bin/env python3
"""The power-loss model of crashstates.py on small traces, and the tracer (fstrace.cpp, from
ZELK_FSTRACE) on a program that makes every call a commit may make.

  model_test.py    (python3 -m unittest; the tracer's cases are skipped without ZELK_FSTRACE)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crashstates  # noqa: E402

ROOT = '/r'


def replay(lines, start=None):
    """The replay of a trace written as 'K field field...' lines (space-separated) from a start
    tree {name: bytes}."""
    with tempfile.TemporaryDirectory() as d:
        for name, data in (start or {}).items():
            with open(os.path.join(d, name), 'wb') as f:
                f.write(data)
        r = crashstates.Replay(d, ROOT)
    for line in lines:
        f = line.split(' ')
        if f[0] == 'W':
            f[3] = f[3].encode().hex()  # W fd offset text [d]
        r.apply(f)
    return r


CREATE = 'O 3 %d 0 /r/a' % (os.O_WRONLY | os.O_CREAT)
DIRSYNC = ['O 9 0 1 /r', 'B 90 9', 'S 90']


class ModelTest(unittest.TestCase):
    def test_a_name_shows_the_data_of_the_files_last_sync_however_it_came(self):
        cases = [  # (how the name came, trace, what "b" holds after a power loss)
            ('created', ['U /r/b', 'O 3 %d 0 /r/b' % (os.O_WRONLY | os.O_CREAT), 'W 3 0 new'], b''),
            ('renamed', [CREATE, 'W 3 0 new', 'R /r/a /r/b'], b''),
            ('linked', [CREATE, 'W 3 0 new', 'L /r/a /r/b'], b''),
            ('exchanged', [CREATE, 'W 3 0 new', 'E /r/a /r/b'], b''),
            ('renamed after a sync', [CREATE, 'W 3 0 old', 'B 1 3', 'S 1', 'W 3 0 new', 'R /r/a /r/b'],
             b'old'),
            ('made over an old file', ['O 3 %d 1 /r/b' % (os.O_WRONLY | os.O_TRUNC), 'W 3 0 new'], b'was'),
        ]
        for how, trace, want in cases:
            with self.subTest(how):
                r = replay(trace + DIRSYNC, {'b': b'was'})
                self.assertEqual(r.state('kept', 'synced')['b'], want)
                self.assertEqual(r.state('synced', 'synced')['b'], want)
                self.assertEqual(r.state('kept', 'now')['b'], b'new')

    def test_a_sync_makes_durable_what_was_there_when_it_began(self):
        cases = [  # (trace after the file is made, its synced bytes)
            (['W 3 0 one', 'B 1 3', 'W 3 3 two', 'S 1'], b'one'),
            # two syncs overlapping: the one begun last returns first, the other changes nothing
            (['W 3 0 one', 'B 1 3', 'W 3 3 two', 'B 2 3', 'S 2', 'S 1'], b'onetwo'),
            (['W 3 0 one', 'B 1 3'], b''),  # never returned
            (['W 3 0 one', 'B 1 *', 'S 1'], b'one'),  # every file (syncfs)
            (['W 3 0 one', 'W 3 3 two d'], b'\0\0\0two'),  # only what the durable write wrote
        ]
        for trace, want in cases:
            with self.subTest(trace=trace):
                self.assertEqual(replay([CREATE] + trace).state('kept', 'synced')['a'], want)

    def test_a_sync_of_every_file_takes_the_directories_too(self):
        r = replay(['M /r/d', 'O 3 %d 0 /r/d/a' % (os.O_WRONLY | os.O_CREAT), 'W 3 0 x', 'B 1 *', 'S 1'])
        self.assertEqual(r.state('synced', 'synced'), {'d': None, 'd/a': b'x'})
        self.assertEqual(replay(['M /r/d']).state('synced', 'synced'), {})

    def test_sizes(self):
        cases = [  # (trace on "a", which holds "abcdef" synced; data mode, bytes after a power loss)
            (['T 3 2', 'W 3 2 XY'], 'cut', b'ab'),
            (['T 3 0', 'W 3 0 XYZW'], 'partial', b'XYcd'),  # half the new bytes over the old
            (['W 3 6 ghij'], 'partial', b'abcdefgh'),
            (['X /r/a 3'], 'now', b'abc'),
            (['F 3 0 4 4'], 'now', b'abcdef\0\0'),
            (['F 3 1 4 100'], 'now', b'abcdef'),  # FALLOC_FL_KEEP_SIZE
            (['F 3 3 1 2'], 'now', b'a\0\0def'),  # a punched hole
            (['F 3 0 4 4', 'B 1 3', 'S 1', 'T 3 0'], 'cut', b''),
        ]
        for trace, data, want in cases:
            with self.subTest(trace=trace):
                r = replay(['O 3 %d 1 /r/a' % os.O_RDWR] + trace, {'a': b'abcdef'})
                self.assertEqual(r.state('kept', data)['a'], want)

    def test_what_it_cannot_model_it_refuses(self):
        for line in ['F 3 8 0 1', 'Q /r/a']:  # FALLOC_FL_COLLAPSE_RANGE; an unknown record
            with self.subTest(line), self.assertRaises(crashstates.Unmodelled):
                replay([CREATE, line])


TRACER = os.environ.get('ZELK_FSTRACE', '')

# Makes every call a commit may make, below sys.argv[1]; each sync of "two" while another
# thread writes to it.
CALLS = textwrap.dedent('''
    import ctypes, os, sys, threading
    libc = ctypes.CDLL(None, use_errno=True)
    i64, text = ctypes.c_int64, ctypes.c_char_p
    libc.fallocate.argtypes = [ctypes.c_int, ctypes.c_int, i64, i64]
    libc.sync_file_range.argtypes = [ctypes.c_int, i64, i64, ctypes.c_uint]
    libc.renameat2.argtypes = [ctypes.c_int, text, ctypes.c_int, text, ctypes.c_uint]
    os.chdir(sys.argv[1])
    d = os.open('.', os.O_RDONLY | os.O_DIRECTORY)
    os.mkdir('sub', dir_fd=d)
    a = os.open('a', os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=d)
    os.writev(a, [b'one ', b'two '])
    os.pwritev(a, [b'THREE'], 4)
    os.posix_fallocate(a, 0, 64)
    assert libc.fallocate(a, 3, 2, 4) == 0  # a hole, size kept
    os.ftruncate(a, 40)
    assert libc.sync_file_range(a, 0, 0, 2) == 0
    os.fsync(a)
    b = os.dup(a)
    os.write(b, b'dup')
    os.close(b)
    c = os.open('c', os.O_WRONLY | os.O_CREAT | os.O_DSYNC, 0o644)
    os.write(c, b'durable')
    os.pwritev(c, [b'again'], 2, os.RWF_DSYNC)
    os.pwritev(c, [b'end'], 0, os.RWF_APPEND)
    os.copy_file_range(a, c, 5, 0, 9)
    os.sendfile(c, a, 2, 3)
    os.close(c)
    os.close(a)
    os.truncate('a', 30)
    os.link('a', 'sub/l')
    os.rename('a', 'b', src_dir_fd=d, dst_dir_fd=d)
    two = os.open('two', os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    def sync():
        for _ in range(50):
            os.fdatasync(two)
    threads = [threading.Thread(target=sync) for _ in range(4)]
    for t in threads:
        t.start()
    for k in range(200):
        os.write(two, b'%d,' % k)
    for t in threads:
        t.join()
    assert libc.renameat2(d, b'b', d, b'two', 2) == 0  # RENAME_EXCHANGE
    os.unlink('sub/l', dir_fd=d)
    open('gone', 'w').close()
    assert libc.remove(b'./sub/../gone') == 0
    os.mkdir('sub2')
    os.rmdir('sub2', dir_fd=d)
    assert libc.syncfs(d) == 0
    os.fsync(d)
''')


def traced(root, program, mutant=''):
    """The trace of a python program run under the tracer in root, as lists of fields."""
    trace = os.path.join(root, '..', 'trace')
    env = dict(os.environ, ZELK_TRACE=trace, ZELK_TRACE_ROOT=root, ZELK_TRACE_MUTANT=mutant,
               LD_PRELOAD=TRACER)
    subprocess.run([sys.executable, '-c', program, root], env=env, check=True, stderr=subprocess.PIPE)
    with open(trace) as f:
        ops = [line.rstrip('\n').split('\t') for line in f]
    os.remove(trace)
    return ops


@unittest.skipUnless(TRACER, 'no tracer (ZELK_FSTRACE)')
class TracerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, 'root')
        self.start = os.path.join(self.tmp.name, 'start')
        os.mkdir(self.root)
        os.mkdir(self.start)

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_call_is_traced_and_replays_to_the_tree_it_made(self):
        ops = traced(self.root, CALLS)
        r = crashstates.Replay(self.start, self.root)
        begun = set()
        for f in ops:
            if f[0] == 'S':
                self.assertIn(f[1], begun, 'a sync returned that never began')
            begun.add(f[1])
            r.apply(f)
        got = crashstates.read_tree(self.root)
        self.assertEqual(crashstates.differences(r.state('kept', 'now'), got), [])
        self.assertEqual({f[0] for f in ops}, set('OWTXFBSCRELUMD'))
        self.assertEqual(sum(f[0] == 'W' and f[4:] == ['d'] for f in ops), 3)  # through O_DSYNC, RWF_DSYNC
        # 1 + 200 syncs of files and one of the tree's directory; none for sync_file_range
        self.assertEqual(sum(f[0] == 'B' for f in ops), 1 + 200 + 1 + 1)
        self.assertEqual(sum(f[0] == 'S' for f in ops), 1 + 200 + 1 + 1)

    def test_a_mutant_leaves_out_its_class_of_syncs(self):
        commit = textwrap.dedent('''
            import os, sys
            os.chdir(sys.argv[1])
            os.mkdir('db')
            def synced(path, data=None):
                fd = os.open(path, os.O_RDWR | os.O_CREAT if data is not None else os.O_RDONLY, 0o644)
                if data:
                    os.write(fd, data)
                os.fsync(fd)
                os.close(fd)
            synced('early', b'x')  # before the journal is written
            synced('db/ZELK.JNL', b'')  # not yet the commit: nothing written
            synced('db/ZELK.JNL', b'records')  # the commit point
            synced('db')
            synced('late', b'y')
            os.unlink('db/ZELK.JNL')
            synced('.')  # after the journal is gone
        ''')
        everything = ['early', 'db/ZELK.JNL', 'db/ZELK.JNL', 'db', 'late', '.']
        cases = [
            ('', everything),
            ('journal', ['early', 'late', '.']),
            ('before-commit', ['db/ZELK.JNL', 'db/ZELK.JNL', 'db', 'late']),
            ('after-commit', ['early', 'db/ZELK.JNL', 'db/ZELK.JNL', 'db', '.']),
        ]
        for mutant, want in cases:
            with self.subTest(mutant or 'none'):
                ops = traced(self.root, commit, mutant)
                names, synced = {}, []
                for f in ops:
                    if f[0] == 'O':
                        names[f[1]] = os.path.relpath(f[4], self.root)
                    elif f[0] == 'B':
                        synced.append(names[f[2]])
                self.assertEqual(synced, want)
                shutil.rmtree(self.root)
                os.mkdir(self.root)

    def test_a_misspelt_mutant_is_refused(self):
        with self.assertRaises(subprocess.CalledProcessError):
            traced(self.root, 'import os; os.fsync(os.open(".", os.O_RDONLY))', 'journals')


if __name__ == '__main__':
    unittest.main()
