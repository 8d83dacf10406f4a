"""A small reader of Value Change Dumps (scalar wires only, as the motor
test's programs write them), and the data port bytes in them."""


class VcdError(Exception):
    pass


def parse(text):
    """Returns (timescale, names, initial, steps): timescale as written
    ("1ns"), names the wire names in declaration order, initial a dict name ->
    value ('0', '1', 'x') from $dumpvars, steps a list of (time, {name:
    value}) for every later time step, in file order (a time step with no
    changes, such as the closing one, has an empty dict)."""
    tokens = text.split()
    i = 0
    timescale = None
    ids = {}
    names = []
    initial = {}
    steps = []
    in_dumpvars = False
    defs_done = False
    while i < len(tokens):
        tok = tokens[i]
        if tok in ("$comment", "$date", "$version"):
            i = tokens.index("$end", i) + 1
        elif tok == "$timescale":
            end = tokens.index("$end", i)
            timescale = "".join(tokens[i + 1:end])
            i = end + 1
        elif tok == "$scope" or tok == "$upscope":
            i = tokens.index("$end", i) + 1
        elif tok == "$var":
            end = tokens.index("$end", i)
            kind, width, ident, name = tokens[i + 1:i + 5]
            if kind != "wire" or width != "1" or end != i + 5:
                raise VcdError("unexpected $var: %r" % tokens[i:end + 1])
            if ident in ids:
                raise VcdError("identifier %r declared twice" % ident)
            ids[ident] = name
            names.append(name)
            i = end + 1
        elif tok == "$enddefinitions":
            if tokens[i + 1] != "$end":
                raise VcdError("$enddefinitions without $end")
            defs_done = True
            i += 2
        elif tok == "$dumpvars":
            in_dumpvars = True
            i += 1
        elif tok == "$end" and in_dumpvars:
            in_dumpvars = False
            i += 1
        elif tok.startswith("#"):
            if not defs_done:
                raise VcdError("time stamp before $enddefinitions")
            t = int(tok[1:])
            if steps and t <= steps[-1][0]:
                raise VcdError("time %d after %d" % (t, steps[-1][0]))
            if t != 0 or steps or initial:
                steps.append((t, {}))
            i += 1
        elif tok[0] in "01xXzZ" and len(tok) > 1:
            ident = tok[1:]
            if ident not in ids:
                raise VcdError("unknown identifier in %r" % tok)
            if in_dumpvars:
                initial[ids[ident]] = tok[0].lower()
            elif not steps:
                raise VcdError("value change %r before any time stamp" % tok)
            else:
                steps[-1][1][ids[ident]] = tok[0].lower()
            i += 1
        else:
            raise VcdError("unexpected token %r" % tok)
    if not defs_done:
        raise VcdError("no $enddefinitions")
    return timescale, names, initial, steps


DATA_LINES = ["carriage0", "carriage1", "carriage2", "carriage3",
              "roll0", "roll1", "roll2", "roll3"]
# The control register's four outputs as written (pins 1, 14, 16, 17).
CONTROL_LINES = ["control0", "control1", "control2", "control3"]
# Every line of a dump, in its order.
LINES = DATA_LINES + ["timer2gate", "speaker"] + CONTROL_LINES + ["punch"]


def byte_of(values):
    """The data port byte of a dict of line values, None if a line is not
    0 or 1."""
    b = 0
    for bit, name in enumerate(DATA_LINES):
        v = values.get(name)
        if v not in ("0", "1"):
            return None
        b |= (v == "1") << bit
    return b


def replay(initial, steps):
    """Walks the time steps; returns a list of (time, data byte, gate,
    speaker) after every time step that changed a line (gate and speaker as
    '0', '1' or 'x')."""
    state = dict(initial)
    out = []
    for t, changes in steps:
        if not changes:
            continue
        state.update(changes)
        out.append((t, byte_of(state), state.get("timer2gate"), state.get("speaker")))
    return out


def timeline(initial, steps):
    """Walks the time steps; returns a list of (time, {name: value}) with
    every line's value after each time step that changed one."""
    state = dict(initial)
    out = []
    for t, changes in steps:
        if changes:
            state.update(changes)
            out.append((t, dict(state)))
    return out


def control_of(values):
    """The control register's byte of a dict of line values (its four
    outputs), None while a bit is not 0 or 1."""
    b = 0
    for bit, name in enumerate(CONTROL_LINES):
        v = values.get(name)
        if v not in ("0", "1"):
            return None
        b |= (v == "1") << bit
    return b


def data_writes(states, start):
    """The (time, byte) of every data port write in the states of replay(),
    given the byte before the first (None if unknown). Every write of the
    motor test changes the byte (no step repeats the pattern before it), so
    they are the time steps where the byte changed."""
    out = []
    last = start
    for t, b, _, _ in states:
        if b != last:
            out.append((t, b))
            last = b
    return out
