"""The bash completion of the six programs, from the installed files: each
file read by bash as bash-completion would, then its function run on a few
partial command lines (COMP_WORDS, COMP_CWORD) and the words it offers
compared with what the programs take.

usage: completion_test.py [COMPLETIONS [INSTALLER [BUILD]]] [unittest options]

COMPLETIONS is the folder the files are installed in
(/usr/share/bash-completion/completions), or "install" (the default):
INSTALLER --install BUILD (cmake and build/ by default) into a scratch
folder, and the files from there."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from rolltest import run

# Named apart from run.DEFAULTS' CMAKE and BUILD-DIR, which must be there:
# with an installed folder neither is needed.
COMPLETIONS, CMAKE, BUILD = run.take_args("COMPLETIONS", "INSTALLER", "BUILD",
                                          defaults=["install", "cmake", run.BUILD])
PROGRAMS = ("rollini", "rollsetup", "steptest", "steptest-sim", "rollpunch", "rollpunch-sim")


def man_scales():
    """The scale names rollini(1) lists under SCALES."""
    with open(os.path.join(run.TOP, "rollini", "rollini.1")) as f:
        page = f.read()
    scales = page.split("\n.SH SCALES\n", 1)[1].split("\n.SH ", 1)[0]
    return re.findall(r"\n\.TP\n\.B (\S+)\n", scales)


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="rollpunch-completion.")
        cls.folder = COMPLETIONS
        if COMPLETIONS == "install":
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.root], check=True,
                           stdout=subprocess.DEVNULL)
            cls.folder = os.path.join(cls.root, "share", "bash-completion", "completions")
        # A folder to complete file names in.
        cls.work = os.path.join(cls.root, "work")
        os.makedirs(os.path.join(cls.work, "songs"))
        for name in ("roll.ini", "rollbig.ini", "song.mid", "songs/a.mid"):
            open(os.path.join(cls.work, name), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def complete(self, line):
        """The words offered for the last word of line (a list of words, the
        last one being completed), sorted: the program's own file is read
        by a bash without bash-completion, and the function "complete -p"
        names is run as readline would run it."""
        program = line[0]
        script = r'''
            . "$1/$2" || exit 1
            registered=$(complete -p "$2") || exit 1
            function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")
            shift 2
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"
            COMP_POINT=${#COMP_LINE}
            "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf '%s\n' "${COMPREPLY[@]}"
        '''
        r = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash",
                            self.folder, program, *line], capture_output=True, text=True,
                           cwd=self.work, timeout=20)
        self.assertEqual((r.returncode, r.stderr), (0, ""), line)
        return sorted(w for w in r.stdout.split("\n") if w)

    def test_each_program_has_its_file(self):
        for p in PROGRAMS:
            path = os.path.join(self.folder, p)
            self.assertTrue(os.path.isfile(path), path)
            with open(path) as f:
                self.assertFalse(f.read().startswith("#!"), "%s: no #! line" % path)

    def test_partial_words(self):
        cases = [
            (["rollini", ""], ["--help", "--version", "arrange", "calibrate", "check", "export",
                               "fit", "import", "new", "plan", "set", "show"]),
            (["rollini", "a"], ["arrange"]),
            (["rollini", "ca"], ["calibrate"]),
            (["rollini", "calibrate", "--"], ["--carriage", "--help", "--hole", "--leader",
                                              "--paper-width", "--roller", "--trailer"]),
            (["rollini", "calibrate", "--leader", ""], []),
            (["rollini", "calibrate", "--roller", ""], []),
            (["rollini", "calibrate", "--hole", "=", ""], []),
            (["rollini", "set", "--"], ["--help", "--mm"]),
            (["rollini", "set", "r"], ["roll.ini", "rollbig.ini"]),
            (["rollini", "check", "--"], ["--help", "--mm"]),
            (["rollini", "ne"], ["new"]),
            (["rollini", "new", "--"], ["--distances", "--held", "--help", "--hole", "--mm",
                                        "--notes", "--scale"]),
            (["rollini", "new", "--hole", ""], []),
            (["rollini", "new", "--scale", "mus"], ["musicbox15", "musicbox20",
                                                    "musicbox30"]),
            (["rollini", "new", "--scale", "=", "p"], ["piano88"]),
            (["rollini", "new", "--scale=p"], ["piano88"]),
            (["rollini", "new", "--notes", ""], []),
            (["rollini", "fit", "--t"], ["--transpose"]),
            (["rollini", "fit", "--channel", "1"], ["1", "10", "11", "12", "13", "14", "15",
                                                    "16"]),
            (["rollini", "fit", "so"], ["song.mid", "songs"]),
            (["rollini", "fit", "songs/"], ["songs/a.mid"]),
            (["rollini", "plan", "--m"], ["--min-repeat", "--mm"]),
            (["rollini", "plan", "--mm", ""], []),
            (["rollini", "plan", "--svg", "so"], ["song.mid", "songs"]),
            (["rollini", "plan", "--p"], ["--page", "--pdf"]),
            (["rollini", "plan", "--pdf", "so"], ["song.mid", "songs"]),
            (["rollini", "plan", "--page", "a"], ["a3", "a4"]),
            (["rollini", "plan", "--page=l"], ["letter"]),
            (["rollini", "arrange", "--"], ["--chain", "--channel", "--fold", "--force",
                                            "--held", "--help", "--increment",
                                            "--keep-close", "--min-repeat", "--struck",
                                            "--transpose"]),
            (["rollini", "arrange", "--chain", ""], []),
            (["rollini", "arrange", "--k"], ["--keep-close"]),
            (["rollini", "arrange", "--min-repeat", ""], []),
            (["rollini", "arrange", "song.mid", "so"], ["song.mid", "songs"]),
            (["rollini", "show", "--"], ["--help", "--mm"]),
            (["rollini", "export", "--"], ["--help"]),
            (["rollini", "show", "r"], ["roll.ini", "rollbig.ini"]),
            (["rollsetup", "--"], ["--help", "--version"]),
            (["rollsetup", "roll."], ["roll.ini"]),
            (["steptest", "--timer", "c"], ["clock"]),
            (["steptest", "--timer=p"], ["pit"]),
            (["steptest", "--p"], ["--parport", "--period", "--port"]),
            (["steptest", "--l"], ["--latency", "--list"]),
            (["steptest", "--record", "ro"], ["roll.ini", "rollbig.ini"]),
            (["steptest", "--port", "0x3"], ["0x378", "0x3bc"]),
            (["steptest", "--parport", "/dev/parp"], sorted(glob.glob("/dev/parport*"))),
            (["steptest-sim", "--d"], ["--dead-timer"]),
            (["steptest-sim", "--p"], ["--period"]),
            (["steptest-sim", "--vcd", "s"], ["song.mid", "songs"]),
            (["steptest-sim", "--latency", "--h"], ["--half", "--held", "--help",
                                                     "--histogram"]),
            (["steptest", "--s"], ["--song", "--step-time", "--steps", "--struck", "--sweep"]),
            (["steptest", "--travel", "--m"], ["--measure", "--min-repeat"]),
            (["steptest", "--feed", ""], []),
            (["steptest", "--step-time", "1"], []),
            (["steptest-sim", "--v"], ["--vcd", "--version", "--virtual-time"]),
            (["steptest", "--v"], ["--version"]),
            (["steptest", "--song", "so"], ["song.mid", "songs"]),
            (["steptest", "--f"], ["--feed", "--fold", "--force", "--from"]),
            (["steptest-sim", "--channel", "1"], ["1", "10", "11", "12", "13", "14", "15",
                                                  "16"]),
            (["steptest", "--from", ""], []),
            (["rollpunch", "--r"], ["--resume"]),
            (["rollpunch", "--p"], ["--parport", "--port"]),
            (["rollpunch-sim", "--v"], ["--vcd", "--version", "--virtual-time"]),
            (["rollpunch-sim", "--p"], []),
            (["rollpunch", "--d"], ["--dry-run"]),
            (["rollpunch", "so"], ["song.mid", "songs"]),
            (["rollpunch", "song.mid", "ro"], ["roll.ini", "rollbig.ini"]),
            (["rollpunch-sim", "--vcd", "s"], ["song.mid", "songs"]),
            (["rollpunch", "--timer=c"], ["clock"]),
            (["rollpunch", "--from", ""], []),
        ]
        for line, words in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), words)

    def test_the_scales_are_rollinis(self):
        self.assertEqual(self.complete(["rollini", "new", "--scale", ""]),
                         sorted(man_scales()))


if __name__ == "__main__":
    unittest.main()
