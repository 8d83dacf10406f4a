#!/usr/bin/env python3
"""Writes the example setup record examples/roll.ini: an 88-hole roll.

    python3 examples/mkexample.py [OUTPUT]

The 88 holes carry the MIDI notes 21 to 108, one every 100 steps from 400
steps off the edge; holes 89 to 128 are unused and zero.
"""
import struct
import sys

RECORD_SIZE = 670


def example():
    rec = bytearray(RECORD_SIZE)
    rec[0] = 0  # LPT1
    rec[1] = 0  # MIDI channel 1
    longs = [
        240,     # baseline relative to edge (steps)
        9500,    # carriage movement limit (steps)
        2000,    # carriage step time (us)
        40,      # roller steps per increment (steps)
        3000,    # roller step time (us)
        120000,  # time value of roller increment (us)
        15000,   # punch time (us)
    ]
    for i, v in enumerate(longs):
        struct.pack_into(">i", rec, 2 + 4 * i, v)
    count = 88
    rec[30] = count
    for k in range(1, count + 1):
        rec[30 + k] = 20 + k  # MIDI note
        struct.pack_into(">i", rec, 155 + 4 * k, 300 + 100 * k)
    return bytes(rec)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/roll.ini"
    with open(out, "wb") as f:
        f.write(example())


if __name__ == "__main__":
    main()
