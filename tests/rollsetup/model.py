"""An independent model of the editor's dialogue, for checking the real
program: given a record and the bytes on standard input it tells what the
editor prints, its exit status and the file it leaves."""
import struct

SIZE = 670
BANNER = b"Vantrel PUNCH VERSION 5.0\n\nSetup File Editor Utility\n\n"
INTRO = b"Enter a new value for each parameter or press enter to accept [default]\n\n"
LABELS = [
    b"Baseline Relative to Edge (steps)",
    b"Carriage Movement Limit (steps)",
    b"Carriage Step Time (us)",
    b"Roller Steps Per Increment (steps)",
    b"Roller Step Time (us)",
    b"Time Value of Roller Increment (us)",
    b"Punch Time (us)",
]
DISTANCE = b"  Distance from edge (steps)"
LONG_RANGE = b"Valid range : 1 to 1,000,000,000 inclusive\n"
ENDED = b"\nEnd of input : roll.ini not updated\n"
WHITE = b" \t\n\x0b\x0c\r"


def getl(rec, at):
    b = bytes(rec[at:at + 4]).ljust(4, b"\0")  # past the record reads as 0
    return struct.unpack(">i", b)[0]


def putl(rec, at, v):
    b = struct.pack(">i", v)
    for i in range(4):
        if at + i < SIZE:
            rec[at + i] = b[i]


def parse(s, bits):
    """The number at the start of s: an int, None for no digits, or
    'overflow' when it does not fit in the width."""
    i = 0
    while i < len(s) and s[i] in WHITE:
        i += 1
    neg = False
    if i < len(s) and s[i] in b"+-":
        neg = s[i] == ord("-")
        i += 1
    j = i
    while j < len(s) and 48 <= s[j] <= 57:
        j += 1
    if j == i:
        return None
    v = int(s[i:j])
    v = -v if neg else v
    if not -(2 ** (bits - 1)) <= v < 2 ** (bits - 1):
        return "overflow"
    return v


class Ended(Exception):
    pass


def lines_of(data):
    """The answers in data, as the editor reads them."""
    pos = 0
    while pos < len(data):
        nl = data.find(b"\n", pos)
        if nl < 0:
            line, pos = data[pos:], len(data)
            yield line[:79]
        else:
            line, pos = data[pos:nl], nl + 1
            if line.endswith(b"\r") and len(line) <= 80:
                line = line[:-1]
            yield line[:79]


def run(record, stdin):
    """Returns (stdout, status, file) for a run on record (bytes or None for
    a missing file) with stdin as its input."""
    out = bytearray(BANNER)
    if record is None:
        return bytes(out + b"Cannot read roll.ini\n"), 1, None
    if len(record) < SIZE:
        return bytes(out + b"Error in roll.ini : not enough data\n"), 1, record
    if len(record) > SIZE:
        return bytes(out + b"Error in roll.ini : too much data\n"), 1, record
    rec = bytearray(record)
    answers = lines_of(stdin)

    def answer():
        try:
            return next(answers)
        except StopIteration:
            raise Ended()

    def small(prompt, at, bias, lo, hi):
        msg = b"Valid range : %d to %d inclusive\n" % (lo, hi)
        while True:
            shown = rec[at] + bias
            out.extend(prompt(shown))
            line = answer()
            if not line:
                return
            v = parse(line, 16)
            v = shown if v is None else v
            if v == "overflow" or not lo <= v <= hi:
                out.extend(msg)
                continue
            rec[at] = v - bias
            return

    def long(label, at):
        while True:
            shown = getl(rec, at)
            out.extend(b"%s [%d] : " % (label, shown))
            line = answer()
            if not line:
                return
            v = parse(line, 32)
            v = shown if v is None else v
            if v == "overflow" or not 1 <= v <= 1000000000:
                out.extend(LONG_RANGE)
                continue
            putl(rec, at, v)
            return

    out.extend(INTRO)
    try:
        small(lambda v: b"LPT Port [%d] : " % v, 0, 1, 1, 4)
        small(lambda v: b"MIDI Channel [%d] : " % v, 1, 1, 1, 16)
        for i, label in enumerate(LABELS):
            long(label, 2 + 4 * i)
        small(lambda v: b"Number of Notes [%d] : " % v, 30, 0, 1, 128)
        for i in range(min(rec[30], 128)):
            small(lambda v: b"Hole #%d MIDI note [%d]: " % (i + 1, v), 31 + i, 0, 0, 127)
            long(DISTANCE, 159 + 4 * i)
    except Ended:
        return bytes(out + ENDED), 1, record
    return bytes(out), 0, bytes(rec)
