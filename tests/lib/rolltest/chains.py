"""Held notes and pedals as the rules say a roll punches them, read here on
their own, for the tests that hold the programs against them (rollini plan,
arrange and fit; steptest --song):

- A note is struck (one punch in the increment of its note-on, the nearest,
  halves up) or held: a chain of punches on its hole from that increment to
  the last one before its note-off's, at least one, a punch every CHAIN
  increments.
- A pedal with a hole is held while the song has it at 64 or more on the
  pedals' channel (the one the notes are taken from, else the record's).
- A strike on a hole (a note-on, a pedal's press) in the increment its last
  chain began in is merged into it (a note-on a finding, a press not); one
  fewer than MIN_REPEAT increments after its last chain began is too close
  (a finding; left out with leave_close, else punched, the chain before cut
  to its first punch); else the chain before ends early enough that the
  increments between its last punch and the strike are at least MIN_REPEAT.
- A note-on takes the hole of its note struck longest ago (never struck
  first), the lowest on a tie; a note-off of a note that holds a hole lets
  go of the held one of its note's holes struck longest ago; a hole is held
  as long as any note-on (or its pedal) holds it, and its chain ends with
  the last note-off. A chain still held at the end is held to the song's
  last event the plan keeps: a note-on, with held notes a note-off, on the
  channels kept; a change of a pedal with a hole on the pedals' channel.

Only the standard library: the songs come as events, which events() reads
from a mido.MidiFile."""

import math
from fractions import Fraction

PEDALS = {64: 0, 67: 1}  # controller: pedal
NAMES = ("sustain", "soft")


def half_up(x):
    return math.floor(x + Fraction(1, 2))


def events(mid):
    """The events of a mido.MidiFile as the plan reads them: (tick, exact
    us, kind, channel 1 to 16, data) in playback order, kind "on" (a
    note-on of a velocity above 0), "off" (a note-off or a note-on of
    velocity 0) or "sustain" and "soft" (data the pedal's value)."""
    import mido
    out, tick, exact, tempo = [], 0, Fraction(0), 500000
    for m in mido.merge_tracks(mid.tracks):
        tick += m.time
        exact += Fraction(m.time * tempo, mid.ticks_per_beat)
        if m.type == "set_tempo":
            tempo = m.tempo
        elif m.type == "note_on" and m.velocity > 0:
            out.append((tick, exact, "on", m.channel + 1, m.note))
        elif m.type in ("note_on", "note_off"):
            out.append((tick, exact, "off", m.channel + 1, m.note))
        elif m.type == "control_change" and m.control in PEDALS:
            out.append((tick, exact, NAMES[PEDALS[m.control]], m.channel + 1, m.value))
    return out


def target_note(holes_of, n, transpose, fold):
    """The note a note-on of n punches (holes_of: note: its holes), or None."""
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


class Chain:
    def __init__(self, order, hole, first, held, what, kind):
        self.order, self.hole, self.first = order, hole, first
        self.end = None if held else first  # None: held, its end to come
        self.what = what  # ("note", note) or ("pedal", 0 or 1)
        self.kind = kind

    def last(self, chain):
        return self.first + (self.end - self.first) // chain * chain


def plan(evs, holes, increment, channel_of_record, held=False, sustain=0, soft=0,
         transpose=0, channel=0, fold=False, min_repeat=2, chain=1, leave_close=False):
    """The plan of the events evs on the holes {hole: (note, distance)} in
    use, increments of increment us: a dict of its punches as (increment,
    hole, kind, first, last) in the order of their increments and, in one,
    of their chains' strikes; its chains as (hole, first increment, last
    punch's increment, ("note", note) or ("pedal", p)); and its counts."""
    pedal_hole = [sustain if 1 <= sustain <= len(holes) else 0,
                  soft if 1 <= soft <= len(holes) and soft != sustain else 0]
    holes_of = {}
    for k, (n, _) in sorted(holes.items()):
        if k not in pedal_hole:
            holes_of.setdefault(n, []).append(k)
    pedal_channel = channel or channel_of_record
    chained = held or any(pedal_hole)

    chains, current = [], {}  # every chain; hole: its last chain
    holding = {}  # hole: note-ons (or its pedal) holding it
    sounding = {}  # (channel, note): note-ons that hold a hole
    down, holds = [False, False], [False, False]
    c = {"note_ons": 0, "punched": 0, "merged": 0, "missing": 0, "too_close": 0,
         "presses": [0, 0], "pedal_close": [0, 0]}
    last_event = None

    def strike(hole, inc, holding_it, what):
        """Returns whether the strike holds the hole."""
        ch = current.get(hole)
        if ch is not None and ch.first == inc:
            if holding_it:
                holding[hole] = holding.get(hole, 0) + 1
                ch.end = None
            if what[0] == "note":
                c["merged"] += 1
                ch.kind = "merged"
            return holding_it
        kind = "punch"
        if ch is not None and inc - ch.first < min_repeat:
            kind = "too_close"
            if what[0] == "note":
                c["too_close"] += 1
            else:
                c["pedal_close"][what[1]] += 1
            if leave_close:
                return False
            ch.end = ch.first
        elif ch is not None:
            # The last punch at least min_repeat before the strike.
            bound = inc - min_repeat
            if ch.end is None or ch.end > bound:
                ch.end = bound
            ch.end = ch.last(chain)
        new = Chain(len(chains), hole, inc, holding_it, what, kind)
        chains.append(new)
        current[hole] = new
        if holding_it:
            holding[hole] = holding.get(hole, 0) + 1
        if what[0] == "note":
            c["punched"] += 1
        else:
            c["presses"][what[1]] += 1
        return holding_it

    def release(hole, inc):
        holding[hole] -= 1
        if holding[hole] == 0:
            ch = current[hole]
            ch.end = max(ch.first, inc - 1)

    for _, us, kind, ch, data in evs:
        inc = half_up(us / increment)
        if kind == "on":
            if (ch != channel) if channel else ch == 10:
                continue
            c["note_ons"] += 1
            last_event = inc
            t = target_note(holes_of, data, transpose, fold)
            if t is None:
                c["missing"] += 1
                continue
            # Never punched first, then the one whose chain began longest
            # ago; of two in one increment the lower, with chains the one
            # begun first.
            hole = min(holes_of[t], key=lambda k: (
                k in current, current[k].first if k in current else 0,
                current[k].order if k in current and chained else k))
            if strike(hole, inc, held, ("note", t)):
                sounding[ch, data] = sounding.get((ch, data), 0) + 1
        elif kind == "off":
            if not held or ((ch != channel) if channel else ch == 10):
                continue
            last_event = inc
            if not sounding.get((ch, data)):
                continue
            sounding[ch, data] -= 1
            t = target_note(holes_of, data, transpose, fold)
            # The chain begun longest ago, of two in one increment the one
            # begun first.
            hole = min((k for k in holes_of[t] if holding.get(k)),
                       key=lambda k: (current[k].first, current[k].order))
            release(hole, inc)
        else:
            p = NAMES.index(kind)
            if not pedal_hole[p] or ch != pedal_channel:
                continue
            last_event = inc
            if (data >= 64) == down[p]:
                continue
            down[p] = data >= 64
            if down[p]:
                holds[p] = strike(pedal_hole[p], inc, True, ("pedal", p))
            elif holds[p]:
                holds[p] = False
                release(pedal_hole[p], inc)
    for hole, n in holding.items():
        if n > 0:
            ch = current[hole]
            ch.end = max(ch.first, last_event)

    punches = []
    for ch in chains:
        last = ch.last(chain)
        for i in range(ch.first, last + 1, chain):
            punches.append((i, ch.order, ch.hole, ch.kind if i == ch.first else "punch",
                            i == ch.first, i == last))
    punches.sort()
    c["punches"] = len(punches)
    note_chains = [ch for ch in chains if ch.what[0] == "note"]
    c["note_punches"] = sum((ch.last(chain) - ch.first) // chain + 1 for ch in note_chains)
    c["longest"] = max([(ch.last(chain) - ch.first) // chain + 1 for ch in note_chains],
                       default=0)
    c["pedal_punches"] = [sum((ch.last(chain) - ch.first) // chain + 1 for ch in chains
                              if ch.what == ("pedal", p)) for p in (0, 1)]
    c["increments"] = punches[-1][0] + 1 if punches else 0
    c["pedal_hole"] = pedal_hole
    return {"punches": [(i, h, k, f, l) for i, _, h, k, f, l in punches],
            "chains": [(ch.hole, ch.first, ch.last(chain), ch.what) for ch in chains],
            "counts": c}
