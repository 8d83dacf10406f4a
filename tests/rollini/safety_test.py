"""The record under concurrent edits and odd files: the real rollini and
rollsetup racing each other, on FIFOs, devices, directories, read-only files
and folders, hard links, killed while saving, and fed huge texts.

    safety_test.py [ROLLINI [ROLLSETUP]]
"""
import os
import random
import re
import select
import shutil
import signal
import stat
import subprocess
import time
import unittest

from rolltest import run
from rolltest import record
from rolltest.editor import BANNER

ROLLINI, ROLLSETUP = map(os.path.abspath, run.take_args("ROLLINI", "ROLLSETUP"))
SEED = 20261221
NOBODY = 65534
FIRST_PROMPT = b"LPT Port [1] : "
BUSY = re.compile(rb"roll\.ini is being edited by (process (\d+) \((rollini|rollsetup)\)"
                  rb"|another process)\n\Z")


def settings(punchtime=15000, baseline=240, count=2):
    """A record of these settings and the usual others, its holes 0."""
    return record.record(baseline=baseline, carriagelimit=9500, carriagesteptime=2000,
                         rollersteps=40, rollersteptime=3000, incrementtime=120000,
                         punchtime=punchtime, count=count)


class Scratch(unittest.TestCase):
    """A scratch directory holding roll.ini, and copies of the programs that
    any user may run (the build tree may be in a folder only root enters)."""

    def setUp(self):
        bin = run.scratch_dir(self)
        self.programs = {}
        for p in (ROLLINI, ROLLSETUP):
            copy = os.path.join(bin, os.path.basename(p))
            shutil.copy(p, copy)
            self.programs[os.path.basename(p)] = copy
        self.dir = run.scratch_dir(self)
        for d in (bin, self.dir):
            os.chmod(d, 0o755)
        self.path = os.path.join(self.dir, "roll.ini")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.wait()
            for f in (p.stdin, p.stdout, p.stderr):
                if f:
                    f.close()
        os.chmod(self.dir, 0o755)

    def argv(self, program, args, unprivileged):
        argv = [self.programs[program], *args]
        if unprivileged and os.geteuid() == 0:
            # As root every file is writable: the permission cases are run
            # as nobody, on files that nobody owns.
            argv = [shutil.which("setpriv"), "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                    "--clear-groups", *argv]
        return argv

    def run_program(self, program, *args, stdin=b"", unprivileged=False, timeout=10):
        return subprocess.run(self.argv(program, args, unprivileged), input=stdin,
                              capture_output=True, cwd=self.dir, timeout=timeout)

    def rollini(self, *args, **kw):
        return self.run_program("rollini", *args, **kw)

    def rollsetup(self, stdin, **kw):
        return self.run_program("rollsetup", stdin=stdin, **kw)

    def start(self, program, *args, unprivileged=False):
        p = subprocess.Popen(self.argv(program, args, unprivileged), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir)
        self.procs.append(p)
        return p

    def reap(self, proc):
        """Waits for proc; returns its status and stderr."""
        status = proc.wait(timeout=10)
        err = proc.stderr.read()
        for f in (proc.stdout, proc.stderr):
            f.close()
        self.procs.remove(proc)
        return status, err

    def wait_for(self, proc, text, timeout=10):
        """Reads proc's stdout until it ends with text (a prompt)."""
        seen = b""
        end = time.monotonic() + timeout
        while not seen.endswith(text):
            left = end - time.monotonic()
            self.assertGreater(left, 0, "waited for %r, saw %r" % (text, seen))
            ready, _, _ = select.select([proc.stdout], [], [], left)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                self.assertTrue(chunk, "ended early; saw %r" % seen)
                seen += chunk
        return seen

    def write(self, data, path=None):
        with open(path or self.path, "wb") as f:
            f.write(data)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def give_to_nobody(self):
        if os.geteuid() == 0:
            for p in [self.dir] + [os.path.join(self.dir, n) for n in os.listdir(self.dir)]:
                os.lchown(p, NOBODY, NOBODY)


class Concurrency(Scratch):
    def test_pairs_of_imports_keep_or_refuse_every_change(self):
        refused = 0
        for i in range(100):
            self.write(settings())
            texts = [b"punchtime = %d\n" % (1000 + i), b"baseline = %d\n" % (2000 + i)]
            procs = [self.start("rollini", "import", "-") for _ in texts]
            for p, t in zip(procs, texts):
                p.stdin.write(t)
            for p in procs:
                p.stdin.close()
            results = [self.reap(p) for p in procs]
            rec = self.read()
            kept = [record.field(rec, "punchtime") == 1000 + i,
                    record.field(rec, "baseline") == 2000 + i]
            for n, (status, err) in enumerate(results):
                if status == 0:
                    self.assertEqual(err, b"")
                    self.assertTrue(kept[n], "pair %d: change %d saved, then lost" % (i, n))
                else:
                    self.assertEqual(status, 1, err)
                    m = BUSY.match(err)
                    self.assertTrue(m, err)
                    if m.group(2):
                        self.assertEqual(int(m.group(2)), procs[1 - n].pid)
                    self.assertFalse(kept[n])
                    refused += 1
            self.assertLess(sum(s for s, _ in results), 2, "both refused: nobody held it")
            self.assertEqual(self.names(), ["roll.ini"], "pair %d" % i)
        print("%d of 200 imports refused while the other held the lock" % refused)

    def test_editor_at_a_prompt_holds_off_imports_and_a_second_editor(self):
        self.write(settings())
        editor = self.start("rollsetup")
        self.wait_for(editor, FIRST_PROMPT)
        want = b"roll.ini is being edited by process %d (rollsetup)\n" % editor.pid
        for args in (["import", "-"], ["new"]):
            r = self.rollini(*args, stdin=b"punchtime = 12000\n")
            self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", want), args)
        r = self.rollsetup(b"\n" * 30)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, BANNER + want, b""))
        self.assertEqual(self.read(), settings())

        # The editor goes on and saves what its operator typed.
        out, err = editor.communicate(b"\n" * 8 + b"777\n" + b"\n" * 5, timeout=10)
        self.assertEqual((editor.returncode, err), (0, b""), out)
        self.assertEqual(self.read(), settings(punchtime=777))
        self.assertEqual(self.names(), ["roll.ini"])
        r = self.rollini("import", "-", stdin=b"punchtime = 12000\n")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(), settings(punchtime=12000))

    def test_editor_saves_nothing_over_a_file_changed_meanwhile(self):
        # A program that takes no lock (here: this test) replaces roll.ini
        # while the editor waits at a prompt.
        self.write(settings())
        editor = self.start("rollsetup")
        self.wait_for(editor, FIRST_PROMPT)
        self.write(settings(punchtime=12000), self.path + ".new")
        os.rename(self.path + ".new", self.path)
        out, err = editor.communicate(b"\n" * 8 + b"777\n" + b"\n" * 5, timeout=10)
        self.assertEqual(editor.returncode, 1)
        self.assertTrue(out.endswith(b"Punch Time (us) [15000] : Number of Notes [2] : "
                                     b"Hole #1 MIDI note [0]:   Distance from edge (steps)"
                                     b" [0] : Hole #2 MIDI note [0]:   Distance from edge "
                                     b"(steps) [0] : " + record.cannot_update(
                                         b"roll.ini was changed by another program after "
                                         b"it was loaded")),
                        out[-300:])
        self.assertEqual(self.read(), settings(punchtime=12000))
        self.assertEqual(self.names(), ["roll.ini"])

    def test_lock_left_by_a_killed_editor_blocks_nobody(self):
        # Killed at a prompt, the editor leaves its lock file; the next run,
        # even another user's, takes it over.
        self.write(settings())
        editor = self.start("rollsetup")
        self.wait_for(editor, FIRST_PROMPT)
        editor.kill()
        editor.wait()
        self.assertEqual(self.names(), [".roll.ini.lock", "roll.ini"])
        self.give_to_nobody()
        if os.geteuid() == 0:
            os.lchown(os.path.join(self.dir, ".roll.ini.lock"), 0, 0)
        r = self.rollini("import", "-", stdin=b"punchtime = 12000\n", unprivileged=True)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(), settings(punchtime=12000))
        self.assertEqual(self.names(), ["roll.ini"])

    def import_started(self, text):
        p = self.start("rollini", "import", "-")
        p.stdin.write(text)
        p.stdin.close()
        return p

    def test_sigterm_during_saves_leaves_old_or_new_record_and_no_temporary(self):
        rnd = random.Random(SEED)
        self.write(settings())
        # How long a run takes here and now, started as the runs below are;
        # the signals are spread over that time.
        times = []
        for i in range(5):
            start = time.monotonic()
            self.reap(self.import_started(b"punchtime = %d\n" % (100 + i)))
            times.append(time.monotonic() - start)
        run = sorted(times)[2]
        counts = {}
        old = self.read()
        # 200 runs, and more (at most 600) until one was stopped while saving.
        for i in range(600):
            if i >= 200 and 128 + signal.SIGTERM in counts:
                break
            text = b"punchtime = %d\n" % (1000 + i)
            p = self.import_started(text)
            time.sleep(rnd.uniform(0, run))
            p.send_signal(signal.SIGTERM)
            status, err = self.reap(p)
            new = self.read()
            self.assertIn(new, (old, settings(punchtime=1000 + i)), "run %d" % i)
            if status == 0:
                self.assertEqual((err, new), (b"", settings(punchtime=1000 + i)))
            elif status == 128 + signal.SIGTERM:
                self.assertEqual((err, new), (b"", old), "stopped save keeps the old")
            else:
                self.assertEqual(status, -signal.SIGTERM)
            extra = [n for n in self.names() if n not in ("roll.ini", ".roll.ini.lock")]
            self.assertEqual(extra, [], "run %d, status %d" % (i, status))
            counts[status] = counts.get(status, 0) + 1
            old = new
        print("statuses of imports sent SIGTERM:", counts)
        self.assertIn(128 + signal.SIGTERM, counts, "no SIGTERM came during a save")


class OddFiles(Scratch):
    def make_odd(self, kind):
        if kind == "fifo":
            os.mkfifo(self.path)
        elif kind == "directory":
            os.mkdir(self.path)
        elif os.geteuid() == 0:
            os.mknod(self.path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null
        else:
            os.symlink("/dev/null", self.path)

    def test_fifo_device_and_directory_are_refused_at_once(self):
        for kind in ("fifo", "device", "directory"):
            with self.subTest(kind=kind):
                self.make_odd(kind)
                r = self.rollsetup(b"\n" * 30, timeout=5)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, BANNER + record.load_message(None), b""))
                for args in (["show"], ["export"], ["import", "-"]):
                    r = self.rollini(*args, stdin=b"port = 2\n", timeout=5)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (1, b"", record.load_message(None)), args)
                self.assertEqual(self.names(), ["roll.ini"])
                if kind == "directory":
                    os.rmdir(self.path)
                else:
                    os.remove(self.path)

    def test_saves_that_cannot_work_are_refused_before_the_first_prompt(self):
        why = {
            "mode 444": b"roll.ini is not writable: Permission denied",
            "read-only folder": b"No new file can be created beside roll.ini: "
                                b"Permission denied",
            "hard link": b"roll.ini has 2 hard links; saving replaces it, which would "
                         b"leave the others with the old record",
            # Writable by all, but in a shared folder with the sticky bit only
            # its owner may replace it.
            "another's file in a sticky folder": b"roll.ini cannot be replaced: it is "
                                                 b"another user's file in a folder with "
                                                 b"the sticky bit",
        }
        for case, reason in why.items():
            with self.subTest(case=case):
                sticky = case.endswith("sticky folder")
                if sticky and os.geteuid() != 0:
                    continue  # another user's file needs root to make
                os.chmod(self.dir, 0o755)
                for n in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, n))
                self.write(settings())
                if case == "hard link":
                    os.link(self.path, os.path.join(self.dir, "other.ini"))
                if sticky:
                    os.chown(self.dir, 0, 0)  # nobody's after the cases before
                    os.chmod(self.path, 0o666)
                    os.chmod(self.dir, 0o1777)
                else:
                    self.give_to_nobody()
                if case == "mode 444":
                    os.chmod(self.path, 0o444)
                if case == "read-only folder":
                    os.chmod(self.dir, 0o555)
                before = {n: os.lstat(os.path.join(self.dir, n)) for n in self.names()}
                r = self.rollsetup(b"\n" * 30, unprivileged=True)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, BANNER + record.cannot_update(reason), b""))
                r = self.rollini("import", "-", stdin=b"punchtime = 1\n", unprivileged=True)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", record.cannot_update(reason)))
                self.assertEqual(self.read(), settings())
                after = {n: os.lstat(os.path.join(self.dir, n)) for n in self.names()}
                self.assertEqual(
                    {n: (s.st_ino, s.st_mode, s.st_nlink) for n, s in after.items()},
                    {n: (s.st_ino, s.st_mode, s.st_nlink) for n, s in before.items()})

    def test_huge_texts_are_refused_with_a_short_message(self):
        limit = 1 << 20
        cases = [
            (b"baseline = " + b"9" * 10_000_000 + b"\n",
             b"stdin:1: the text is longer than 1048576 bytes\n"),
            (b"# comment\n" * (limit // 10 + 1000),
             b"stdin:%d: the text is longer than 1048576 bytes\n" % (limit // 10 + 1)),
            (b"baseline = " + b"9" * 100_000 + b"\n",
             b"stdin:1: baseline 99999999999999999999... does not fit the record, which "
             b"holds -2147483648 to 2147483647\n"),
            (b"port = 1\n" + b"k" * 5000 + b" = 1\n",
             b'stdin:2: unknown key "kkkkkkkkkkkkkkkkkkkk..."\n'),
        ]
        self.write(settings())
        for text, message in cases:
            with self.subTest(message=message):
                r = self.rollini("import", "-", stdin=text)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", message + b"roll.ini not updated\n"))
                self.assertEqual(self.read(), settings())
        r = self.rollini("import", "/dev/zero")
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"/dev/zero:1: the text is longer than 1048576 bytes\n"
                             b"roll.ini not updated\n"))
        self.assertEqual(self.names(), ["roll.ini"])


if __name__ == "__main__":
    unittest.main()
