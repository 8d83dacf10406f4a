"""The 670-byte setup record as the tests of its programs see it: its layout
(stated here once), records made and read by field name, the files no
program loads and what the programs say about loading and saving one.

Values are as stored: the port and the channel are the byte, one less than
the editor shows; longs are signed 32-bit, most significant byte first."""

import struct

SIZE = 670
HOLES = 128  # entries in each hole table, whatever the count says

# The ten settings in record order: offset and width.
SETTINGS = {
    "port": (0, 1),
    "channel": (1, 1),
    "baseline": (2, 4),
    "carriagelimit": (6, 4),
    "carriagesteptime": (10, 4),
    "rollersteps": (14, 4),
    "rollersteptime": (18, 4),
    "incrementtime": (22, 4),
    "punchtime": (26, 4),
    "count": (30, 1),
}
# The seven longs, in the order the editor asks for them.
LONGS = [name for name, (_, width) in SETTINGS.items() if width == 4]
# The two fields of each hole: the offset of hole 1's, and the width. Hole
# 128's distance runs past the record: only its upper three bytes are kept.
HOLE_FIELDS = {"note": (31, 1), "distance": (159, 4)}


def offset(name, hole=None):
    """Where a setting, or hole's field (hole 1 to 128), starts."""
    if hole is None:
        return SETTINGS[name][0]
    assert 1 <= hole <= HOLES, hole
    first, width = HOLE_FIELDS[name]
    return first + width * (hole - 1)


def _width(name, hole):
    return (SETTINGS[name] if hole is None else HOLE_FIELDS[name])[1]


def field(rec, name, hole=None):
    """The stored value of a setting or of a hole's field; bytes of a long
    past the record count as 0."""
    at, width = offset(name, hole), _width(name, hole)
    if width == 1:
        return rec[at]
    return struct.unpack(">i", bytes(rec[at:at + 4]).ljust(4, b"\0"))[0]


def setfield(rec, name, value, hole=None):
    """Stores value (a byte, or a long's bytes but those past the record) in
    the bytearray rec."""
    at, width = offset(name, hole), _width(name, hole)
    if width == 1:
        rec[at] = value
    else:
        rec[at:min(at + 4, SIZE)] = struct.pack(">i", value)[:SIZE - at]


def record(base=None, fill=0, notes=None, distances=None, **settings):
    """A record: base (bytes) or SIZE bytes of fill, with the settings named
    as keywords (port=6, count=5, punchtime=12000) and the holes' notes and
    distances ({hole: value}) changed."""
    rec = bytearray(base) if base is not None else bytearray([fill]) * SIZE
    assert len(rec) == SIZE
    for name, value in settings.items():
        setfield(rec, name, value)
    for name, values in (("note", notes), ("distance", distances)):
        for hole, value in (values or {}).items():
            setfield(rec, name, value, hole)
    return bytes(rec)


def holes_in_use(rec):
    """Holes 1 to the count, at most 128."""
    return min(field(rec, "count"), HOLES)


def load_message(data, shown=b"roll.ini"):
    """What rollsetup says of a record file holding data (None: there is
    none) when it cannot load it (rollini: rollini_load_message); None when
    it loads."""
    if data is None:
        return b"Cannot read %s\n" % shown
    if len(data) < SIZE:
        return b"Error in %s : not enough data\n" % shown
    if len(data) > SIZE:
        return b"Error in %s : too much data\n" % shown
    return None


def cannot_update(why=None, shown=b"roll.ini"):
    """What the editor says when a save fails (and why, when it knows);
    rollini says the same lines after its name (rollini_says)."""
    return b"Cannot update %s\n" % shown + (why + b"\n" if why else b"")


def rollini_says(lines, reason=None):
    """rollini's form of the message lines the editor prints: each line after
    "rollini: ", the first ending with the system's reason when given."""
    out = b""
    for i, line in enumerate(lines.split(b"\n")[:-1]):
        out += b"rollini: " + line + (b": " + reason if i == 0 and reason else b"") + b"\n"
    return out


def rollini_load_message(data, shown=b"roll.ini"):
    """What rollini says of a record file holding data (None: there is none)
    that it cannot load: the editor's message, with the reason for a
    missing file."""
    return rollini_says(load_message(data, shown),
                        b"No such file or directory" if data is None else None)


# roll.ini as it may be found (None: missing) that neither program loads,
# and the message the editor gives for it.
LOAD_FAILURES = tuple((data, load_message(data))
                      for data in (None, b"", bytes(SIZE - 1), bytes(SIZE + 1)))


ROLLINI_COMMANDS = (b"show", b"export", b"import", b"new", b"set", b"calibrate", b"fit",
                    b"plan", b"arrange", b"check")


def rollini_try(message):
    """The line after rollini's wrong command line whose first line (after
    "rollini: ") is message: the help of the command it names, else the
    program's."""
    command = message.split(b":", 1)[0]
    if command in ROLLINI_COMMANDS:
        return b"Try 'rollini %s --help' for more information.\n" % command
    return b"Try 'rollini --help' for more information.\n"
