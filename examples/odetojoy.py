"""Writes examples/odetojoy.mid, the theme of Beethoven's "Ode to Joy", with mido.

    /usr/bin/python3 examples/odetojoy.py [OUT.mid]

Format 1, 480 ticks per quarter note: a tempo track (4/4, 120 then 100 beats a
minute for the last four bars), the tune on channel 1, a bass line on channel 2
that runs down to C1 and a drum part on channel 10.
"""
import sys

import mido

TICKS = 480
# The tune in C, as (MIDI note, quarter notes); four phrases of four bars.
E, F, G, D, C, G3 = 64, 65, 67, 62, 60, 55
TUNE = (
    [(E, 1), (E, 1), (F, 1), (G, 1), (G, 1), (F, 1), (E, 1), (D, 1),
     (C, 1), (C, 1), (D, 1), (E, 1), (E, 1.5), (D, 0.5), (D, 2)]
    + [(E, 1), (E, 1), (F, 1), (G, 1), (G, 1), (F, 1), (E, 1), (D, 1),
       (C, 1), (C, 1), (D, 1), (E, 1), (D, 1.5), (C, 0.5), (C, 2)]
    + [(D, 1), (D, 1), (E, 1), (C, 1), (D, 1), (E, 0.5), (F, 0.5), (E, 1), (C, 1),
       (D, 1), (E, 0.5), (F, 0.5), (E, 1), (D, 1), (C, 1), (D, 1), (G3, 2)]
    + [(E, 1), (E, 1), (F, 1), (G, 1), (G, 1), (F, 1), (E, 1), (D, 1),
       (C, 1), (C, 1), (D, 1), (E, 1), (D, 1.5), (C, 0.5), (C, 2)]
)
# One bass note a bar (two in the cadences), the last phrase an octave lower.
BASS = (
    [(48, 4), (43, 4), (48, 4), (43, 2), (43, 2)]
    + [(48, 4), (43, 4), (48, 4), (43, 2), (36, 2)]
    + [(43, 4), (48, 4), (43, 4), (43, 2), (31, 2)]
    + [(36, 4), (31, 4), (36, 4), (31, 2), (24, 2)]
)
KICK, HIHAT = 36, 42


def notes(track, channel, parts, velocity):
    """Note-ons and velocity-0 note-offs, each note 90% of its length."""
    rest = 0
    for note, quarters in parts:
        length = int(quarters * TICKS)
        on = int(length * 0.9)
        track.append(mido.Message("note_on", channel=channel, note=note,
                                  velocity=velocity, time=rest))
        track.append(mido.Message("note_on", channel=channel, note=note,
                                  velocity=0, time=on))
        rest = length - on


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/odetojoy.mid"
    song = mido.MidiFile(type=1, ticks_per_beat=TICKS)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("track_name", name="Ode to Joy"))
    tempo.append(mido.MetaMessage("time_signature", numerator=4, denominator=4))
    tempo.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120)))
    tempo.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(100),
                                  time=12 * 4 * TICKS))
    tune = mido.MidiTrack([mido.Message("program_change", channel=0, program=0)])
    notes(tune, 0, TUNE, 80)
    bass = mido.MidiTrack([mido.Message("program_change", channel=1, program=32)])
    notes(bass, 1, BASS, 70)
    drums = mido.MidiTrack()
    notes(drums, 9, [(KICK if beat % 2 == 0 else HIHAT, 1) for beat in range(64)], 60)
    song.tracks += [tempo, tune, bass, drums]
    song.save(out)


if __name__ == "__main__":
    main()
