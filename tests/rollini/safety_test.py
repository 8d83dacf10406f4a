"""The record under concurrent edits and odd files: the real rollini and
rollsetup racing each other, on FIFOs, devices, directories, read-only files
and folders, hard links, another user's record saved by root, lock names
taken beforehand, a full disk, stopped by signals at each point of a save or
killed, and fed huge texts.

    safety_test.py [ROLLINI [ROLLSETUP [HELDFSYNC [GONELOCK [FAULTS]]]]]

HELDFSYNC is the preloaded library that holds each fsync() until the test
lets it go (heldfsync.cc); GONELOCK the one whose lstat() finds the lock
file as another run removes it (gonelock.cc); FAULTS the one that gives the
programs fixed random bytes, no O_TMPFILE or a slow lstat() (faults.cc).
"""
import errno
import os
import random
import re
import resource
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

ROLLINI, ROLLSETUP, HELDFSYNC, GONELOCK, FAULTS = map(
    os.path.abspath,
    run.take_args("ROLLINI", "ROLLSETUP", "HELDFSYNC", "GONELOCK", "FAULTS"))
SEED = 20261221
NOBODY = 65534
FIRST_PROMPT = b"LPT Port [1] : "
BUSY = re.compile(rb"rollini: roll\.ini is being edited by (process (\d+) \((rollini|rollsetup)\)"
                  rb"|another process)\n\Z")
# What the programs name their new files beside roll.ini.
TEMPORARY = re.compile(r"roll\.ini\.[A-Za-z0-9]{6}\Z")
# The editor's answers for settings(): punch time 777, every other value kept.
ANSWERS = b"\n" * 8 + b"777\n" + b"\n" * 5
LAST_PROMPTS = (b"Punch Time (us) [15000] : Number of Notes [2] : Hole #1 MIDI note [0]:   "
                b"Distance from edge (steps) [0] : Hole #2 MIDI note [0]:   Distance from "
                b"edge (steps) [0] : ")


def settings(punchtime=15000, baseline=240, count=2):
    """A record of these settings and the usual others, its holes 0."""
    return record.record(baseline=baseline, carriagelimit=9500, carriagesteptime=2000,
                         rollersteps=40, rollersteptime=3000, incrementtime=120000,
                         punchtime=punchtime, count=count)


# A song of two note-ons (C4, D4) a beat apart, and a record of the usual
# settings that plans it: C4 on hole 1, D4 on hole 2.
TRACK = b"\x00\x90\x3c\x40\x60\x3e\x40\x00\xff\x2f\x00"
SONG = b"MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0" + bytes([len(TRACK)]) + TRACK
PLANNED = record.record(settings(), count=2, notes={1: 60, 2: 62}, distances={1: 300, 2: 600})


class Scratch(unittest.TestCase):
    """A scratch directory holding roll.ini, and copies of the programs that
    any user may run (the build tree may be in a folder only root enters)."""

    def setUp(self):
        bin = run.scratch_dir(self)
        self.programs = {}
        for p in (ROLLINI, ROLLSETUP, HELDFSYNC, GONELOCK, FAULTS):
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

    def start(self, program, *args, unprivileged=False, **popen):
        p = subprocess.Popen(self.argv(program, args, unprivileged), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                             **popen)
        self.procs.append(p)
        return p

    def reap(self, proc):
        """Waits for proc; returns its status and stderr."""
        status = proc.wait(timeout=10)
        err = proc.stderr.read()
        try:
            proc.stdin.close()
        except BrokenPipeError:
            pass  # answers it did not read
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

    def write_planned(self):
        """roll.ini that plans song.mid, and song.mid (PLANNED, SONG)."""
        self.write(PLANNED)
        self.write(SONG, os.path.join(self.dir, "song.mid"))

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def read_file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def give_to_nobody(self):
        if os.geteuid() == 0:
            for p in [self.dir] + [os.path.join(self.dir, n) for n in os.listdir(self.dir)]:
                os.lchown(p, NOBODY, NOBODY)

    def empty(self):
        """Removes everything in the scratch directory."""
        os.chmod(self.dir, 0o755)
        for n in os.listdir(self.dir):
            p = os.path.join(self.dir, n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)

    def faulty(self, env, **faults):
        """env with FAULTS preloaded too, and its variables set (see
        faults.cc): ROLLTEST_RANDOM="0", ROLLTEST_NO_TMPFILE="1" ..."""
        env = dict(env)
        library = self.programs[os.path.basename(FAULTS)]
        env["LD_PRELOAD"] = ":".join(p for p in (env.get("LD_PRELOAD"), library) if p)
        env["ASAN_OPTIONS"] = ":".join(
            o for o in (env.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        env.update(faults)
        return env

    def start_held(self, program, *args, faults=None, lock=False):
        """Starts program with every fsync() held (see HeldSyncs), and no
        core dump on SIGQUIT; with lock, the open() that makes the lock file
        held too; with faults, FAULTS preloaded too with these variables.
        Returns the process and its HeldSyncs."""
        syncs = HeldSyncs(self, self.programs[os.path.basename(HELDFSYNC)])
        self.addCleanup(syncs.close)
        env = self.faulty(syncs.env, **faults) if faults is not None else syncs.env
        if lock:
            env = dict(env, ROLLTEST_HOLD_LOCK="1")
        p = self.start(program, *args, env=env, pass_fds=syncs.childfds,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        syncs.started()
        return p, syncs


class HeldSyncs:
    """The fsync() calls of a program run with HELDFSYNC preloaded: each one is
    told (the path it syncs) and then waits until released."""

    def __init__(self, case, library):
        self.case = case
        self.note, notew = os.pipe()
        gor, self.go = os.pipe()
        self.childfds = (notew, gor)
        self.env = dict(os.environ, LD_PRELOAD=library, ROLLTEST_FSYNC_NOTE=str(notew),
                        ROLLTEST_FSYNC_GO=str(gor))
        # Under AddressSanitizer a preloaded library comes before its runtime.
        self.env["ASAN_OPTIONS"] = ":".join(
            o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        self.seen = b""
        self.closed = False

    def started(self):
        for fd in self.childfds:
            os.close(fd)

    def next(self, timeout=10, call="fsync"):
        """The path of the next fsync() (or, with call "open", of the open()
        that makes a lock file: held with ROLLTEST_HOLD_LOCK), which now
        waits; None when the program ended first."""
        while b"\n" not in self.seen:
            ready, _, _ = select.select([self.note], [], [], timeout)
            self.case.assertTrue(ready, "no fsync() within %d s" % timeout)
            chunk = os.read(self.note, 4096)
            if not chunk:
                return None
            self.seen += chunk
        line, self.seen = self.seen.split(b"\n", 1)
        word = call.encode() + b" "
        self.case.assertTrue(line.startswith(word), line)
        return os.fsdecode(line[len(word):])

    def release(self, fail=False):
        """Lets the held fsync() go on; with fail, it fails with EIO."""
        os.write(self.go, b"f" if fail else b"g")

    def close(self):
        if not self.closed:
            os.close(self.note)
            os.close(self.go)
            self.closed = True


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

    def test_many_imports_at_once_are_saved_or_busy(self):
        # 25 rounds of 20 imports started at once, each one's look at the
        # lock file made slow (FAULTS' ROLLTEST_SLOW_LSTAT: it keeps looking
        # and gives the look that found the file with no link left), so that
        # some look at the holder's lock file while the holder removes it: a
        # file gone meanwhile, to be tried again, not a hard link. Each
        # import saves or is refused as busy, naming its holder or none;
        # nothing else is said and nothing is left.
        self.write(settings())
        env = self.faulty(os.environ, ROLLTEST_SLOW_LSTAT="5000")
        saved = 0
        for i in range(25):
            procs = [self.start("rollini", "import", "-", env=env) for _ in range(20)]
            for n, p in enumerate(procs):
                p.stdin.write(b"punchtime = %d\n" % (1000 + 20 * i + n))
                p.stdin.close()
            for p in list(procs):
                status, err = self.reap(p)
                if status == 0:
                    self.assertEqual(err, b"")
                    saved += 1
                else:
                    self.assertEqual(status, 1, err)
                    self.assertRegex(err, BUSY)
            self.assertIn(record.field(self.read(), "punchtime") - 1000 - 20 * i, range(20))
            self.assertEqual(self.names(), ["roll.ini"])
        print("%d of 500 imports saved, the others busy" % saved)

    def test_refusals_after_a_left_lock_name_the_live_holder_or_none(self):
        # A lock file left by a process that is gone, then 10 imports at
        # once, 10 times, the lock file's lookup made slow as above: while
        # one takes the left lock over, the others find it held. They name
        # the import that holds the lock, or no one; never the one gone.
        self.write(settings())
        env = self.faulty(os.environ, ROLLTEST_SLOW_LSTAT="2000")
        gone = subprocess.Popen(["true"])
        gone.wait()
        named = 0
        for i in range(10):
            self.write(b"%d rollsetup\n" % gone.pid, os.path.join(self.dir, ".roll.ini.lock"))
            procs = [self.start("rollini", "import", "-", env=env) for _ in range(10)]
            pids = {p.pid for p in procs}
            for p in procs:
                p.stdin.write(b"punchtime = 12000\n")
                p.stdin.close()
            for p in list(procs):
                status, err = self.reap(p)
                if status != 0:
                    self.assertEqual(status, 1, err)
                    m = BUSY.match(err)
                    self.assertTrue(m, err)
                    if m.group(2):
                        self.assertIn(int(m.group(2)), pids, err)
                        named += 1
            self.assertEqual(self.names(), ["roll.ini"])
        print("%d refusals named the holder" % named)

    def test_lock_file_removed_as_it_is_looked_at_is_tried_again(self):
        # A run that lets the lock go removes its file; another that finds the
        # name just then sees a file with no link left (as lstat() racing the
        # unlink() can): gone, so the lock is taken anew, not refused as a
        # hard link of 0 links.
        env = dict(os.environ, LD_PRELOAD=self.programs[os.path.basename(GONELOCK)],
                   ROLLTEST_GONE=".roll.ini.lock")
        env["ASAN_OPTIONS"] = ":".join(
            o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        for argv, answers in ((["rollsetup"], ANSWERS),
                              (["rollini", "import", "-"], b"punchtime = 777\n")):
            with self.subTest(argv[0]):
                self.write(settings())
                self.write(b"999999 rollini\n", os.path.join(self.dir, ".roll.ini.lock"))
                p = self.start(*argv, env=env)
                p.stdin.write(answers)
                p.stdin.close()
                status, err = self.reap(p)
                self.assertEqual((status, err), (0, b""))
                self.assertEqual(self.read(), settings(punchtime=777))
                self.assertEqual(self.names(), ["roll.ini"])

    def test_editor_at_a_prompt_holds_off_imports_and_a_second_editor(self):
        self.write(settings())
        editor = self.start("rollsetup")
        self.wait_for(editor, FIRST_PROMPT)
        want = b"roll.ini is being edited by process %d (rollsetup)\n" % editor.pid
        said = b"rollini: " + want
        for args in (["import", "-"], ["new"]):
            r = self.rollini(*args, stdin=b"punchtime = 12000\n")
            self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", said), args)
        r = self.rollsetup(b"\n" * 30)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, BANNER + want, b""))
        if os.geteuid() == 0:
            # Another user's run finds root's lock held, and says by whom.
            r = self.rollini("import", "-", stdin=b"punchtime = 12000\n", unprivileged=True)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", said))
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
        # What a program that takes no lock (here: this test) may do to
        # roll.ini while the editor waits at a prompt: the record it leaves.
        def replace():
            self.write(settings(punchtime=12000), self.path + ".new")
            os.rename(self.path + ".new", self.path)
            return settings(punchtime=12000)

        def second_name():
            # A save would split the two names: the other would keep the old record.
            os.link(self.path, os.path.join(self.dir, "other.ini"))
            return settings()

        def same_mode_again():
            # Only the change time tells.
            os.chmod(self.path, stat.S_IMODE(os.stat(self.path).st_mode))
            return settings()

        for change in (replace, second_name, same_mode_again):
            with self.subTest(change=change.__name__):
                self.empty()
                self.write(settings())
                editor = self.start("rollsetup")
                self.wait_for(editor, FIRST_PROMPT)
                theirs = change()
                names = [n for n in self.names() if n != ".roll.ini.lock"]
                out, err = editor.communicate(ANSWERS, timeout=10)
                self.assertEqual((editor.returncode, err), (1, b""))
                self.assertTrue(out.endswith(LAST_PROMPTS + record.cannot_update(
                    b"roll.ini was changed by another program after it was loaded")),
                    out[-300:])
                self.assertEqual(self.read(), theirs)
                self.assertEqual(self.names(), names)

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
        # The save is a short part of a run's end: after every run the
        # signals close in on it, a delay that came before the run ended (the
        # run killed) raising the earliest and one after it (saved) lowering
        # the latest, anew over the whole run when the two meet (a loaded
        # machine moves it from run to run).
        early, late = 0.0, run
        for i in range(600):
            if i >= 200 and 128 + signal.SIGTERM in counts:
                break
            if late - early < run / 1000:
                early, late = 0.0, run * 1.5
            text = b"punchtime = %d\n" % (1000 + i)
            p = self.import_started(text)
            delay = rnd.uniform(early, late)
            time.sleep(delay)
            p.send_signal(signal.SIGTERM)
            status, err = self.reap(p)
            new = self.read()
            self.assertIn(new, (old, settings(punchtime=1000 + i)), "run %d" % i)
            # Saved, or stopped with the old record kept: ended by the
            # signal before the save began or within it.
            if status == 0:
                self.assertEqual((err, new), (b"", settings(punchtime=1000 + i)))
            elif status == 128 + signal.SIGTERM:
                self.assertEqual((err, new), (b"", old), "stopped save keeps the old")
            else:
                self.assertEqual((status, new), (-signal.SIGTERM, old))
            self.assertEqual(self.names(), ["roll.ini"], "run %d, status %d" % (i, status))
            counts[status] = counts.get(status, 0) + 1
            if status == 0:
                late = delay
            elif status == -signal.SIGTERM:
                early = delay
            old = new
        print("statuses of imports sent SIGTERM:", counts)
        self.assertIn(128 + signal.SIGTERM, counts, "no SIGTERM came during a save")


class SizesUnderTheLock(Scratch):
    def test_lengths_are_converted_with_the_sizes_the_lock_holds(self):
        # import, set and new held just before they take the lock (the open
        # that makes it); a calibrate runs meanwhile, from a carriage step of
        # 0.05 mm to 0.025 mm. Held, they hold nothing yet; once they have
        # the lock, the sizes are those calibrate saved: 6 mm are 240 steps.
        cases = [
            (["import", "-"], b"baseline = 6mm\n", {"baseline": 240}),
            (["set", "baseline=6mm"], b"", {"baseline": 240}),
            (["new", "--notes", "C4,D4", "--distances", "6mm,2mm"], b"",
             {("distance", 1): 240, ("distance", 2): 320, "carriagelimit": 400}),
        ]
        for args, text, want in cases:
            with self.subTest(command=args[0]):
                self.empty()
                if args[0] != "new":
                    self.write(settings())
                self.write(b"carriagemm = 0.05\n", os.path.join(self.dir, "roll.mm"))
                p, syncs = self.start_held("rollini", *args, lock=True)
                p.stdin.write(text)
                p.stdin.close()
                self.assertEqual(os.path.basename(syncs.next(call="open")), ".roll.ini.lock")
                r = self.rollini("calibrate", "--carriage", "100,2.5")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                syncs.release()
                while syncs.next() is not None:
                    syncs.release()
                status, err = self.reap(p)
                self.assertEqual((status, err), (0, b""))
                rec = self.read()
                for key, value in want.items():
                    name, hole = key if isinstance(key, tuple) else (key, None)
                    self.assertEqual(record.field(rec, name, hole), value, key)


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
        # As a record, and as a song for fit (beside a good record); a FIFO
        # that was opened would wait for a writer for ever.
        self.write(settings(), os.path.join(self.dir, "good.ini"))
        song = {"fifo": b"a FIFO, not a regular file", "device": b"a character device, "
                b"not a regular file", "directory": b"Is a directory"}
        for kind in ("fifo", "device", "directory"):
            with self.subTest(kind=kind):
                self.make_odd(kind)
                r = self.rollsetup(b"\n" * 30, timeout=5)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, BANNER + record.load_message(None), b""))
                why = b"Is a directory" if kind == "directory" else b"not a regular file"
                for args in (["show"], ["export"], ["import", "-"]):
                    r = self.rollini(*args, stdin=b"port = 2\n", timeout=5)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (1, b"", record.rollini_says(record.load_message(None),
                                                                  why)), args)
                r = self.rollini("fit", "roll.ini", "good.ini", timeout=5)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", b"rollini: Cannot read roll.ini: %s\n" % song[kind]))
                self.assertEqual(self.names(), ["good.ini", "roll.ini"])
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
                                 (1, b"", record.rollini_says(record.cannot_update(reason))))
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
                                 (1, b"", b"rollini: " + message +
                                  b"rollini: roll.ini not updated\n"))
                self.assertEqual(self.read(), settings())
        r = self.rollini("import", "/dev/zero")
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"rollini: /dev/zero:1: the text is longer than 1048576 bytes\n"
                             b"rollini: roll.ini not updated\n"))
        self.assertEqual(self.names(), ["roll.ini"])


class Owners(Scratch):
    def test_root_saving_over_another_users_record_keeps_its_owner_group_and_mode(self):
        # Saving writes a new file and renames it over the record: root's
        # new file is root's and 0600 until given the old one's owner, group
        # (not the owner's own) and mode.
        if os.geteuid() != 0:
            self.skipTest("only root can give a record to another user")
        cases = [(NOBODY, 100, 0o640), (NOBODY, NOBODY, 0o604), (1000, 0, 0o664)]
        for uid, gid, mode in cases:
            for program in ("rollsetup", "rollini import"):
                with self.subTest(owner=(uid, gid, oct(mode)), program=program):
                    self.write(settings())
                    os.chown(self.path, uid, gid)
                    os.chmod(self.path, mode)
                    if program == "rollsetup":
                        r = self.rollsetup(ANSWERS)
                    else:
                        r = self.rollini("import", "-", stdin=b"punchtime = 777\n")
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(self.read(), settings(punchtime=777))
                    st = os.stat(self.path)
                    self.assertEqual((st.st_uid, st.st_gid, oct(stat.S_IMODE(st.st_mode))),
                                     (uid, gid, oct(mode)))
                    self.assertEqual(self.names(), ["roll.ini"])

    def test_root_follows_no_link_of_another_users(self):
        # Root works in nobody's folder, whose names lead to root's own
        # files, out of nobody's reach: a symbolic link of nobody's, or one
        # of root's in nobody's folder (nobody may swap it). Root writes
        # through none (the record, the sizes file calibrate finds by name,
        # the picture, the song) and reads no sizes file through one; each
        # is refused, root's file left as it was and nothing of it shown.
        if os.geteuid() != 0:
            self.skipTest("only root can run for another user's folder")
        private = run.scratch_dir(self)
        os.chmod(private, 0o700)
        secret = os.path.join(private, "secret")
        secretrec = os.path.join(private, "secret.ini")
        link = "another user's symbolic link, which is not followed"
        infolder = "a symbolic link in another user's folder, which is not followed"
        cases = [
            ("roll.mm", secret, ["calibrate", "--hole", "2"], 2, b"rollini: roll.mm is %s\n"),
            ("roll.mm", secret, ["show"], 2, b"rollini: roll.mm is %s\n"),
            ("roll.svg", secret, ["plan", "song.mid", "--svg", "roll.svg"], 2,
             b"rollini: Cannot write roll.svg: %s\n"),
            ("out.mid", secret, ["arrange", "song.mid", "out.mid"], 2,
             b"rollini: Cannot write out.mid: %s\n"),
            ("roll.ini", secretrec, ["set", "punchtime=777"], 1,
             b"rollini: Cannot update roll.ini\nrollini: roll.ini is %s\n"),
        ]
        for name, target, args, status, message in cases:
            for owner, why in ((NOBODY, link), (0, infolder)):
                with self.subTest(name=name, command=args[0], owner=owner):
                    self.empty()
                    self.write(b"carriagemm = 0.07\n", secret)
                    self.write(settings(punchtime=1234), secretrec)
                    self.write_planned()
                    if name == "roll.ini":
                        os.remove(self.path)
                    self.give_to_nobody()
                    os.symlink(target, os.path.join(self.dir, name))
                    os.lchown(os.path.join(self.dir, name), owner, owner)
                    before = self.names()
                    r = self.rollini(*args)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (status, b"", message % why.encode()))
                    self.assertEqual(self.read_file(secret), b"carriagemm = 0.07\n")
                    self.assertEqual(self.read_file(secretrec), settings(punchtime=1234))
                    self.assertEqual(self.names(), before)
        # The same rule for a user: nobody's calibrate does not save through a
        # third user's link in nobody's own folder (root's links, and links
        # in root's folders, any user follows).
        self.empty()
        self.write(PLANNED)
        shared = os.path.join(self.dir, "shared.mm")
        self.write(b"carriagemm = 0.07\n", shared)
        self.give_to_nobody()
        os.symlink("shared.mm", os.path.join(self.dir, "roll.mm"))
        os.lchown(os.path.join(self.dir, "roll.mm"), NOBODY - 1, NOBODY - 1)
        r = self.rollini("calibrate", "--hole", "2", unprivileged=True)
        self.assertEqual((r.returncode, r.stderr), (1, b"rollini: Cannot update roll.mm\n"
                                                       b"rollini: roll.mm is " + link.encode()
                                                       + b"\n"))
        self.assertEqual(self.read_file(shared), b"carriagemm = 0.07\n")

    def test_roots_new_sizes_file_is_the_records_owners(self):
        # Root calibrates in an operator's folder where there is no sizes
        # file yet: the new one takes the record's owner and group, as a
        # save of the record keeps them, so that the operator's own
        # calibrate can replace it afterwards.
        if os.geteuid() != 0:
            self.skipTest("only root can give a record to another user")
        self.write(settings())
        self.give_to_nobody()
        os.chmod(self.dir, 0o755)
        r = self.rollini("calibrate", "--hole", "1.8")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        st = os.stat(os.path.join(self.dir, "roll.mm"))
        self.assertEqual((st.st_uid, st.st_gid), (NOBODY, NOBODY))
        r = self.rollini("calibrate", "--hole", "2", unprivileged=True)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(self.read_file("roll.mm").endswith(b"holemm = 2\n"))
        self.assertEqual(self.names(), ["roll.ini", "roll.mm"])


class LockNames(Scratch):
    def test_lock_names_taken_beforehand_are_refused_or_replaced_harming_nothing(self):
        # Whatever has the lock's name is never written to: refused, named,
        # and left as it is, unless it is a lock file left by a run that ended
        # (a regular file with one link), which is replaced. A file that the
        # name links to keeps its bytes, mode and owner, also against root.
        root = os.geteuid() == 0
        others = run.scratch_dir(self)
        os.chmod(others, 0o755)
        mine = os.path.join(others, "mine")  # root's when the test runs as root
        self.write(b"a file of the test's user\n", mine)
        os.chmod(mine, 0o644)
        nobodys = os.path.join(others, "nobodys")
        if root:
            self.write(b"nobody's secret\n", nobodys)
            os.chmod(nobodys, 0o600)
            os.chown(nobodys, NOBODY, NOBODY)

        def foreign(lock, user, mode=0o600):
            self.write(b"999999 rollsetup\n", lock)
            os.chmod(lock, mode)
            if root:
                os.chown(lock, user, user)

        # The user's own lock file that the user cannot read: named as the
        # user's (it cannot be opened), not as another user's. Root reads it.
        unreadable = ("the user's own 0000 file", lambda p: foreign(p, NOBODY, 0),
                      b"cannot be opened: Permission denied")

        hardlink = b"is a hard link to another file (2 links)"
        cases = [
            ("hard link to the test user's file", lambda p: os.link(mine, p), hardlink),
            ("FIFO", os.mkfifo, b"is a FIFO"),
            ("directory", os.mkdir, b"is a directory"),
            ("symbolic link to a file", lambda p: os.symlink(mine, p), b"is a symbolic link"),
            ("dangling symbolic link", lambda p: os.symlink("gone", p),
             b"is a symbolic link"),
        ]
        if root:
            cases += [
                ("hard link to nobody's 0600 file", lambda p: os.link(nobodys, p), hardlink),
                ("nobody's 0600 file", lambda p: foreign(p, NOBODY), None),
            ]
        runs = [(False, cases + ([] if root else [unreadable]))]
        if root:
            runs.append((True, cases[:-1] + [
                ("root's 0600 file", lambda p: foreign(p, 0),
                 b"is another user's file, which this user cannot read"), unreadable]))
        lock = os.path.join(self.dir, ".roll.ini.lock")
        others_before = {n: (os.stat(os.path.join(others, n)), self.read_at(others, n))
                         for n in os.listdir(others)}
        for unprivileged, table in runs:
            for what, make, reason in table:
                with self.subTest(unprivileged=unprivileged, lock=what):
                    self.empty()
                    self.write(settings())
                    if unprivileged:
                        self.give_to_nobody()
                    make(lock)
                    taken = os.lstat(lock)
                    if reason is None:
                        # Left by a run that ended: replaced, then removed at the end.
                        r = self.rollsetup(ANSWERS, unprivileged=unprivileged)
                        self.assertEqual((r.returncode, r.stderr), (0, b""), r.stdout[-200:])
                        self.assertEqual(self.read(), settings(punchtime=777))
                        self.assertEqual(self.names(), ["roll.ini"])
                    else:
                        why = b"roll.ini cannot be locked: .roll.ini.lock " + reason
                        r = self.rollsetup(ANSWERS, unprivileged=unprivileged)
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (1, BANNER + record.cannot_update(why), b""))
                        r = self.rollini("import", "-", stdin=b"punchtime = 1\n",
                                         unprivileged=unprivileged)
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (1, b"", record.rollini_says(record.cannot_update(why))))
                        r = self.rollini("new", unprivileged=unprivileged)
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (1, b"", b"rollini: " + why + b"\n"))
                        self.assertEqual(self.read(), settings())
                        self.assertEqual(self.names(), [".roll.ini.lock", "roll.ini"])
                        now = os.lstat(lock)
                        self.assertEqual((now.st_ino, now.st_mode, now.st_uid, now.st_nlink),
                                         (taken.st_ino, taken.st_mode, taken.st_uid,
                                          taken.st_nlink))
                    for n, (st, data) in others_before.items():
                        now = os.stat(os.path.join(others, n))
                        self.assertEqual((now.st_mode, now.st_uid, self.read_at(others, n)),
                                         (st.st_mode, st.st_uid, data), n)
                    if os.path.isdir(lock) and not os.path.islink(lock):
                        os.rmdir(lock)
                    elif os.path.lexists(lock):
                        os.remove(lock)

    def read_at(self, folder, name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()


class FullDisk(Scratch):
    def mount_small(self):
        """Makes the scratch directory a tmpfs of 64 KiB."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        mnt = run.scratch_dir(self)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", mnt],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: %s" % r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", mnt], check=True)
        self.dir, self.path = mnt, os.path.join(mnt, "roll.ini")

    def fill(self):
        fd = os.open(os.path.join(self.dir, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while True:
                os.write(fd, bytes(4096))
        except OSError as e:
            self.assertEqual(e.errno, errno.ENOSPC)
        finally:
            os.close(fd)

    def test_a_full_disk_is_found_before_the_first_prompt_and_named_at_the_save(self):
        self.mount_small()
        self.write(settings())
        self.fill()
        why = record.cannot_update(b"No new file can be created beside roll.ini: "
                                   b"No space left on device")
        r = self.rollsetup(ANSWERS)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, BANNER + why, b""))
        r = self.rollini("import", "-", stdin=b"punchtime = 1\n")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", record.rollini_says(why)))
        self.assertEqual(self.read(), settings())
        self.assertEqual(self.names(), ["filler", "roll.ini"])

        # Room at the first prompt, none at the save: the answers are lost,
        # but the reason is told.
        os.remove(os.path.join(self.dir, "filler"))
        editor = self.start("rollsetup")
        self.wait_for(editor, FIRST_PROMPT)
        self.fill()
        out, err = editor.communicate(ANSWERS, timeout=10)
        self.assertEqual((editor.returncode, err), (1, b""))
        self.assertTrue(out.endswith(LAST_PROMPTS + record.cannot_update(
            b"No space left on device")), out[-300:])
        self.assertEqual(self.read(), settings())
        self.assertEqual(self.names(), ["filler", "roll.ini"])


class FailedSync(Scratch):
    def test_a_save_whose_sync_fails_names_the_reason_once_and_keeps_the_record(self):
        eio = record.cannot_update(os.strerror(errno.EIO).encode())
        for program in ("rollsetup", "rollini"):
            with self.subTest(program=program):
                self.write(settings())
                if program == "rollsetup":
                    proc, syncs = self.start_held("rollsetup")
                else:
                    proc, syncs = self.start_held("rollini", "import", "-")
                    proc.stdin.write(b"punchtime = 777\n")
                    proc.stdin.close()
                syncs.next()  # the check's trial file
                syncs.release()
                if program == "rollsetup":
                    self.wait_for(proc, FIRST_PROMPT)
                    proc.stdin.write(ANSWERS)
                    proc.stdin.close()
                self.assertRegex(os.path.basename(syncs.next()), TEMPORARY)
                syncs.release(fail=True)
                out = proc.stdout.read()
                status, err = self.reap(proc)
                if program == "rollsetup":
                    self.assertEqual((status, err), (1, b""))
                    self.assertTrue(out.endswith(LAST_PROMPTS + eio), out[-300:])
                else:
                    self.assertEqual((status, out, err), (1, b"", record.rollini_says(eio)))
                self.assertEqual(self.read(), settings())
                self.assertEqual(self.names(), ["roll.ini"])


class Signals(Scratch):
    def test_stop_signals_keep_the_old_record_until_the_rename_and_leave_nothing(self):
        # The editor's fsync() calls are held: the check's trial file before
        # the first prompt, the new record, the folder after the rename. Each
        # stop signal comes at one of these or at a prompt.
        folder = os.path.realpath(self.dir)
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
            for moment in ("check", "prompt", "save", "renamed"):
                with self.subTest(signal=sig.name, moment=moment):
                    self.write(settings())
                    editor, syncs = self.start_held("rollsetup")
                    trial = syncs.next()
                    self.assertEqual(os.path.dirname(trial), folder)
                    self.assertRegex(os.path.basename(trial), TEMPORARY)
                    if moment == "check":
                        editor.send_signal(sig)
                    syncs.release()
                    if moment != "check":
                        self.wait_for(editor, FIRST_PROMPT)
                        if moment == "prompt":
                            editor.send_signal(sig)
                        else:
                            editor.stdin.write(ANSWERS)
                            editor.stdin.close()
                            new = syncs.next()
                            # (The trial file's name may come again: it is made
                            # from the inode, which the trial file gave back.)
                            self.assertRegex(os.path.basename(new), TEMPORARY)
                            if moment == "save":
                                editor.send_signal(sig)
                            syncs.release()
                            if moment == "renamed":
                                self.assertEqual(syncs.next(), folder)
                                editor.send_signal(sig)
                                syncs.release()
                    status, err = self.reap(editor)
                    want = {"check": (-sig, settings()), "prompt": (-sig, settings()),
                            "save": (128 + sig, settings()),
                            "renamed": (0, settings(punchtime=777))}[moment]
                    self.assertEqual((status, self.read()), want)
                    self.assertEqual(err, b"")
                    self.assertEqual(self.names(), ["roll.ini"])

    def test_what_a_killed_run_leaves_goes_with_the_next_lock_and_nothing_else(self):
        # Named as the temporaries are, but no run's: a copy kept on purpose,
        # and one that a program that takes no lock might be writing.
        keep = {"roll.ini.backup": settings(baseline=1), "roll.ini.A1b2C3": b""}
        for moment in ("check", "save"):
            with self.subTest(killed=moment):
                self.empty()
                self.write(settings())
                for n, data in keep.items():
                    self.write(data, os.path.join(self.dir, n))
                editor, syncs = self.start_held("rollsetup")
                held = syncs.next()
                if moment == "save":
                    syncs.release()
                    self.wait_for(editor, FIRST_PROMPT)
                    editor.stdin.write(ANSWERS)
                    editor.stdin.flush()
                    held = syncs.next()
                editor.kill()
                self.reap(editor)
                self.assertEqual(self.names(), sorted([".roll.ini.lock", "roll.ini",
                                                       os.path.basename(held), *keep]))
                r = self.rollini("import", "-", stdin=b"punchtime = 12000\n")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(self.read(), settings(punchtime=12000))
                self.assertEqual(self.names(), sorted(["roll.ini", *keep]))
                for n, data in keep.items():
                    self.assertEqual(self.read_file(n), data)

    def test_a_name_found_taken_is_neither_listed_nor_removed(self):
        # The owner keeps a copy named as a temporary is, roll.ini.AAAAAA. An
        # import on a file system without unnamed files (where the names are
        # drawn at random: FAULTS' ROLLTEST_NO_TMPFILE) whose first random
        # bytes are 0 (ROLLTEST_RANDOM for one call) draws that name for its
        # trial file, finds it taken and draws another; killed at the trial
        # file's fsync(), it leaves its lock, listing only the file it made.
        # The next import removes that one and keeps the owner's.
        self.write(settings())
        own = os.path.join(self.dir, "roll.ini.AAAAAA")
        self.write(settings(baseline=7), own)
        p, syncs = self.start_held("rollini", "import", "-",
                                   faults={"ROLLTEST_RANDOM": "0", "ROLLTEST_RANDOM_CALLS": "1",
                                           "ROLLTEST_NO_TMPFILE": "1"})
        p.stdin.write(b"punchtime = 11000\n")
        p.stdin.close()  # read whole before the lock is taken
        trial = os.path.basename(syncs.next())
        self.assertRegex(trial, TEMPORARY)
        self.assertNotEqual(trial, "roll.ini.AAAAAA")
        p.kill()
        self.assertEqual(self.reap(p)[0], -signal.SIGKILL)
        self.assertEqual(self.names(), sorted([".roll.ini.lock", "roll.ini", "roll.ini.AAAAAA",
                                               trial]))
        with open(os.path.join(self.dir, ".roll.ini.lock"), "rb") as f:
            listed = [line.split()[0] for line in f.read().splitlines()[1:]]
        self.assertEqual(listed, [trial.encode()])
        r = self.rollini("import", "-", stdin=b"punchtime = 12000\n")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.names(), ["roll.ini", "roll.ini.AAAAAA"])
        self.assertEqual(self.read_file("roll.ini.AAAAAA"), settings(baseline=7))

    def test_a_picture_stopped_or_killed_while_written_leaves_nothing(self):
        # plan --svg with its fsync() held: the picture is written but not
        # yet named. A stop signal or SIGKILL there leaves the old picture as
        # it was and nothing beside it: the picture is unnamed (O_TMPFILE);
        # on a file system without (FAULTS' ROLLTEST_NO_TMPFILE) it has a
        # temporary name, which a stop signal removes.
        self.write_planned()
        picture = os.path.join(self.dir, "roll.svg")
        unnamed = os.open(self.dir, os.O_TMPFILE | os.O_WRONLY) if hasattr(os, "O_TMPFILE") \
            else -1
        if unnamed >= 0:
            os.close(unnamed)
        cases = [(sig, faults) for faults in ({}, {"ROLLTEST_NO_TMPFILE": "1"})
                 for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP,
                             None)
                 if faults or unnamed >= 0]
        for sig, faults in cases:
            if faults and sig == signal.SIGKILL:
                continue  # a named temporary then stays: nothing can remove it
            with self.subTest(signal=sig and sig.name, **faults):
                self.write(b"old", picture)
                before = self.names()
                p, syncs = self.start_held("rollini", "plan", "song.mid", "--svg", "roll.svg",
                                           faults=faults)
                self.assertEqual(os.path.dirname(syncs.next()), os.path.realpath(self.dir))
                now = self.names()
                if faults:
                    new = [n for n in now if n not in before]
                    self.assertEqual(len(new), 1, now)
                    self.assertRegex(new[0], r"roll\.svg\.[A-Za-z0-9]{6}\Z")
                else:
                    self.assertEqual(now, before)
                if sig is None:
                    syncs.release()  # then the folder's
                    self.assertEqual(syncs.next(), os.path.realpath(self.dir))
                    syncs.release()
                else:
                    p.send_signal(sig)
                status, err = self.reap(p)
                self.assertEqual(err, b"")
                self.assertEqual(self.names(), before)
                with open(picture, "rb") as f:
                    data = f.read()
                if sig is None:
                    self.assertEqual(status, 0)
                    self.assertTrue(data.startswith(b"<?xml"), data[:40])
                else:
                    self.assertEqual((status, data), (-sig, b"old"))

    def test_an_output_changed_while_it_is_written(self):
        # plan --svg held at the picture's fsync(), before it is named: the
        # name made a FIFO meanwhile is refused at the commit and left as it
        # is (never written into); the picture's folder renamed and a link
        # to another folder put in its place does not lead the picture
        # there: it goes to the folder that was looked at.
        self.write_planned()
        sub, moved = os.path.join(self.dir, "sub"), os.path.join(self.dir, "moved")
        other = run.scratch_dir(self)
        for change in ("fifo", "folder"):
            with self.subTest(change=change):
                os.mkdir(sub)
                self.write(b"old", os.path.join(sub, "roll.svg"))
                self.write(b"other's", os.path.join(other, "roll.svg"))
                p, syncs = self.start_held("rollini", "plan", "song.mid", "--svg",
                                           "sub/roll.svg")
                syncs.next()  # the picture's, written and not yet named
                if change == "fifo":
                    os.remove(os.path.join(sub, "roll.svg"))
                    os.mkfifo(os.path.join(sub, "roll.svg"))
                else:
                    os.rename(sub, moved)
                    os.symlink(other, sub)
                syncs.release()
                while syncs.next() is not None:
                    syncs.release()
                p.stdout.read()
                status, err = self.reap(p)
                if change == "fifo":
                    self.assertEqual((status, err), (2, b"rollini: Cannot write sub/roll.svg: "
                                                        b"a FIFO, not a regular file\n"))
                    self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(sub, "roll.svg")).st_mode))
                    self.assertEqual(os.listdir(sub), ["roll.svg"])
                    shutil.rmtree(sub)
                else:
                    self.assertEqual((status, err), (0, b""))
                    self.assertEqual(self.read_file(os.path.join(other, "roll.svg")), b"other's")
                    self.assertTrue(self.read_file(os.path.join(moved, "roll.svg"))
                                    .startswith(b"<?xml"))
                    self.assertEqual(sorted(os.listdir(other)), ["roll.svg"])
                    self.assertEqual(os.listdir(moved), ["roll.svg"])
                    os.remove(sub)
                    shutil.rmtree(moved)

    def test_a_stop_signal_once_the_output_is_named_ends_the_run_as_written(self):
        # plan --svg and arrange with their fsync() calls held: the output's,
        # then the folder's once the new file has its name. A stop signal
        # there finds the output whole and in place: the run ends as it
        # would have, its report printed, status 0, as a record's save does.
        self.write_planned()
        folder = os.path.realpath(self.dir)
        for args, out, start in ((["plan", "song.mid", "--svg", "roll.svg"], "roll.svg", b"<?xml"),
                                 (["arrange", "song.mid", "out.mid"], "out.mid", b"MThd")):
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
                with self.subTest(command=args[0], signal=sig.name):
                    self.write(b"old", os.path.join(self.dir, out))
                    p, syncs = self.start_held("rollini", *args)
                    self.assertEqual(os.path.dirname(syncs.next()), folder)
                    syncs.release()
                    self.assertEqual(syncs.next(), folder)  # named: the folder's sync
                    p.send_signal(sig)
                    syncs.release()
                    stdout = p.stdout.read()
                    status, err = self.reap(p)
                    self.assertEqual((status, err), (0, b""))
                    self.assertTrue(stdout.startswith(b"Song: song.mid, "), stdout[:200])
                    self.assertTrue(self.read_file(out).startswith(start))
                    self.assertEqual(self.names(), sorted(["roll.ini", out, "song.mid"]))
                    os.remove(os.path.join(self.dir, out))

    def test_new_with_sizes_stopped_anywhere_leaves_both_files_or_neither(self):
        # new --mm saves the sizes and makes the record: a stop signal at
        # each of its fsync() calls leaves both files as they were (no
        # record, the old sizes) with 128 + the signal, or both written
        # with status 0, never one without the other.
        old = b"carriagemm = 0.05\nholemm = 2\n"
        sizes = os.path.join(self.dir, "roll.mm")
        with open(os.path.join(run.TOP, "examples", "roll.ini"), "rb") as f:
            example = f.read()  # what new writes without options
        for sig in (signal.SIGINT, signal.SIGTERM):
            for moment in range(4):
                with self.subTest(signal=sig.name, fsync=moment):
                    self.empty()
                    self.write(old, sizes)
                    p, syncs = self.start_held("rollini", "new", "--mm", "0.04,0.1")
                    for k in range(moment + 1):
                        self.assertIsNotNone(syncs.next(), "fewer fsync() calls")
                        if k < moment:
                            syncs.release()
                    p.send_signal(sig)
                    syncs.release()
                    while syncs.next() is not None:
                        syncs.release()
                    status, err = self.reap(p)
                    if status == 0:
                        self.assertEqual(err, b"")
                        self.assertEqual(self.read(), example)
                        self.assertTrue(self.read_file("roll.mm").endswith(
                            b"carriagemm = 0.04\nrollermm = 0.1\nholemm = 2\n"))
                        self.assertEqual(self.names(), ["roll.ini", "roll.mm"])
                    else:
                        self.assertEqual((status, err), (128 + sig, b""))
                        self.assertEqual(self.read_file("roll.mm"), old)
                        self.assertEqual(self.names(), ["roll.mm"])

    def test_a_kill_at_any_point_leaves_nothing_for_good(self):
        # Each run is killed (SIGKILL) just after the first, the second ...
        # call that makes or moves a name (FAULTS' ROLLTEST_KILL_AT), until a
        # run goes to its end. What a killed run leaves beside the record
        # goes with the next run that takes the lock (a calibrate, which needs
        # no record); a temporary of an output, with the next run that
        # writes that output. Nothing else stays, and the record is the old
        # one or the new one.
        lock = ["rollini", "calibrate", "--hole", "2"]
        cases = [
            (["rollsetup"], ANSWERS, settings(), settings(punchtime=777), lock),
            (["rollini", "import", "-"], b"punchtime = 12000\n", settings(),
             settings(punchtime=12000), lock),
            (["rollini", "set", "punchtime=12ms"], b"", settings(), settings(punchtime=12000),
             lock),
            (["rollini", "calibrate", "--hole", "1.8"], b"", settings(), settings(), lock),
            (["rollini", "new", "--mm", "0.05,0.1"], b"", None, None, lock),
            (["rollini", "plan", "song.mid", "--svg", "roll.svg"], b"", PLANNED, PLANNED, None),
            (["rollini", "arrange", "song.mid", "out.mid"], b"", PLANNED, PLANNED, None),
        ]
        for argv, stdin, old, new, after in cases:
            with self.subTest(command=argv[1] if argv[0] == "rollini" else argv[0]):
                ended = False
                for k in range(1, 100):
                    self.empty()
                    if old is not None:
                        self.write(old)
                    self.write(b"carriagemm = 0.05\n", os.path.join(self.dir, "roll.mm"))
                    self.write(SONG, os.path.join(self.dir, "song.mid"))
                    for out in ("roll.svg", "out.mid"):
                        self.write(b"old", os.path.join(self.dir, out))
                    kept = self.names()
                    r = subprocess.run(self.argv(argv[0], argv[1:], False), input=stdin,
                                       capture_output=True, cwd=self.dir, timeout=10,
                                       env=self.faulty(os.environ, ROLLTEST_KILL_AT=str(k)))
                    if r.returncode != -signal.SIGKILL:
                        self.assertEqual((r.returncode, r.stderr), (0, b""), k)
                        ended = True
                    else:
                        again = self.run_program(*(after or argv), stdin=stdin)
                        self.assertEqual((again.returncode, again.stderr), (0, b""), k)
                    names = self.names()
                    self.assertEqual([n for n in names if n not in kept and n != "roll.ini"],
                                     [], "after a kill at call %d" % k)
                    if old is not None:
                        self.assertIn(self.read(), (old, new), k)
                    if ended:
                        break
                self.assertTrue(ended, "killed at each of 99 calls")

    def test_a_killed_calibrate_leaves_its_sizes_as_they_were_and_nothing_for_good(self):
        # Killed with the new sizes file written but not yet in place: the
        # old one stays, and the next run that takes the lock removes the
        # temporary, but not one of that name that no run noted.
        self.write(settings())
        sizes = os.path.join(self.dir, "roll.mm")
        old = b"carriagemm = 0.05\n"
        self.write(old, sizes)
        self.write(b"mine\n", os.path.join(self.dir, "roll.mm.A1b2C3"))
        proc, syncs = self.start_held("rollini", "calibrate", "--hole", "1.8")
        held = syncs.next()
        self.assertRegex(os.path.basename(held), r"\Aroll\.mm\.[A-Za-z0-9]{6}\Z")
        proc.kill()
        self.reap(proc)
        self.assertEqual(self.names(), sorted([".roll.ini.lock", "roll.ini", "roll.mm",
                                               "roll.mm.A1b2C3", os.path.basename(held)]))
        self.assertEqual(self.read_file("roll.mm"), old)
        r = self.rollini("set", "punchtime=12ms")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(), settings(punchtime=12000))
        self.assertEqual(self.names(), ["roll.ini", "roll.mm", "roll.mm.A1b2C3"])
        self.assertEqual(self.read_file("roll.mm.A1b2C3"), b"mine\n")


if __name__ == "__main__":
    unittest.main()
