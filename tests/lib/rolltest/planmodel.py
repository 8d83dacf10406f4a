"""An independent reading of rollini plan's model of a song's motion, from
its rules (not from the C++), for the tests of a song's run on the machine
(steptest --song, rollpunch): the note-ons as mido (Debian's python3-mido)
plays them, each in the increment nearest its time (halves up), on the hole
of its note punched longest ago (never punched first, the lowest on a tie),
a second note-on on a hole in one increment merged, one fewer than
min_repeat increments after its hole's last too close (punched all the
same); then the machine's motion: the carriage from the baseline, in each
increment with punches to the nearer end of its holes (the one nearer the
edge on a tie) and across to the other end, standing (or punching) at each;
the roller on by the record's roller steps every increment."""

import math
from fractions import Fraction


def half_up(x):
    return math.floor(x + Fraction(1, 2))


def note_ons(path):
    """The note-ons as mido plays them, (exact us, channel 1 to 16, note), the
    times summed exactly over the tempo changes."""
    import mido  # Debian's python3-mido: only the tests that read songs need it
    mid = mido.MidiFile(path)
    out, exact, tempo = [], Fraction(0), 500000
    for m in mido.merge_tracks(mid.tracks):
        exact += Fraction(m.time * tempo, mid.ticks_per_beat)
        if m.type == "set_tempo":
            tempo = m.tempo
        elif m.type == "note_on" and m.velocity > 0:
            out.append((exact, m.channel + 1, m.note))
    return out


def model(notes, holes, settings, transpose=0, channel=0, fold=False, min_repeat=2,
          increment=None, start=0):
    """The plan of the note-ons on a record of holes ({hole: (note,
    distance)}) and settings (baseline, rollersteps, incrementtime ...): a
    dict with the counts of the summary (punched, merged, missing, too
    close, increments, holes used); the punches in the carriage's order, as
    (increment, distance); the moves from increment start on as events
    (("stop", distance), ("roller", steps)), the carriage steps, punches and
    roller steps they take; where the carriage stands when increment start
    begins and when the last ends."""
    holes_of = {}
    for k, (n, _) in sorted(holes.items()):
        holes_of.setdefault(n, []).append(k)
    T = increment or settings["incrementtime"]

    def target(n):
        t = n + transpose
        if t in holes_of:
            return t
        k = 12
        while fold and (t - k >= 0 or t + k < 128):
            for c in (t - k, t + k):
                if c in holes_of:
                    return c
            k += 12
        return None

    last, rows = {}, {}
    merged = missing = close = punched = 0
    for us, ch, note in notes:
        if (channel and ch != channel) or (not channel and ch == 10):
            continue
        t = target(note)
        if t is None:
            missing += 1
            continue
        inc = half_up(us / T)
        hole = min(holes_of[t], key=lambda k: (k in last, last.get(k, 0), k))
        if last.get(hole) == inc:
            merged += 1
            continue
        if hole in last and inc - last[hole] < min_repeat:
            close += 1
        last[hole] = inc
        punched += 1
        rows.setdefault(inc, []).append(holes[hole][1])
    increments = max(rows) + 1
    at = settings["baseline"]
    events, order, carriage, punches, begin = [], [], 0, 0, None
    for inc in range(increments):
        if inc == start:
            begin = at
        row = sorted(rows.get(inc, []))
        if row:
            lo, hi = row[0], row[-1]
            taken = row if abs(at - lo) <= abs(at - hi) else row[::-1]
            for d in taken:
                order.append((inc, d))
                if inc >= start:
                    carriage += abs(d - at)
                    punches += 1
                    events.append(("stop", d))
                at = d
        if inc >= start:
            if events and events[-1][0] == "roller":
                events[-1] = ("roller", events[-1][1] + settings["rollersteps"])
            else:
                events.append(("roller", settings["rollersteps"]))
    if begin is None:
        begin = at
    return {"punched": punched, "merged": merged, "missing": missing, "close": close,
            "increments": increments, "used": len(last), "order": order, "events": events,
            "carriage": carriage, "punches": punches,
            "roller": (increments - start) * settings["rollersteps"], "begin": begin,
            "end": at}
