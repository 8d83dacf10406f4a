"""An independent model of the editor's dialogue, for checking the real
program: given a record and the bytes on standard input it tells what the
editor prints, its exit status and the file it leaves."""
from rolltest import record as layout
from rolltest.editor import BANNER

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
    failed = layout.load_message(record)
    if failed:
        return bytes(out + failed), 1, record
    rec = bytearray(record)
    answers = lines_of(stdin)

    def answer():
        try:
            return next(answers)
        except StopIteration:
            raise Ended()

    def small(prompt, name, hole, bias, lo, hi):
        msg = b"Valid range : %d to %d inclusive\n" % (lo, hi)
        while True:
            shown = layout.field(rec, name, hole) + bias
            out.extend(prompt(shown))
            line = answer()
            if not line:
                return
            v = parse(line, 16)
            v = shown if v is None else v
            if v == "overflow" or not lo <= v <= hi:
                out.extend(msg)
                continue
            layout.setfield(rec, name, v - bias, hole)
            return

    def long(label, name, hole=None):
        while True:
            shown = layout.field(rec, name, hole)
            out.extend(b"%s [%d] : " % (label, shown))
            line = answer()
            if not line:
                return
            v = parse(line, 32)
            v = shown if v is None else v
            if v == "overflow" or not 1 <= v <= 1000000000:
                out.extend(LONG_RANGE)
                continue
            layout.setfield(rec, name, v, hole)
            return

    out.extend(INTRO)
    try:
        small(lambda v: b"LPT Port [%d] : " % v, "port", None, 1, 1, 4)
        small(lambda v: b"MIDI Channel [%d] : " % v, "channel", None, 1, 1, 16)
        for name, label in zip(layout.LONGS, LABELS):
            long(label, name)
        small(lambda v: b"Number of Notes [%d] : " % v, "count", None, 0, 1, 128)
        for k in range(1, layout.holes_in_use(rec) + 1):
            small(lambda v: b"Hole #%d MIDI note [%d]: " % (k, v), "note", k, 0, 0, 127)
            long(DISTANCE, "distance", k)
    except Ended:
        return bytes(out + ENDED), 1, record
    return bytes(out), 0, bytes(rec)
