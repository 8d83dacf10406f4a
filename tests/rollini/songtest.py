"""What the song tests of rollini (fit_test.py, plan_test.py) start from:
the program and the source tree from the command line, the example record
and song, a run of the program, and a song as mido reads it.

Debian's python3-mido: run with /usr/bin/python3."""
import math
import os
import subprocess
from fractions import Fraction

import mido
from rolltest import run as runtest

import songs

ROLLINI, SOURCE = map(os.path.abspath, runtest.take_args("ROLLINI", "SOURCEDIR"))
EXAMPLE = os.path.join(SOURCE, "examples", "roll.ini")
ODE = os.path.join(SOURCE, "examples", "odetojoy.mid")


def run(*args, cwd=None, stdin=None):
    return subprocess.run([ROLLINI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          input=stdin, cwd=cwd, timeout=60)


def half_up(x):
    return math.floor(x + Fraction(1, 2))


class Song:
    """A song as mido reads it: every note-on of velocity above 0 as (tick,
    exact microseconds, channel 1 to 16, note) in mido's playback order, the
    time signatures as (tick, numerator, denominator) and the tempo changes
    as (tick, microseconds a quarter). The exact times are summed here as
    fractions and held against mido's own playback times in seconds."""

    def __init__(self, path):
        self.path = path
        self.mid = mido.MidiFile(path)
        self.notes, self.meters, self.tempos = [], [], []
        tick, seconds, exact, tempo = 0, 0.0, Fraction(0), 500000
        tpq = self.mid.ticks_per_beat
        # merge_tracks gives the merged messages with delta times in ticks,
        # MidiFile's iteration the same in seconds, by the tempo changes.
        for m, timed in zip(mido.merge_tracks(self.mid.tracks), self.mid):
            tick += m.time
            seconds += timed.time
            exact += Fraction(m.time * tempo, tpq)
            assert abs(exact / 1000000 - Fraction(seconds)) < 1e-6, (path, tick)
            if m.type == "note_on" and m.velocity > 0:
                self.notes.append((tick, exact, m.channel + 1, m.note))
            elif m.type == "time_signature":
                self.meters.append((tick, m.numerator, m.denominator))
            elif m.type == "set_tempo":
                tempo = m.tempo
                self.tempos.append((tick, tempo))

    def us(self, tick):
        """Exact microseconds at tick."""
        exact, at, tempo = Fraction(0), 0, 500000
        for t, v in self.tempos:
            if t >= tick:
                break
            exact += Fraction((t - at) * tempo, self.mid.ticks_per_beat)
            at, tempo = t, v
        return exact + Fraction((tick - at) * tempo, self.mid.ticks_per_beat)

    def barbeat(self, tick):
        return songs.bar_beat(self.meters, self.mid.ticks_per_beat, tick)

    def when(self, tick, us):
        """When a note-on comes, as the reports give it: the tick, the
        milliseconds (halves up) and, with a time signature, bar and beat."""
        w = {"tick": tick, "ms": half_up(us / 1000), "bar": None, "beat": None}
        if self.meters:
            w["bar"], w["beat"] = self.barbeat(tick)
        return w
