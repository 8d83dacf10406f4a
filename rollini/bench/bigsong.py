#!/usr/bin/env python3
"""Writes a large, dense, deterministic Standard MIDI File for the plan's
benchmark (planbench.py): the largest song rollini reads.

    bigsong.py OUT.mid [--size BYTES] [--seed N] [--repeat FRACTION]
               [--offs FRACTION] [--bare]

One track (format 0), 960 ticks per quarter note, a tempo of 500,000 us a
quarter note and a 4/4 time signature at tick 0 (--bare: neither, so the
times have no bar and beat), then note-ons on channel 1 with running status
(one status byte for the whole song), each event 3 bytes: a one-byte delta,
the note, the velocity. The file is exactly BYTES long
(default 16,770,027; at most 16 MiB = 16,777,216 is what rollini reads): with
no note-offs that is (BYTES - 42) / 3 note-ons ((BYTES - 27) / 3 with --bare:
5,590,000 for the default size), the few bytes left over going into two-byte
deltas (rests of 128 to 255 ticks).

The music is made so that a plan of it on the piano roll of examples/roll.ini
(MIDI 21 to 108, increments of 120 ms, a too-close gap under 2 increments)
has all of: plain punches, merged note-ons (the same hole twice in one
increment), too-close punches, and a few missing notes (note-ons outside
21..108):
  - 35 % of note-ons come with delta 0 (chords), the rest 1..127 ticks;
  - 15 % (--repeat) repeat one of the last four notes (trills, repeated
    notes): the more, the more merged and too-close findings;
  - the rest walk from the previous note by -7..+7 semitones, reflected at
    the ends of 21..108;
  - 1 in 2,000 is outside 21..108 (0..20 or 109..127).

--offs FRACTION: after that fraction of note-ons (0 to 1; default 0) comes a
note-off of the note before, as a velocity-0 note-on with running status
(also 3 bytes), so fewer note-ons fit in BYTES. Default 0: a roll punches
note-ons only, and 3 bytes an event is the densest a file can be.

Python standard library only. Prints the file's size and its note-ons.
"""

import argparse
import random
import sys

TICKS_PER_QUARTER = 960
HEADER = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + \
    (1).to_bytes(2, "big") + TICKS_PER_QUARTER.to_bytes(2, "big")
TEMPO = b"\x00\xff\x51\x03" + (500000).to_bytes(3, "big")
METER = b"\x00\xff\x58\x04\x04\x02\x18\x08"  # 4/4
END = b"\x00\xff\x2f\x00"
LIMIT = 16 << 20
LOW, HIGH = 21, 108


def generate(size, seed, offs, repeat=0.15, bare=False):
    # Fixed bytes: header, chunk header, tempo, meter, the one status byte,
    # end of track; everything else is 3-byte events.
    meta = b"" if bare else TEMPO + METER
    fixed = len(HEADER) + 8 + len(meta) + 1 + len(END)
    if size < fixed + 3:
        raise ValueError("--size must be at least %d" % (fixed + 3))
    events, longdeltas = divmod(size - fixed, 3)
    if longdeltas > events:
        raise ValueError("--size too small")
    rng = random.Random(seed)
    rand = rng.random
    randint = rng.randint
    body = bytearray()
    body += meta
    noteons = 0
    recent = [60, 62, 64, 65]
    note = 60
    # The events that get a two-byte delta, spread through the song.
    step = max(1, events // (longdeltas + 1))
    longat = set(range(step, events, step)[:longdeltas]) if longdeltas else set()
    if len(longat) < longdeltas:
        raise ValueError("--size too small")
    i = 0
    pendingoff = None
    while i < events:
        if i in longat:
            d = randint(128, 255)
            body += bytes([0x80 | (d >> 7), d & 0x7f])
        else:
            d = 0 if rand() < 0.35 else randint(1, 127)
            body.append(d)
        if i == 0:
            body.append(0x90)  # channel 1; running status from here on
        if pendingoff is not None:
            body += bytes([pendingoff, 0])
            pendingoff = None
            i += 1
            continue
        r = rand()
        if r < 0.0005:
            n = randint(0, LOW - 1) if rand() < 0.5 else randint(HIGH + 1, 127)
        elif r < 0.0005 + repeat:
            n = recent[randint(0, 3)]
        else:
            note += randint(-7, 7)
            if note < LOW:
                note = 2 * LOW - note
            elif note > HIGH:
                note = 2 * HIGH - note
            n = note
        if LOW <= n <= HIGH:
            recent[noteons % 4] = n
        body += bytes([n, randint(40, 110)])
        noteons += 1
        if offs > 0 and rand() < offs and i + 1 < events:
            pendingoff = n
        i += 1
    body += END
    data = HEADER + b"MTrk" + len(body).to_bytes(4, "big") + bytes(body)
    assert len(data) == size, (len(data), size)
    return data, noteons


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("out", help="the MIDI file to write")
    p.add_argument("--size", type=int, default=16770027,
                   help="the file's size in bytes (default 16770027)")
    p.add_argument("--seed", type=int, default=27, help="random seed (default 27)")
    p.add_argument("--offs", type=float, default=0.0,
                   help="fraction of note-ons followed by a note-off (default 0)")
    p.add_argument("--repeat", type=float, default=0.15,
                   help="fraction of note-ons repeating a recent note (default 0.15)")
    p.add_argument("--bare", action="store_true",
                   help="no tempo and no time signature: only note-ons")
    a = p.parse_args()
    if not 0 <= a.offs <= 1:
        p.error("--offs takes a fraction from 0 to 1")
    if not 0 <= a.repeat <= 0.999:
        p.error("--repeat takes a fraction from 0 to 0.999")
    if a.size > LIMIT:
        print("warning: %d bytes is over rollini's 16 MiB limit" % a.size,
              file=sys.stderr)
    try:
        data, noteons = generate(a.size, a.seed, a.offs, a.repeat, a.bare)
    except ValueError as e:
        p.error(str(e))
    with open(a.out, "wb") as f:
        f.write(data)
    print("%s: %d bytes, %d note-ons" % (a.out, len(data), noteons))


if __name__ == "__main__":
    main()
