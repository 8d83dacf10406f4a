"""Test songs for "rollini fit", written by mido (Debian's python3-mido).

    /usr/bin/python3 tests/rollini/songs.py DIR    # writes every song into DIR

Each song is made to hold what the reader must get right: formats 0 and 1,
several tracks and channels, running status (mido writes a status byte only
when it changes), note-offs as note-ons of velocity 0 and as note-offs, a drum
part on channel 10, tempo and time-signature changes, meta and SysEx events
between the notes. fuzz/corpus holds these files as the fuzzer's seeds.
"""
import math
import os
import random
import sys
from fractions import Fraction

import mido

TICKS = 480
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def name(n):
    """A MIDI note as the reports name it: middle C (60) is C4."""
    return "%s%d" % (NAMES[n % 12], n // 12 - 1)


def bar_beat(meters, ticks_per_beat, tick):
    """Bar and beat of tick from 1:1, given the time signatures as (tick,
    numerator, denominator): 4/4 before the first, and each one starts a
    bar."""
    bars, start, num, den = 0, 0, 4, 4
    for t, n, d in meters:
        if t > tick:
            break
        bars += math.ceil(Fraction(t - start) / Fraction(4 * ticks_per_beat * num, den))
        start, num, den = t, n, d
    bar = Fraction(4 * ticks_per_beat * num, den)
    beat = Fraction(4 * ticks_per_beat, den)
    offset = tick - start
    return bars + math.floor(offset / bar) + 1, math.floor((offset % bar) / beat) + 1


def note(track, channel, n, length, rest=0, velocity=64, off="zero"):
    """A note after rest ticks: a note-on, then after length ticks its end, as a
    note-on of velocity 0 ("zero") or a note-off ("off")."""
    track.append(mido.Message("note_on", channel=channel, note=n, velocity=velocity,
                              time=rest))
    if off == "zero":
        track.append(mido.Message("note_on", channel=channel, note=n, velocity=0,
                                  time=length))
    else:
        track.append(mido.Message("note_off", channel=channel, note=n, velocity=40,
                                  time=length))


def format0():
    """One track, three channels, the drums on channel 10 among them; 3/4, a
    tempo change late in bar 1, and 6/8 from the middle of bar 2 on, which
    starts bar 3 there."""
    song = mido.MidiFile(type=0, ticks_per_beat=TICKS)
    t = mido.MidiTrack()
    song.tracks.append(t)
    t.append(mido.MetaMessage("time_signature", numerator=3, denominator=4))
    t.append(mido.MetaMessage("set_tempo", tempo=600000))
    # Bar 1 (3/4): channel 1 and the drums interleaved, so running status
    # breaks and resumes.
    note(t, 0, 60, 240)
    note(t, 0, 64, 240)
    note(t, 9, 36, 120, rest=0)
    note(t, 9, 42, 120)
    note(t, 0, 66, 240, rest=120)
    # A faster tempo at tick 1320, channel 2's low notes.
    t.append(mido.MetaMessage("set_tempo", tempo=400000, time=240))
    note(t, 1, 19, 480)
    note(t, 1, 12, 240, off="off")
    t.append(mido.Message("sysex", data=[0x7e, 0x7f, 0x09, 0x01]))
    note(t, 1, 19, 240)
    note(t, 0, 110, 240, rest=240)
    # Tick 2760: 6/8, beats of an eighth.
    t.append(mido.MetaMessage("time_signature", numerator=6, denominator=8))
    note(t, 0, 61, 200, rest=0)
    note(t, 0, 66, 200, rest=40)
    note(t, 0, 127, 100, rest=500)
    note(t, 9, 38, 100)
    return song


def format1():
    """A tempo track with 4/4, 2/4 at bar 3 and 5/4 at bar 5, three tempos;
    tracks on channels 1, 5 and 16, and one for the drums."""
    song = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack([
        mido.MetaMessage("track_name", name="tempo"),
        mido.MetaMessage("time_signature", numerator=4, denominator=4),
        mido.MetaMessage("key_signature", key="D"),
        mido.MetaMessage("set_tempo", tempo=500000),
        mido.MetaMessage("set_tempo", tempo=750000, time=96 * 6),
        mido.MetaMessage("time_signature", numerator=2, denominator=4, time=96 * 2),
        mido.MetaMessage("time_signature", numerator=5, denominator=4, time=96 * 4),
        mido.MetaMessage("set_tempo", tempo=300000, time=96),
    ])
    melody = mido.MidiTrack([mido.MetaMessage("track_name", name="melody")])
    for i, n in enumerate([72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96]):
        note(melody, 0, n, 80, rest=16 if i else 0, off="off" if i % 3 else "zero")
    melody.append(mido.MetaMessage("text", text="coda"))
    note(melody, 0, 108, 96, rest=96)
    note(melody, 0, 109, 96)
    bass = mido.MidiTrack([mido.Message("program_change", channel=4, program=33)])
    for n, rest in [(28, 0), (21, 96 * 3), (20, 96 * 3), (28, 96), (16, 96 * 5)]:
        note(bass, 4, n, 96, rest=rest)
    high = mido.MidiTrack()
    high.append(mido.Message("control_change", channel=15, control=7, value=100))
    note(high, 15, 115, 48, rest=96 * 13)
    note(high, 15, 0, 48)
    high.append(mido.Message("pitchwheel", channel=15, pitch=1000))
    note(high, 15, 115, 48)
    drums = mido.MidiTrack()
    for beat in range(16):
        note(drums, 9, 36 if beat % 2 == 0 else 46, 48, rest=48 if beat else 0)
    song.tracks += [tempo, melody, bass, high, drums]
    return song


def untimed():
    """No time signature and no tempo: seconds at 120 quarter notes a minute."""
    song = mido.MidiFile(type=1, ticks_per_beat=120)
    t = mido.MidiTrack()
    song.tracks.append(t)
    for i, n in enumerate([48, 50, 51, 53, 55, 56, 58, 60, 10, 118]):
        note(t, 2, n, 100, rest=20 * i)
    return song


def scattered():
    """Two tracks of seeded random notes on every channel, with a tempo and a
    time signature change in each."""
    rnd = random.Random(14)
    song = mido.MidiFile(type=1, ticks_per_beat=240)
    for k in range(2):
        t = mido.MidiTrack()
        if k == 0:
            t.append(mido.MetaMessage("time_signature", numerator=7, denominator=8))
        for i in range(300):
            if i == 150:
                if k == 0:
                    t.append(mido.MetaMessage("time_signature", numerator=3,
                                              denominator=2, time=0))
                else:
                    t.append(mido.MetaMessage("set_tempo", tempo=rnd.randrange(200000,
                                                                                900000)))
            note(t, rnd.randrange(16), rnd.randrange(128), rnd.randrange(1, 200),
                 rest=rnd.randrange(0, 100), velocity=rnd.randrange(1, 128),
                 off=rnd.choice(["zero", "off"]))
        song.tracks.append(t)
    return song


SONGS = {"format0": format0, "format1": format1, "untimed": untimed,
         "scattered": scattered}


def write(directory):
    """Writes every song as NAME.mid into directory; returns the paths."""
    paths = {}
    for name, make in SONGS.items():
        paths[name] = os.path.join(directory, name + ".mid")
        make().save(paths[name])
    return paths


if __name__ == "__main__":
    write(sys.argv[1])
