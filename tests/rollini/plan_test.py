"""Runs the real "rollini plan" on songs that mido wrote and compares its report,
byte for byte, with one made here from mido's own reading of the same files by
the rules of the plan; its JSON, figure by figure; and its picture, parsed as
XML circle by circle and rendered by rsvg-convert.

    /usr/bin/python3 plan_test.py ROLLINI SOURCEDIR
"""
import json
import math
import os
import re
import resource
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

import mido
from rolltest import record
from rolltest import run as runtest
from rolltest.record import LOAD_FAILURES, rollini_load_message

import songs
from songtest import EXAMPLE, ODE, ROLLINI, Song, half_up, run

SVGNS = "{http://www.w3.org/2000/svg}"
KEPT = "channels 1 to 9 and 11 to 16"
TRY = "Try 'rollini plan --help' for more information.\n"
with open(EXAMPLE, "rb") as _f:
    EXAMPLE_BYTES = _f.read()


def with_holes(notes, distances, limit=None, steps=40, increment=120000, base=EXAMPLE):
    """The example record with these holes (note, distance), the others
    cleared, and settings."""
    with open(base, "rb") as f:
        rec = f.read()
    holes = range(1, record.HOLES + 1)
    rec = record.record(rec, notes={k: 0 for k in holes}, distances={k: 0 for k in holes})
    return record.record(rec, count=len(notes), carriagelimit=limit or max(distances) + 100,
                         rollersteps=steps, incrementtime=increment,
                         notes=dict(enumerate(notes, 1)),
                         distances=dict(enumerate(distances, 1)))


# A 10-hole strip: E4 on two holes (7 and 8) so that fast repeats alternate,
# no F, no B, G only in octaves 3 and 5; distances not in note order, so the
# carriage's nearer end is not always the lower hole.
STRIP_NOTES = [48, 50, 52, 55, 57, 60, 64, 64, 72, 79]
STRIP = with_holes(STRIP_NOTES, [300, 460, 620, 780, 940, 1100, 1260, 1420, 1900, 1580],
                   steps=25, increment=100000)


# 9 tracks an inch at 100 steps a track, 0.03 mm a roller step, 1.8 mm holes:
# 1.2 mm an increment of the example record. A strip of 0.25 mm increments
# (25 steps of 0.01 mm), where a repeat of 2 increments overlaps 1.8 mm holes.
SIZED = ("0.0282", "0.03", "1.8")
SIZEDSTRIP = ("0.05", "0.01", "1.8")
# An 11.25-inch piano roll with a leader and a trailer; a 96 mm strip with a
# leader only, of a length that is no whole number of roller steps.
SIZEDROLL = SIZED + ("285.75", "300", "100")
SIZEDPAPER = SIZEDSTRIP + ("96", "50.005", None)
SIZEKEYS = ("carriagemm", "rollermm", "holemm", "paperwidth", "leader", "trailer")

name = songs.name


def named(n):
    return "%s (%d)" % (name(n), n)


def plural(n, one, many):
    return "%d %s" % (n, one if n == 1 else many)


def signed(t):
    return "+%d" % t if t > 0 else str(t)


def decimals(x, places):
    v = half_up(x * 10 ** places)
    return "%d.%0*d" % (v // 10 ** places, places, v % 10 ** places)


def clock(us):
    s = half_up(Fraction(us, 10 ** 6))
    return "%d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)


def at_text(w):
    bar = "%d:%d, " % (w["bar"], w["beat"]) if w["bar"] is not None else ""
    return "%s%d.%03d s" % (bar, w["ms"] // 1000, w["ms"] % 1000)


def target_note(holes_of, n, transpose, fold):
    """The note a note-on punches (holes_of: note: its holes), and whether
    --fold moved it by octaves to get there; None when it has no hole."""
    t = n + transpose
    if t in holes_of:
        return t, False
    k = 12
    while fold and (t - k >= 0 or t + k < 128):
        for c in (t - k, t + k):
            if c in holes_of:
                return c, True
        k += 12
    return None, False


def beat_times(song, last):
    """The song's beats, each the note of its time signature (a quarter
    before the first and without any), each signature starting a bar: their
    exact times in us, from 0 to the first beat after tick last; None when a
    beat is no whole number of ticks."""
    tpq = song.mid.ticks_per_beat
    meters = song.meters
    b, den, i, ticks = 0, 4, 0, [0]
    while True:
        while i < len(meters) and meters[i][0] <= b:
            den = meters[i][2]
            i += 1
        if b > last:
            break
        if (4 * tpq) % den:
            return None
        nxt = b + 4 * tpq // den
        if i < len(meters) and meters[i][0] < nxt:
            nxt = meters[i][0]  # the beat ends where the new bar starts
        ticks.append(nxt)
        b = nxt
    return [song.us(t) for t in ticks]


def beat_gaps(times, T):
    """The increments of T us between the beats, fewest and most, and
    whether each beat is the whole number of increments nearest its
    length."""
    gaps = [half_up(b / T) - half_up(a / T) for a, b in zip(times, times[1:])]
    even = all(g == half_up((b - a) / T) for g, (a, b) in zip(gaps, zip(times, times[1:])))
    return min(gaps), max(gaps), even


def beats_of(song, last, T):
    """The beats' JSON: their lengths, their gaps at T, and for uneven ones
    the increment times of 10 ms to 10 s nearest to T that make every beat
    whole, tried (32 on each side at most) at k increments to the beat of the
    longest run of one length, k from T's count down for those above and up
    for those below."""
    times = beat_times(song, last)
    if times is None:
        return None
    lengths = [b - a for a, b in zip(times, times[1:])]
    fewest, most, even = beat_gaps(times, T)
    common, run, best = None, 0, 0
    for i, length in enumerate(lengths):
        run = run + 1 if i and length == lengths[i - 1] else 1
        if run > best:
            common, best = length, run

    def ms(x):
        return float(decimals(x / 1000, 3))

    def gaps_json(f, m):
        return {"fewest_increments": f, "most_increments": m}

    def whole(us):
        f, m, e = beat_gaps(times, us)
        return ({"increment_us": us, **gaps_json(f, m)} if e else None), e

    below = above = None
    if not even:
        k0, kmost = math.floor(common / T), math.floor(common / 10000)
        tried = 0
        for k in range(min(k0, kmost), 0, -1):
            us = half_up(common / k)
            if us <= T or us < 10000:
                continue
            if us > 10 ** 7 or tried == 32:
                break
            tried += 1
            above, found = whole(us)
            if found:
                break
        tried, k = 0, k0 + 1
        while tried < 32:
            us = half_up(common / k)
            k += 1
            if us < 10000:
                break
            if us >= T or us > 10 ** 7:
                continue
            tried += 1
            below, found = whole(us)
            if found:
                break
    ends = [w["increment_us"] for w in (below, above) if w]
    nearest = (min(ends, key=lambda us: (abs(us - T), us)) if ends else None)
    return {"shortest_ms": ms(min(lengths)), "longest_ms": ms(max(lengths)),
            **gaps_json(fewest, most), "even": even, "whole_below": below,
            "whole_above": above, "nearest_us": nearest}


def plan(song, rec, transpose=0, channel=0, fold=False, min_repeat=2, increment=None,
         mm=None, sizes=None):
    """The plan by the rules, as the JSON object the program should print.
    sizes: the record's sizes file, (carriagemm, rollermm, holemm[,
    paperwidth, leader, trailer]) as strings or None; mm: --mm, in place of
    the first two."""
    C, R, H, P, L, Tr = (Fraction(x) if x else None
                         for x in (tuple(sizes or ()) + (None,) * 6)[:6])
    if mm:
        C, R = (Fraction(x) for x in mm.split(","))
    # The paper: its width (None: the carriage movement limit's), the leader
    # and the trailer, fed by the roller at its nearest step.
    L, Tr = L or 0, Tr or 0
    roll_feed = half_up(L / R) + half_up(Tr / R) if R else 0
    count = record.holes_in_use(rec)
    holes = {k: (record.field(rec, "note", k), record.field(rec, "distance", k))
             for k in range(1, count + 1)}
    holes_of = {}
    for k, (n, _) in sorted(holes.items()):
        holes_of.setdefault(n, []).append(k)
    T = increment or record.field(rec, "incrementtime")
    steps = record.field(rec, "rollersteps")
    bridge = None
    if isinstance(min_repeat, str):
        # A bridge of paper: too close under (bridge + hole) / increment;
        # typed in mm or in inches of 25.4 mm.
        bridge = Fraction(min_repeat[:-2]) * (Fraction(254, 10) if min_repeat.endswith("in")
                                              else 1)
        min_repeat = max(1, math.ceil((bridge + H) / (steps * R)))
    kept = [n for n in song.notes if (n[2] == channel if channel else n[2] != 10)]

    def target(n):
        return target_note(holes_of, n, transpose, fold)

    last_punch, last_noteon = {}, {}  # hole: increment; hole: (us, increment)
    punches, findings, missing, folded = [], [], {}, {}
    merged = close = 0
    shortest = None
    for tick, us, _, note in kept:
        w = song.when(tick, us)
        t, moved = target(note)
        sounding = note + transpose
        if t is None or moved:
            table = missing if t is None else folded
            table.setdefault(sounding, {"to": t, "count": 0, "first": w})["count"] += 1
            if t is None:
                continue
        inc = half_up(us / T)
        # Longest ago: never punched first, then the lowest increment; the
        # lowest-numbered hole on a tie.
        hole = min(holes_of[t], key=lambda k: (k in last_punch, last_punch.get(k, 0), k))
        if hole in last_noteon:
            gap = us - last_noteon[hole][0]
            if shortest is None or gap < shortest[0]:
                shortest = (gap, {"hole": hole, "note": t, "name": name(t),
                                  "ms": half_up(gap / 1000),
                                  "increments": inc - last_noteon[hole][1], "at": w})
        last_noteon[hole] = (us, inc)
        if last_punch.get(hole) == inc:
            merged += 1
            findings.append(("merged", hole, t, inc, 0, w))
            punches[-1 - [p[1] for p in reversed(punches)].index(hole)][2] = "merged"
            continue
        kind = "punch"
        if hole in last_punch and inc - last_punch[hole] < min_repeat:
            kind = "too_close"
            close += 1
            findings.append(("too_close", hole, t, inc, inc - last_punch[hole], w))
        last_punch[hole] = inc
        punches.append([inc, hole, kind])

    # The carriage: from the baseline, in each increment with punches to the
    # nearer end of its holes (the one nearer the edge on a tie), then across.
    at, carriage = record.field(rec, "baseline"), 0
    rows = {}
    for inc, hole, _ in punches:
        rows.setdefault(inc, []).append(holes[hole][1])
    for inc in sorted(rows):
        lo, hi = min(rows[inc]), max(rows[inc])
        if abs(at - lo) <= abs(at - hi):
            carriage += abs(at - lo) + hi - lo
            at = hi
        else:
            carriage += abs(at - hi) + hi - lo
            at = lo
    used = sorted({holes[p[1]][1] for p in punches})
    increments = punches[-1][0] + 1 if punches else 0
    roller_us = (increments * steps + roll_feed) * record.field(rec, "rollersteptime")
    punch_us = len(punches) * record.field(rec, "punchtime")
    carriage_us = carriage * record.field(rec, "carriagesteptime")
    total = roller_us + punch_us + carriage_us
    roll = {"increments": increments, "roller_steps": increments * steps,
            "leader_steps": half_up(L / R) if R else 0,
            "trailer_steps": half_up(Tr / R) if R else 0,
            "punches": len(punches), "holes_used": len(used),
            "nearest_steps": used[0] if used else None,
            "farthest_steps": used[-1] if used else None}
    if C and R:
        # JSON numbers with two and three decimals: the nearest floats.
        roll["width_mm"] = float(decimals((used[-1] - used[0]) * C, 2)) if used else None
        roll["nearest_mm"] = float(decimals(used[0] * C, 2)) if used else None
        roll["farthest_mm"] = float(decimals(used[-1] * C, 2)) if used else None
        roll["paper_width_mm"] = float(decimals(P or record.field(rec, "carriagelimit") * C, 2))
        roll["leader_mm"], roll["trailer_mm"] = float(L), float(Tr)
        roll["length_m"] = float(decimals((increments * steps * R + L + Tr) / 1000, 3))
    lengths = {}
    if bridge is not None:
        lengths["min_bridge_mm"] = float(bridge)
    if R:
        # The paper's speed, and as a tempo, N/10 feet a minute.
        speed = steps * R / Fraction(T, 10 ** 6)
        lengths.update(increment_mm=float(decimals(steps * R, 2)),
                       paper_mm_s=float(decimals(speed, 2)),
                       tempo=float(decimals(speed / Fraction("0.508"), 1)))
        if shortest:
            apart = shortest[1]["increments"] * steps * R
            shortest[1]["mm"] = float(decimals(apart, 2))
            if H:
                shortest[1]["bridge_mm"] = (float(decimals(apart - H, 2)) if apart >= H
                                            else -float(decimals(H - apart, 2)))
    drums = sum(1 for n in song.notes if n[2] == 10) if not channel else 0
    mid = song.mid
    return {
        "song": song.path, "format": mid.type, "tracks": len(mid.tracks),
        "ticks_per_quarter": mid.ticks_per_beat, "frames_per_second": None,
        "ticks_per_frame": None, "channel": channel or None, "drums_left_out": drums,
        "holes": count, "transpose": transpose, "fold": fold, "increment_us": T,
        "increment_from": "option" if increment else "record", "min_repeat": min_repeat,
        **lengths,
        "note_ons": len(kept), "punched": len(punches),
        "folded": sum(f["count"] for f in folded.values()), "merged": merged,
        "missing": sum(m["count"] for m in missing.values()), "too_close": close,
        "clean": not missing and not merged and not close,
        "missing_notes": [{"note": n, "name": name(n), "count": m["count"],
                           "first": m["first"]} for n, m in sorted(missing.items())],
        "folded_notes": [{"note": n, "name": name(n), "to": f["to"],
                          "to_name": name(f["to"]), "count": f["count"],
                          "first": f["first"]} for n, f in sorted(folded.items())],
        "findings": [{"kind": k, "hole": h, "note": n, "name": name(n), "increment": i,
                      "gap": g, "at": w} for k, h, n, i, g, w in findings],
        "shortest_repeat": shortest[1] if shortest else None,
        "song_ms": half_up(kept[-1][1] / 1000) if kept else 0,
        "beats": beats_of(song, kept[-1][0], T) if kept else None,
        "roll": roll,
        "time": {"roller_us": roller_us, "punch_us": punch_us,
                 "carriage_steps": carriage, "carriage_us": carriage_us,
                 "total_us": total, "roller": clock(roller_us),
                 "punches": clock(punch_us), "carriage": clock(carriage_us),
                 "total": clock(total)},
        # Not in the JSON: what the text and the picture need.
        "_punches": punches, "_holes": holes, "_rec": rec, "_paper": (P, L, Tr),
    }


def text(p, songname, recname):
    """The text report of plan p."""
    rec = p["_rec"]
    notes = sorted(set(n for n, _ in p["_holes"].values() if n < 128))
    out = "Song: %s, format %d, %s, %d ticks per quarter note\n" % (
        songname, p["format"], plural(p["tracks"], "track", "tracks"),
        p["ticks_per_quarter"])
    which = ("on channel %d" % p["channel"] if p["channel"] else
             "on %s (%d on channel 10 left out)" % (KEPT, p["drums_left_out"]))
    out += "Note-ons: %d %s\n" % (p["note_ons"], which)
    out += "Roll: %s, %s" % (recname, plural(p["holes"], "hole", "holes"))
    if notes:
        out += ", %s from %s to %s" % (plural(len(notes), "note", "notes"),
                                       named(notes[0]), named(notes[-1]))
    out += "\nIncrements of %d us (%s); too close: %sunder %s apart\n" % (
        p["increment_us"], "--increment" if p["increment_from"] == "option" else
        "the record's", "a bridge under %s mm, " % repr(p["min_bridge_mm"]).rstrip("0").rstrip(".")
        if "min_bridge_mm" in p else "", plural(p["min_repeat"], "increment", "increments"))
    if "paper_mm_s" in p:
        out += "Paper: %.2f mm an increment, %.2f mm/s (tempo %.1f)\n" % (
            p["increment_mm"], p["paper_mm_s"], p["tempo"])
    if p["transpose"] or p["fold"]:
        out += ("Transposed by %s" % signed(p["transpose"]) if p["transpose"]
                else "Not transposed")
        out += "; notes without a hole folded by octaves\n" if p["fold"] else "\n"
    out += "\nPunched: %s" % plural(p["punched"], "note-on", "note-ons")
    if p["folded"]:
        out += " (%d of them folded by octaves)" % p["folded"]
    out += "\nMerged: %s\nMissing: %s\nToo close: %s\n" % (
        plural(p["merged"], "note-on", "note-ons"),
        plural(p["missing"], "note-on", "note-ons"),
        plural(p["too_close"], "punch", "punches"))
    t = signed(p["transpose"])
    if p["missing_notes"]:
        out += "\nMissing at %s: %s, %s\n" % (
            t, plural(len(p["missing_notes"]), "note", "notes"),
            plural(p["missing"], "note-on", "note-ons"))
        out += "Note        Count  First at\n"
        for m in p["missing_notes"]:
            out += "%-10s  %5d  %s\n" % (named(m["note"]), m["count"], at_text(m["first"]))
    if p["folded_notes"]:
        out += "\nFolded at %s: %s, %s\n" % (
            t, plural(len(p["folded_notes"]), "note", "notes"),
            plural(p["folded"], "note-on", "note-ons"))
        out += "Note        To          Count  First at\n"
        for m in p["folded_notes"]:
            out += "%-10s  %-10s  %5d  %s\n" % (named(m["note"]), named(m["to"]),
                                               m["count"], at_text(m["first"]))
    if p["findings"]:
        out += "\nMerged and too close:\n"
        out += "Kind       Hole  Note        Increment   Gap  At\n"
        for f in p["findings"]:
            out += "%-9s  %4d  %-10s  %9d  %4d  %s\n" % (
                f["kind"].replace("_", " "), f["hole"], named(f["note"]), f["increment"],
                f["gap"], at_text(f["at"]))
    s = p["shortest_repeat"]
    if s:
        lengths = ""
        if "mm" in s:
            lengths = ", %.2f mm centre to centre" % s["mm"]
        if "bridge_mm" in s:
            lengths += (", a bridge of %.2f mm" % s["bridge_mm"] if s["bridge_mm"] >= 0 else
                        ", no bridge: the holes overlap by %.2f mm" % -s["bridge_mm"])
        out += "\nShortest repeat: %d ms, %s%s, hole %d, %s, at %s\n" % (
            s["ms"], plural(s["increments"], "increment", "increments"), lengths,
            s["hole"], named(s["note"]), at_text(s["at"]))
    else:
        out += "\nShortest repeat: none, no hole has two note-ons\n"
    out += "\nSong: %d.%03d s to its last note-on\n" % (p["song_ms"] // 1000,
                                                        p["song_ms"] % 1000)
    b = p["beats"]
    if b:
        def count(f, m):
            return "%d" % f if f == m else "%d to %d" % (f, m)

        def ms(x):
            return ("%.3f" % x).rstrip("0").rstrip(".")

        out += "Beats: %s%s ms, %s %s apart%s\n" % (
            ms(b["shortest_ms"]), "" if b["longest_ms"] == b["shortest_ms"] else
            " to " + ms(b["longest_ms"]), count(b["fewest_increments"], b["most_increments"]),
            "increment" if b["most_increments"] == 1 else "increments",
            "" if b["even"] else ": uneven")
        wholes = [w for w in (b["whole_below"], b["whole_above"]) if w]
        if not b["even"] and not wholes:
            out += ("No increment time from 10 ms to 10 s puts every beat a whole number of "
                    "increments apart.\n")
        elif not b["even"]:
            out += "Beats a whole number of increments apart at %s; to store the nearest: " \
                   "rollini set %s incrementtime=%d\n" % (" or ".join(
                       "%d us (%s a beat)" % (w["increment_us"], count(
                           w["fewest_increments"], w["most_increments"])) for w in wholes),
                       recname, b["nearest_us"])
    r = p["roll"]
    out += "\nRoll: %s" % plural(r["increments"], "increment", "increments")
    if r["increments"]:
        out += " (0 to %d)" % (r["increments"] - 1)
    out += ", %d roller steps, %s, %d of %d holes used\n" % (
        r["roller_steps"], plural(r["punches"], "punch", "punches"), r["holes_used"],
        p["holes"])
    if "width_mm" in r:
        out += "Size: "
        if r["holes_used"]:
            out += "%.2f mm wide (holes %.2f to %.2f mm from the edge), " % (
                r["width_mm"], r["nearest_mm"], r["farthest_mm"])
        else:
            out += "no hole used, "
        out += "%.3f m long\n" % r["length_m"]
        P, L, Tr = p["_paper"]
        blank = " and ".join("a %s of %s mm" % (what, mm_text(v))
                             for what, v in (("leader", L), ("trailer", Tr)) if v)
        if P:
            out += "On paper %s mm wide%s\n" % (mm_text(P), ", with " + blank if blank else "")
        elif blank:
            out += "With %s\n" % blank
    tm = p["time"]
    fed = r["roller_steps"] + r["leader_steps"] + r["trailer_steps"]
    out += "\nPunching time, estimated: %s\n" % tm["total"]
    for part, count, what, each, us in [
            ("roller", fed, "steps", record.field(rec, "rollersteptime"), tm["roller_us"]),
            ("punches", r["punches"], "punches", record.field(rec, "punchtime"),
             tm["punch_us"]),
            ("carriage", tm["carriage_steps"], "steps", record.field(rec, "carriagesteptime"),
             tm["carriage_us"])]:
        out += "  %-8s  %10d %-7s x %10d us  %s\n" % (part, count, what, each, clock(us))
    out += ("The roller advances every increment of the roll and each punch takes the\n"
            "punch time; the carriage starts at the baseline and, in each increment with\n"
            "punches, goes to the nearer end of its holes, then across to the other end.\n")
    if r["leader_steps"] + r["trailer_steps"]:
        out += ("The roller's steps include the leader's %d, fed before the first\n"
                "increment, and the trailer's %d, after the last.\n" % (
                    r["leader_steps"], r["trailer_steps"]))
    return out, 0 if p["clean"] else 1


def mm_text(v):
    """A length in mm as the sizes file writes it: no trailing zeros."""
    return ("%.9f" % v).rstrip("0").rstrip(".")


def increment_slip(us):
    """check's word on an --increment of us that is a likely slip of units
    (the increment time's thresholds, 10 ms and 10 s), or None."""
    if us is None or 10000 <= us <= 10 ** 7:
        return None
    if us < 10000:
        hint = " (%d ms is %d us)" % (us, us * 1000) if us * 1000 <= 10 ** 9 else ""
        return ("--increment %d us is under 10 ms, over 100 increments a second of song: "
                "milliseconds typed as microseconds?%s" % (us, hint))
    return ("--increment %d us is over 10 s of song an increment: a slip of units or of "
            "zeros?" % us)


def option_args(transpose=0, channel=0, fold=False, min_repeat=2, increment=None):
    """The options of the plan (plan's and arrange's) as words."""
    args = []
    if transpose:
        args += ["--transpose", str(transpose)]
    if channel:
        args += ["--channel", str(channel)]
    if fold:
        args.append("--fold")
    if min_repeat != 2:
        args += ["--min-repeat", str(min_repeat)]
    if increment:
        args += ["--increment", str(increment)]
    return args


def args_of(songpath, recpath, transpose=0, channel=0, fold=False, min_repeat=2,
            increment=None, mm=None, sizes=None):
    args = ["plan", songpath, recpath] + option_args(transpose, channel, fold, min_repeat,
                                                     increment)
    if mm:
        args += ["--mm", mm]
    return args


def plan_songs():
    """Songs for the plan's rules, written by mido."""
    made = {}
    # One note repeated every 96 ticks at three tempos: 50 ms apart (two
    # note-ons in some increments of 100 ms), 120 ms apart (next increment
    # or the one after) and 400 ms apart; a chord with E4 twice, and the
    # drums, which are left out.
    song = mido.MidiFile(type=1, ticks_per_beat=480)
    tempo = mido.MidiTrack([mido.MetaMessage("time_signature", numerator=3,
                                             denominator=4)])
    tempo.append(mido.MetaMessage("set_tempo", tempo=250000))
    tempo.append(mido.MetaMessage("set_tempo", tempo=600000, time=96 * 12))
    tempo.append(mido.MetaMessage("set_tempo", tempo=2000000, time=96 * 10))
    t = mido.MidiTrack()
    for i in range(30):
        songs.note(t, 0, 60, 48, rest=0 if i == 0 else 48)
    songs.note(t, 0, 64, 48, rest=48)
    chord = mido.MidiTrack()
    chord.append(mido.Message("note_on", channel=1, note=64, velocity=50, time=96 * 31))
    chord.append(mido.Message("note_on", channel=2, note=64, velocity=50))
    chord.append(mido.Message("note_on", channel=3, note=64, velocity=50))
    drums = mido.MidiTrack()
    for i in range(20):
        songs.note(drums, 9, 36, 30, rest=0 if i == 0 else 66)
    song.tracks += [tempo, t, chord, drums]
    made["repeats"] = song
    # A scale up and down with fast repeats of E4 (two holes on the strip,
    # so they alternate), notes past the strip's range and a G4 between
    # G3 and G5 (folded down), F#4 and B, which no octave has.
    song = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=400000)])
    for n in [48, 50, 52, 64, 64, 64, 64, 57, 60, 36, 84, 74, 67, 66, 47, 64, 64, 100]:
        songs.note(t, 4, n, 20, rest=4)
    song.tracks.append(t)
    made["scale"] = song
    return made


class Plan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-plan.")
        cls.songs = songs.write(cls.dir)
        for n, song in plan_songs().items():
            cls.songs[n] = os.path.join(cls.dir, n + ".mid")
            song.save(cls.songs[n])
        cls.songs["odetojoy"] = ODE
        cls.strip = os.path.join(cls.dir, "strip.ini")
        with open(cls.strip, "wb") as f:
            f.write(STRIP)
        # The same records with their machine's sizes beside them.
        cls.sized, cls.sizedstrip, cls.sizedroll, cls.sizedpaper = (
            os.path.join(cls.dir, n + ".ini")
            for n in ("sized", "sizedstrip", "sizedroll", "sizedpaper"))
        for path, rec, sizes in ((cls.sized, EXAMPLE_BYTES, SIZED),
                                 (cls.sizedstrip, STRIP, SIZEDSTRIP),
                                 (cls.sizedroll, EXAMPLE_BYTES, SIZEDROLL),
                                 (cls.sizedpaper, STRIP, SIZEDPAPER)):
            with open(path, "wb") as f:
                f.write(rec)
            with open(path[:-4] + ".mm", "w") as f:
                for key, value in zip(SIZEKEYS, sizes):
                    if value is not None:
                        f.write("%s = %s%s\n" % (key, value, "mm" if key == "leader" else ""))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def expect(self, songname, recpath, **options):
        """Runs plan as text and as JSON and compares both with the rules."""
        song = Song(self.songs[songname])
        with open(recpath, "rb") as f:
            rec = f.read()
        p = plan(song, rec, **options)
        args = args_of(song.path, recpath, **options)
        want, status = text(p, song.path, recpath)
        # An --increment past check's thresholds is said, and is status 1.
        slip = increment_slip(options.get("increment"))
        said = ("rollini: plan: warning: %s\n" % slip).encode() if slip else b""
        status = 1 if slip else status
        r = run(*args)
        self.assertEqual(r.stderr, said)
        self.assertEqual(r.stdout.decode(), want)
        self.assertEqual(r.returncode, status)
        r = run(*args, "--json")
        self.assertEqual((r.stderr, r.returncode), (said, status))
        got = json.loads(r.stdout)
        for key, value in p.items():
            if not key.startswith("_"):
                self.assertEqual(got.pop(key), value, key)
        self.assertEqual(got, {"record": recpath})
        return p

    def test_the_rules_hold_for_every_song(self):
        cases = [
            ("repeats", EXAMPLE, {}),
            ("repeats", self.strip, {}),
            ("repeats", EXAMPLE, {"min_repeat": 4, "mm": "0.0282,0.03"}),
            ("repeats", EXAMPLE, {"increment": 40000, "channel": 1}),
            ("repeats", EXAMPLE, {"channel": 10, "min_repeat": 1}),
            ("scale", self.strip, {}),
            ("scale", self.strip, {"fold": True, "mm": "0.05,0.1"}),
            ("scale", self.strip, {"fold": True, "transpose": -13}),
            ("scale", self.strip, {"fold": True, "transpose": 24, "increment": 7}),
            ("odetojoy", EXAMPLE, {}),
            ("odetojoy", EXAMPLE, {"transpose": -12, "fold": True, "increment": 250000}),
            ("odetojoy", self.strip, {"fold": True, "min_repeat": 3, "mm": "1,2.5"}),
            ("format0", EXAMPLE, {"fold": True}),
            ("format1", self.strip, {"fold": True, "transpose": 5}),
            ("format1", EXAMPLE, {"channel": 16}),
            ("untimed", self.strip, {"increment": 1000000000}),
            ("scattered", EXAMPLE, {}),
            ("scattered", self.strip, {"fold": True, "increment": 13001, "min_repeat": 9}),
            # The sizes beside the record: the paper's speed, the shortest
            # repeat in mm with its bridge, --min-repeat as a bridge (2.8 mm
            # + 1.8 mm over 1.2 mm: under 4 increments), --mm in place of
            # the steps but not of the hole.
            (self.sized, {"transpose": -12, "fold": True, "min_repeat": "2.8mm"}),
            (self.sized, {"mm": "0.05,0.1", "min_repeat": "0.1mm"}),
            (self.sizedstrip, {"fold": True}),
            (self.sizedstrip, {"fold": True, "increment": 250000, "min_repeat": "1000mm"}),
        ]
        cases[-4:] = [("odetojoy", cases[-4][0], dict(cases[-4][1], sizes=SIZED)),
                      ("repeats", cases[-3][0], dict(cases[-3][1], sizes=SIZED)),
                      ("scale", cases[-2][0], dict(cases[-2][1], sizes=SIZEDSTRIP)),
                      ("repeats", cases[-1][0], dict(cases[-1][1], sizes=SIZEDSTRIP))]
        # The paper's width, the leader and the trailer: in the length, fed
        # by the roller in the time.
        cases += [("odetojoy", self.sizedroll, {"fold": True, "transpose": -12,
                                                "sizes": SIZEDROLL}),
                  ("scale", self.sizedpaper, {"fold": True, "mm": "0.05,0.03",
                                              "sizes": SIZEDPAPER}),
                  # The bridge in inches: 0.11 in is 2.794 mm.
                  ("odetojoy", self.sized, {"fold": True, "min_repeat": "0.11in",
                                            "sizes": SIZED})]
        seen = set()
        for songname, recpath, options in cases:
            with self.subTest(song=songname, record=os.path.basename(recpath), **options):
                p = self.expect(songname, recpath, **options)
                seen |= {f["kind"] for f in p["findings"]}
                seen |= {k for k in ("folded", "missing") if p[k]}
                if p["shortest_repeat"] and p["shortest_repeat"]["increments"] == 0:
                    seen.add("merged into one increment")
                if p["shortest_repeat"] and "bridge_mm" in p["shortest_repeat"]:
                    seen.add("bridge" if p["shortest_repeat"]["bridge_mm"] >= 0 else
                             "holes overlapping")
        # The songs reach every rule.
        self.assertEqual(seen, {"merged", "too_close", "folded", "missing",
                                "merged into one increment", "bridge",
                                "holes overlapping"})

    def test_the_beats_on_the_increments(self):
        """The song's length and its beats against the increments, worked
        out by hand: even, uneven (the increment of 62.8 ms against a beat of
        600 ms, where 60 ms is what an owner would work out), a tempo change,
        3/4 then 6/8, whose beat is the eighth."""

        def song(name, beats, tempos=(), meters=()):
            """C4 on each of beats, each (tick) of a song of 480 ticks a
            quarter; tempos and meters as (tick, value), (tick, num, den)."""
            mid = mido.MidiFile(type=1, ticks_per_beat=480)
            meta = [(t, mido.MetaMessage("set_tempo", tempo=v)) for t, v in tempos] + [
                (t, mido.MetaMessage("time_signature", numerator=n, denominator=d))
                for t, n, d in meters]
            track, at = mido.MidiTrack(), 0
            for t, m in sorted(meta, key=lambda x: x[0]):
                m.time, at = t - at, t
                track.append(m)
            notes, at = mido.MidiTrack(), 0
            for t in beats:
                notes.append(mido.Message("note_on", note=60, velocity=64, time=t - at))
                notes.append(mido.Message("note_on", note=60, velocity=0, time=60))
                at = t + 60
            mid.tracks += [track, notes]
            path = os.path.join(self.dir, name + ".mid")
            mid.save(path)
            return path

        q, e = 480, 240  # a quarter and an eighth, in ticks
        cases = [
            # 500 ms beats, 4 increments of 125 ms each.
            (song("even", [k * q for k in range(8)]), 125000,
             "Song: 3.500 s to its last note-on\n"
             "Beats: 500 ms, 4 increments apart\n",
             {"shortest_ms": 500, "longest_ms": 500, "fewest_increments": 4,
              "most_increments": 4, "even": True, "whole_below": None, "whole_above": None,
              "nearest_us": None}),
            # 600 ms / 62.8 ms = 9.55: 10, then 9; 600 / 10 is 60 ms, 600 / 9
            # 66.667 ms (66667 us, 9 to a beat all through a short song).
            (song("uneven", [k * q for k in range(8)], tempos=[(0, 600000)]), 62800,
             "Song: 4.200 s to its last note-on\n"
             "Beats: 600 ms, 9 to 10 increments apart: uneven\n"
             "Beats a whole number of increments apart at 60000 us (10 a beat) or 66667 us "
             "(9 a beat); to store the nearest: rollini set R incrementtime=60000\n",
             {"shortest_ms": 600, "longest_ms": 600, "fewest_increments": 9,
              "most_increments": 10, "even": False,
              "whole_below": {"increment_us": 60000, "fewest_increments": 10,
                              "most_increments": 10},
              "whole_above": {"increment_us": 66667, "fewest_increments": 9,
                              "most_increments": 9},
              "nearest_us": 60000}),
            # 500 ms for 4 beats, then 750 ms: 4 and 6 increments of 125 ms,
            # 2 s + 3 x 0.75 s to the last.
            (song("tempos", [k * q for k in range(8)], tempos=[(0, 500000), (4 * q, 750000)]),
             125000,
             "Song: 4.250 s to its last note-on\n"
             "Beats: 500 to 750 ms, 4 to 6 increments apart\n",
             {"shortest_ms": 500, "longest_ms": 750, "fewest_increments": 4,
              "most_increments": 6, "even": True, "whole_below": None, "whole_above": None,
              "nearest_us": None}),
            # Two bars of 3/4 (quarters of 500 ms, 5 increments of 100 ms),
            # then 6/8: eighths of 250 ms, 2.5 increments. The longest run
            # is the eighths': 125 ms puts 2 in one (4 in a quarter), 83.333
            # ms 3 (83333 us: 6 in a quarter); 83333 is the nearer.
            (song("meters", [k * q for k in range(6)] + [6 * q + k * e for k in range(12)],
                  meters=[(0, 3, 4), (6 * q, 6, 8)]), 100000,
             "Song: 5.750 s to its last note-on\n"
             "Beats: 250 to 500 ms, 2 to 5 increments apart: uneven\n"
             "Beats a whole number of increments apart at 83333 us (3 to 6 a beat) or "
             "125000 us (2 to 4 a beat); to store the nearest: rollini set R "
             "incrementtime=83333\n",
             {"shortest_ms": 250, "longest_ms": 500, "fewest_increments": 2,
              "most_increments": 5, "even": False,
              "whole_below": {"increment_us": 83333, "fewest_increments": 3,
                              "most_increments": 6},
              "whole_above": {"increment_us": 125000, "fewest_increments": 2,
                              "most_increments": 4},
              "nearest_us": 83333}),
        ]
        for path, increment, lines, beats in cases:
            with self.subTest(os.path.basename(path)):
                recpath = os.path.join(self.dir, "R")
                with open(recpath, "wb") as f:
                    f.write(with_holes([60], [400], increment=increment))
                r = run("plan", path, "R", cwd=self.dir)
                out = r.stdout.decode()
                self.assertIn("\nRoll: ", out, r.stderr)
                at = out.index("\nSong: ") + 1
                self.assertEqual(out[at:out.index("\nRoll: ", at)], lines)
                # A slip of units below 10 ms aside, status 0: the beats are
                # no finding.
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                got = json.loads(run("plan", path, "R", "--json", cwd=self.dir).stdout)
                self.assertEqual(got["beats"], beats)
                self.assertEqual(got["song_ms"], int(float(lines[6:12]) * 1000))

    def test_repeats_alternate_between_two_holes_of_one_note(self):
        p = self.expect("scale", self.strip)
        e4 = [k for inc, k, _ in p["_punches"] if p["_holes"][k][0] == 64]
        self.assertEqual(e4, [7, 8, 7, 8, 7, 8])
        self.assertEqual(p["merged"] + p["too_close"], 0)

    def test_the_picture(self):
        for songname, recpath, options in [
                ("repeats", EXAMPLE, {"mm": "0.0282,0.03"}),
                ("scale", self.strip, {"fold": True, "mm": "0.05,0.1"}),
                ("scattered", EXAMPLE, {"min_repeat": 3}),
                ("untimed", self.strip, {}),
                ("repeats", self.sized, {"sizes": SIZED}),
                ("scale", self.sizedstrip, {"fold": True, "sizes": SIZEDSTRIP}),
                ("odetojoy", self.sized, {"transpose": -12, "fold": True,
                                          "min_repeat": "2.8mm", "sizes": SIZED}),
                ("odetojoy", self.sizedroll, {"transpose": -12, "fold": True,
                                              "sizes": SIZEDROLL}),
                ("scale", self.sizedpaper, {"fold": True, "sizes": SIZEDPAPER})]:
            with self.subTest(song=songname, **options):
                self.check_picture(Song(self.songs[songname]), recpath, options)

    def check_picture(self, song, recpath, options):
        with open(recpath, "rb") as f:
            rec = f.read()
        p = plan(song, rec, **options)
        out = os.path.join(self.dir, "roll.svg")
        if os.path.exists(out):
            os.remove(out)
        r = run(*args_of(song.path, recpath, **options), "--svg", out)
        self.assertEqual((r.stderr, r.returncode), (b"", 0 if p["clean"] else 1))
        root = ET.parse(out).getroot()
        self.assertEqual(root.tag, SVGNS + "svg")
        width, height = root.get("width"), root.get("height")
        box = root.get("viewBox").split()
        roll = root.find(".//%sg[@id='roll']" % SVGNS)
        transform = roll.get("transform")
        steps = record.field(rec, "rollersteps")
        C, R, H = (Fraction(x) if x else None
                   for x in options.get("sizes", (None, None, None))[:3])
        if "mm" in options:
            C, R = (Fraction(x) for x in options["mm"].split(","))
        rings = [c for c in roll.iter(SVGNS + "circle") if c.get("class") == "ring"]
        if C:
            # At true size: the document in millimetres, its user unit a
            # millimetre, the roll's group moved but not scaled; each hole
            # centred at (distance x C, increment x steps x R) mm.
            self.assertEqual((width, height), (box[2] + "mm", box[3] + "mm"))
            self.assertNotIn("scale", transform)
            across, along = C, steps * R
            # A bar 10 mm long.
            bar = root.find(".//%sg[@id='scale']" % SVGNS).find(SVGNS + "line")
            self.assertEqual(Fraction(bar.get("x2")) - Fraction(bar.get("x1")), 10)
        else:
            # In steps: one unit a step across and along, the same scale.
            self.assertEqual([box[0], box[1], width, height], ["0", "0"] + box[2:])
            scale = transform[transform.index("scale(") + 6:-1].split()
            self.assertEqual(scale[0], scale[1])
            across, along = 1, steps
            self.assertIsNone(root.find(".//%sg[@id='scale']" % SVGNS))
        want = sorted((p["_holes"][k][1] * across, inc * along, kind)
                      for inc, k, kind in p["_punches"])
        got, radii = [], set()
        for gid, kind in [("punched", "punch"), ("tooclose", "too_close"),
                          ("merged", "merged")]:
            group = roll.find("%sg[@id='%s']" % (SVGNS, gid))
            for c in group.findall(SVGNS + "circle"):
                if c.get("class") != "ring":
                    got.append((Fraction(c.get("cx")), Fraction(c.get("cy")), kind))
                    radii.add(Fraction(c.get("r")))
        self.assertEqual(sorted(got), want)
        # Round holes of one size: the punch's own when it is known, else
        # inside the paper and clear of the next increment and track.
        self.assertLessEqual(len(radii), 1)
        r = radii.pop() if radii else None
        if H and C:
            self.assertEqual(r, H / 2)
        elif r is not None:
            used = [d for _, d in p["_holes"].values()]
            self.assertGreater(r, 0)
            self.assertLessEqual(r, Fraction(35, 100) * along)
            self.assertLessEqual(r, min(used) * across)
        # Each finding ringed in red, a ring clearly larger than the hole.
        found = sorted((x, y) for x, y, kind in want if kind != "punch")
        self.assertEqual(sorted((Fraction(c.get("cx")), Fraction(c.get("cy")))
                             for c in rings), found)
        for c in rings:
            self.assertEqual((c.get("fill"), c.get("stroke")), ("none", "red"))
            self.assertGreaterEqual(Fraction(c.get("r")), Fraction(18, 10) * r)
            if C:
                self.assertGreaterEqual(Fraction(c.get("r")), r + 1)
        # The holes, the rings and the legend's three circles and two rings.
        self.assertEqual(len(root.findall(".//" + SVGNS + "circle")),
                         len(want) + len(found) + 5)
        # The tracks of the holes in use, their notes named at the top.
        tracks = roll.find("%sg[@id='tracks']" % SVGNS)
        self.assertEqual(sorted(Fraction(line.get("x1")) for line in tracks),
                         sorted(d * across for _, d in p["_holes"].values()))
        labels = [t.text for t in root.iter(SVGNS + "text")]
        for n, _ in p["_holes"].values():
            self.assertIn(name(n), labels)
        # A line where each bar starts, at the increment of its first tick.
        bars = roll.find("%sg[@id='bars']" % SVGNS)
        self.assertEqual([Fraction(line.get("y1")) for line in bars],
                         [inc * along for inc in self.bar_increments(song, p)])
        self.assertEqual(bool(list(bars)), bool(song.meters))
        # A white cross on each hole's centre, for a hand punch.
        centres = [re.fullmatch(r"M(\S+) (\S+)m-(\S+) 0h(\S+)m-\S+ -\S+v\S+", c.get("d"))
                   for c in roll.iter(SVGNS + "path") if c.get("class") == "centre"]
        self.assertEqual(sorted((Fraction(m[1]), Fraction(m[2])) for m in centres),
                         sorted((x, y) for x, y, _ in want))
        for m in centres:
            self.assertEqual(Fraction(m[4]), 2 * Fraction(m[3]))
            self.assertLess(Fraction(m[4]), 2 * r)
        # The paper: as wide as paperwidth, else as the carriage movement
        # limit; the leader before the first increment's band (half an
        # increment, or the hole's radius, before its centre), the trailer
        # after the last one's.
        P, L, Tr = p["_paper"]
        paper = roll.find("%srect[@id='paper']" % SVGNS)
        self.assertEqual(Fraction(paper.get("width")),
                         (P or record.field(rec, "carriagelimit") * C) if C else record.field(rec, "carriagelimit"))
        lead, trail = ((L, Tr) if C else (L / R, Tr / R) if R else (0, 0))
        top = max(along / 2, r if C else 0)
        rows = max(p["roll"]["increments"], 1)
        self.assertAlmostEqual(float(paper.get("y")), float(-top - lead), places=4)
        self.assertAlmostEqual(float(paper.get("height")),
                               float((rows - 1) * along + 2 * top + lead + trail), places=4)
        # The title on the leader, over the paper.
        title = root.find(".//%stext[@id='leader']" % SVGNS)
        if lead:
            self.assertEqual(title.text, "%s on %s" % (song.path, recpath))
            shift = Fraction(transform[transform.index("(") + 1:].split()[1].rstrip(")"))
            self.assertLess(Fraction(title.get("y")), shift - top)
            self.assertGreater(Fraction(title.get("y")), shift - top - lead)
        else:
            self.assertIsNone(title)
        # The heading's facts: what the plan was made with.
        facts = "; ".join(t.text for t in root.find(".//%sg[@id='facts']" % SVGNS))
        t = options.get("transpose", 0)
        k = p["min_repeat"]
        self.assertIn("transposed by %s" % signed(t) if t else "not transposed", facts)
        self.assertIn("notes without a hole folded by octaves" if options.get("fold")
                      else "not folded", facts)
        self.assertIn("too close: under %s apart" % plural(k, "increment", "increments"),
                      facts)
        self.assertIn("increments of %d us" % p["increment_us"], facts)
        self.assertIn("holes %s mm across" % mm_text(H) if H else
                      "the hole's size unknown (holemm)", facts)
        if L:
            self.assertIn("a leader of %s mm" % mm_text(L), facts)
        png = os.path.join(self.dir, "roll.png")
        r = subprocess.run(["rsvg-convert", "-o", png, out], capture_output=True)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_names_in_the_picture_and_the_json_are_text(self):
        odd = os.path.join(self.dir.encode(), b"a&<b>\"'\xff\x01.mid")
        shutil.copy(self.songs["scale"], odd)
        svg = os.path.join(self.dir, "odd.svg")
        r = subprocess.run([ROLLINI, "plan", odd, self.strip, "--svg", svg, "--json"],
                           capture_output=True)
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        shown = os.path.join(self.dir, "a&<b>\"'??.mid")
        self.assertEqual(json.loads(r.stdout)["song"], shown)
        title = ET.parse(svg).getroot().find(SVGNS + "title").text
        self.assertEqual(title, shown + " on " + self.strip)

    @staticmethod
    def bar_increments(song, p):
        if not song.meters or not p["roll"]["increments"]:
            return []
        last, T = p["roll"]["increments"] - 1, p["increment_us"]
        incs, bar, tick = [], 0, 0
        while True:
            b = song.barbeat(tick)[0]
            if b != bar:
                bar = b
                inc = half_up(song.us(tick) / T)
                if inc > last:
                    return incs
                if not incs or incs[-1] != inc:
                    incs.append(inc)
            tick += 1

    def test_standard_input_and_options_with_equals(self):
        path = self.songs["scale"]
        with open(path, "rb") as f:
            data = f.read()
        a = run("plan", path, self.strip, "--fold", "--increment", "5000", "--mm",
                "0.05,0.1", "--min-repeat", "3", "--transpose", "-2", "--channel", "5")
        b = run("plan", "--fold", "--increment=5000", "--mm=0.05,0.1", "-", "--min-repeat=3",
                "--transpose=-2", self.strip, "--channel=5", stdin=data)
        # 5 ms increments, a likely slip of units, said by both.
        self.assertEqual((b.stderr, b.returncode), (a.stderr, a.returncode))
        self.assertEqual(a.stderr, ("rollini: plan: warning: %s\n" %
                                    increment_slip(5000)).encode())
        self.assertEqual(b.stdout, a.stdout.replace(path.encode(), b"stdin", 1))
        # FILE defaults to roll.ini; "--" ends the options.
        shutil.copy(self.strip, os.path.join(self.dir, "roll.ini"))
        c = run("plan", "--", "scale.mid", cwd=self.dir)
        self.assertEqual(c.returncode, 1)
        self.assertTrue(c.stdout.startswith(b"Song: scale.mid,"))
        self.assertIn(b"Roll: roll.ini, 10 holes", c.stdout)

    def test_no_note_on_on_the_channels_kept(self):
        drums_only = mido.MidiFile(type=0, ticks_per_beat=96)
        t = mido.MidiTrack()
        songs.note(t, 9, 36, 20)
        drums_only.tracks.append(t)
        path = os.path.join(self.dir, "drums.mid")
        drums_only.save(path)
        svg = os.path.join(self.dir, "none.svg")
        scale = self.songs["scale"]
        for args, which in [([path], KEPT + "; 1 on channel 10 left out"),
                            ([scale, "--channel", "1"],
                             "channel 1; %d on the others" % len(Song(scale).notes))]:
            r = run("plan", *args, self.strip, "--svg", svg, "--json")
            self.assertEqual((r.returncode, r.stdout), (1, b""))
            self.assertEqual(r.stderr.decode(), "rollini: %s: no note-ons on the channels "
                             "kept (%s)\n" % (args[0], which))
            self.assertFalse(os.path.exists(svg))


class Refusals(unittest.TestCase):
    def setUp(self):
        self.dir = runtest.scratch_dir(self)
        self.paths = songs.write(self.dir)
        self.rec = os.path.join(self.dir, "roll.ini")
        shutil.copy(EXAMPLE, self.rec)

    def listing(self):
        return sorted(os.listdir(self.dir))

    def test_malformed_songs_as_fit_reports_them(self):
        with open(self.paths["format1"], "rb") as f:
            good = f.read()
        bad = [good[:n] for n in range(0, len(good), 7)]
        bad += [good[:22] + b"\x81\x81\x81\x81" + good[26:], good[:9] + b"\x02" + good[10:],
                good[:12] + b"\x00\x00" + good[14:], b"MThd" + bytes(10)]
        before = self.listing()
        for data in bad:
            with self.subTest(size=len(data)):
                with open(os.path.join(self.dir, "bad.mid"), "wb") as f:
                    f.write(data)
                fit = run("fit", "bad.mid", cwd=self.dir)
                p = run("plan", "bad.mid", "--svg", "bad.svg", cwd=self.dir)
                self.assertEqual((fit.returncode, p.returncode, p.stdout), (2, 2, b""))
                self.assertRegex(p.stderr.decode(), r"^rollini: bad\.mid: byte \d+: .+\n\Z")
                self.assertEqual(p.stderr, fit.stderr)
                r = run("plan", "-", stdin=data, cwd=self.dir)
                self.assertEqual(r.stderr, fit.stderr.replace(b"bad.mid", b"stdin", 1))
        self.assertEqual(self.listing(), sorted(before + ["bad.mid"]))

    def test_wrong_command_lines(self):
        song = self.paths["untimed"]
        num = "takes a number from %s to %s"
        repeat = ("--min-repeat takes a number of increments from 1 to 1000000000 or the "
                  "bridge of paper between two holes of one track, above 0 and at most 1000 "
                  "mm (such as 2.8mm), not '%s'")
        mm = ("--mm takes the millimetres of a carriage step and of a roller step, C,R, "
              "each above 0 and at most 1000 (e.g. 0.05,0.1)")
        increment = ("--increment takes a time from 1 to 1000000000 us (such as 120000, "
                     "60ms or 0.06s) or the paper's speed (such as 35.56mm/s or tempo70), "
                     "not '%s'")
        cases = [
            ([], "missing SONG.mid operand"),
            ([song, "roll.ini", "extra"], "extra operand 'extra'"),
            ([song, "--loud"], "unknown option '--loud'"),
            ([song, "-x"], "unknown option '-x'"),
            ([song, "--fold=yes"], "option '--fold' takes no value"),
            ([song, "--json=1"], "option '--json' takes no value"),
            ([song, "--svg"], "option '--svg' needs a value"),
            ([song, "--svg="], "--svg takes the name of the picture to write"),
            ([song, "--transpose", "25"], "--transpose " + num % (-24, 24) + ", not '25'"),
            ([song, "--channel=0"], "--channel " + num % (1, 16) + ", not '0'"),
            ([song, "--increment"], "option '--increment' needs a value"),
            ([song, "--increment", "0"], increment % "0"),
            ([song, "--increment=1000000001"], increment % "1000000001"),
            ([song, "--increment", "1000.000001s"], increment % "1000.000001s"),
            ([song, "--increment", "12.5min"], increment % "12.5min"),
            ([song, "--increment", "-5ms"], increment % "-5ms"),
            ([song, "--increment", "0mm/s"], increment % "0mm/s"),
            ([song, "--increment", "tempo"], increment % "tempo"),
            ([song, "--min-repeat", "-1"], repeat % "-1"),
            ([song, "--min-repeat="], repeat % ""),
            ([song, "--min-repeat", "2.8 mm"], repeat % "2.8 mm"),
        ]
        for value in ["", "0.05", "0.05,", ",0.1", "0,0.1", "0.05,0", "0.05,0.1,2", "a,b",
                      "-1,1", "1e-2,1", "0.05 ,0.1", "1000.000000001,1", "1001,1",
                      "0.0000000001,1", ".,1", "0x10,1"]:
            cases.append(([song, "--mm", value], mm + ", not '%s'" % value))
        cases.append(([song, "--mm"], "option '--mm' needs a value"))
        for args, message in cases:
            with self.subTest(args=args):
                r = run("plan", "--svg", "out.svg", *args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(), "rollini: plan: %s\n" % message + TRY)
                self.assertNotIn("out.svg", self.listing())
        # The largest and the smallest values are taken (an increment of
        # 1000 s, all in increment 0, said to be a likely slip of units).
        for args, status in [(["--mm", "1000,0.000000001"], 0), (["--min-repeat", "1"], 0),
                             (["--increment", "1000000000"], 1),
                             (["--increment", "1000s"], 1),
                             (["--min-repeat", "1000000000", "--mm", "5.,.5"], 1)]:
            r = run("plan", ODE, *args, cwd=self.dir)
            said = (("rollini: plan: warning: %s\n" % increment_slip(10 ** 9)).encode()
                    if "--increment" in args else b"")
            self.assertEqual((r.stderr, r.returncode), (said, status), args)

    def test_records_in_error_and_unreadable_ones(self):
        with open(EXAMPLE, "rb") as f:
            rec = bytearray(f.read())
        record.setfield(rec, "note", 200, 5)
        record.setfield(rec, "distance", record.field(rec, "distance", 8), 9)
        with open(self.rec, "wb") as f:
            f.write(rec)
        check = run("check", cwd=self.dir)
        self.assertEqual(check.returncode, 1)
        r = run("plan", self.paths["untimed"], "--svg", "out.svg", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertEqual(r.stderr, check.stdout)
        self.assertNotIn("out.svg", self.listing())
        # A record with warnings only is planned.
        rec = bytearray(EXAMPLE_BYTES)
        record.setfield(rec, "note", record.field(rec, "note", 4), 5)  # one note twice
        with open(self.rec, "wb") as f:
            f.write(rec)
        self.assertEqual(run("plan", ODE, cwd=self.dir).returncode, 0)
        for data, _ in LOAD_FAILURES:
            with self.subTest(data=None if data is None else len(data)):
                if data is None:
                    os.remove(self.rec)
                else:
                    with open(self.rec, "wb") as f:
                        f.write(data)
                r = run("plan", self.paths["untimed"], cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", rollini_load_message(data)))

    def test_pictures_that_cannot_be_written_leave_nothing(self):
        song = self.paths["untimed"]
        os.mkdir(os.path.join(self.dir, "sub"))
        with open(os.path.join(self.dir, "file"), "w") as f:
            f.write("x")
        before = self.listing()
        for target, reason in [("nodir/out.svg", "No such file or directory"),
                               ("file/out.svg", "Not a directory"),
                               ("sub", "Is a directory")]:
            with self.subTest(target):
                r = run("plan", song, "--svg", target, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(),
                                 "rollini: Cannot write %s: %s\n" % (target, reason))
                self.assertEqual(self.listing(), before)
                self.assertEqual(os.listdir(os.path.join(self.dir, "sub")), [])
        # Never over the record, its sizes file or the song it is made from,
        # nor the record's lock (names that are no file yet included).
        before = self.listing()
        for target, what in [("roll.ini", "record it is made from"),
                             (song, "song it is made from"),
                             ("roll.mm", "record's sizes file it is made from"),
                             (".roll.ini.lock", "record's lock file")]:
            r = run("plan", song, "--svg", target, cwd=self.dir)
            self.assertEqual((r.returncode, r.stdout), (2, b""))
            self.assertEqual(r.stderr.decode(), "rollini: plan: --svg %s would replace the %s\n"
                             % (target, what) + TRY)
            self.assertEqual(self.listing(), before)
        with open(self.rec, "rb") as f:
            self.assertEqual(f.read(), EXAMPLE_BYTES)
        # An old picture is replaced whole, its mode kept.
        out = os.path.join(self.dir, "old.svg")
        with open(out, "w") as f:
            f.write("old" * 100000)
        os.chmod(out, 0o640)
        r = run("plan", ODE, "--svg", out, cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        ET.parse(out)
        self.assertEqual(os.stat(out).st_mode & 0o7777, 0o640)
        self.assertEqual(self.listing(), sorted(before + ["old.svg"]))

    def test_a_song_too_long_for_any_roll(self):
        # A note-on 2^28 ticks of a quarter note of 16.777215 s from the start,
        # at one tick a quarter: 4.5 x 10^15 us, more than 2^64 roller steps
        # at 10^9 steps an increment of 1 us.
        song = mido.MidiFile(type=0, ticks_per_beat=1)
        t = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=16777215)])
        songs.note(t, 0, 60, 1)
        songs.note(t, 0, 60, 1, rest=2 ** 28 - 1)
        song.tracks.append(t)
        path = os.path.join(self.dir, "long.mid")
        song.save(path)
        rec = bytearray(EXAMPLE_BYTES)
        record.setfield(rec, "rollersteps", 1000000000)
        long_rec = os.path.join(self.dir, "long.ini")
        with open(long_rec, "wb") as f:
            f.write(rec)
        r = run("plan", path, long_rec, "--increment", "1", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        slip = "rollini: plan: warning: %s\n" % increment_slip(1)
        self.assertEqual(r.stderr.decode(), slip + "rollini: %s: tick %d: more than %d roller "
                         "steps from the start of the roll\n" % (path, 2 ** 28, 2 ** 64 - 1))
        # At 40 steps an increment it is a very long roll, no more (status 1
        # for the increment of 1 us).
        r = run("plan", path, "--increment", "1", "--json", cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (1, slip.encode()))
        got = json.loads(r.stdout)
        self.assertEqual(got["roll"]["roller_steps"], (2 ** 28 * 16777215 + 1) * 40)
        self.assertEqual(got["time"]["roller_us"], (2 ** 28 * 16777215 + 1) * 40 * 3000)

    def test_out_of_memory_is_a_message(self):
        # A song just under the 16 MiB limit, one note-on every 3 bytes, read
        # with 20 MB of address space: the program starts (it needs less
        # than 8), the song does not fit. Every command that reads a song
        # says so in one line, status 2, and leaves nothing.
        path = os.path.join(self.dir, "dense.mid")
        events = (16 * 2 ** 20 - 30) // 3
        track = b"\x00\x90\x3c\x40" + b"\x01\x3e\x40" * (events - 1) + b"\x00\xff\x2f\x00"
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
                    struct.pack(">I", len(track)) + track)
        self.assertLess(os.path.getsize(path), 16 * 2 ** 20)

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (20 * 10 ** 6, 20 * 10 ** 6))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        def run_limited(*args):
            return subprocess.run([ROLLINI, *args], capture_output=True, cwd=self.dir,
                                  preexec_fn=limited, timeout=60)

        r = run_limited("check")
        if r.returncode != 0:
            # The sanitizers' runtime reserves terabytes of address space.
            self.skipTest("rollini does not start in 20 MB here: %r" % r.stderr[:200])
        before = self.listing()
        for args in (["fit", "dense.mid"], ["plan", "dense.mid"],
                     ["plan", "dense.mid", "--json"], ["plan", "dense.mid", "--svg", "d.svg"],
                     ["arrange", "dense.mid", "out.mid"]):
            with self.subTest(args=args):
                r = run_limited(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", b"rollini: out of memory\n"))
                self.assertEqual(self.listing(), before)

if __name__ == "__main__":
    unittest.main()
