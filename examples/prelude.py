"""Writes examples/prelude.mid, a short chordal prelude for a player piano, with mido.

    /usr/bin/python3 examples/prelude.py [OUT.mid]

Format 0, 480 ticks per quarter note, 4/4 at 72 beats a minute, channel 1:
eight bars of broken chords, each bar a chord rising in eighth notes under the
sustain pedal (controller 64), which goes up at each new chord and down again
a sixteenth later, so that the chord rings while its notes are short; a last
chord of two bars, held with its keys down.
"""
import sys

import mido

TICKS = 480
# Each bar's chord from its bass up, as MIDI notes.
CHORDS = [
    [48, 55, 60, 64],  # C
    [45, 52, 57, 60],  # A minor
    [41, 48, 53, 57],  # F
    [43, 50, 55, 59],  # G
    [48, 55, 60, 64],  # C
    [50, 57, 62, 65],  # D minor
    [43, 53, 55, 59],  # G7
]
LAST = [36, 48, 55, 60, 64]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/prelude.mid"
    events = []  # (tick, message)
    eighth = TICKS // 2
    for bar, chord in enumerate(CHORDS):
        start = 4 * TICKS * bar
        # The pedal up as the chord comes, down a sixteenth after.
        if bar > 0:
            events.append((start, mido.Message("control_change", control=64, value=0)))
        events.append((start + eighth // 2,
                       mido.Message("control_change", control=64, value=127)))
        # The chord up and down again, an eighth a note, each key let go at
        # once: the pedal holds them.
        for i, note in enumerate(chord + chord[::-1]):
            at = start + i * eighth
            events.append((at, mido.Message("note_on", note=note, velocity=64)))
            events.append((at + eighth - 20, mido.Message("note_on", note=note, velocity=0)))
    start = 4 * TICKS * len(CHORDS)
    events.append((start, mido.Message("control_change", control=64, value=0)))
    for note in LAST:
        events.append((start, mido.Message("note_on", note=note, velocity=70)))
        events.append((start + 8 * TICKS, mido.Message("note_on", note=note, velocity=0)))
    song = mido.MidiFile(type=0, ticks_per_beat=TICKS)
    track = mido.MidiTrack([
        mido.MetaMessage("track_name", name="Prelude"),
        mido.MetaMessage("time_signature", numerator=4, denominator=4),
        mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(72)),
    ])
    at = 0
    for tick, m in sorted(events, key=lambda e: e[0]):
        track.append(m.copy(time=tick - at))
        at = tick
    song.tracks.append(track)
    song.save(out)


if __name__ == "__main__":
    main()
