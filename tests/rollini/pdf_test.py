"""Runs the real "rollini plan --pdf" and reads its pages back with poppler
(poppler-utils: pdfinfo, pdftotext, pdftoppm): the page size and count for
strips and piano rolls on A4, A3, Letter and a size in millimetres; rendered
at 254 dpi (10 pixels a millimetre), the ruler's 100 mm, each piece's width
and every hole's centre against the plan, within 0.1 mm, on each piece and
across the joins, the join marks at one place of the roll on both pieces;
the heading's facts, the pieces' spans, the leader with its title; and the
refusals.

    /usr/bin/python3 pdf_test.py ROLLINI SOURCEDIR
"""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import types
import unittest
from fractions import Fraction

import mido
from rolltest import chains, record

from plan_test import EXAMPLE_BYTES, SIZEKEYS, option_args, plan, with_holes
from songtest import SOURCE, Song, run

# The layout, as rollini(1) gives it: margins, the heading above every page's
# columns, the label above each piece, the gap between two columns and the
# roll that two pieces share, in millimetres.
MARGIN, HEADING, LABEL, GAP, OVERLAP = 10, 24, 13, 6, 10
PAGES = {"a4": (210, 297, "595.276 x 841.89 pts (A4)"),
         "a3": (297, 420, "841.89 x 1190.55 pts (A3)"),
         "letter": (Fraction("215.9"), Fraction("279.4"), "612 x 792 pts (letter)"),
         "420x297mm": (420, 297, "1190.55 x 841.89 pts (A3)"),
         "120x120mm": (120, 120, "340.157 x 340.157 pts")}
DPI = 254
PX = 10  # pixels a millimetre at 254 dpi
TOLERANCE = Fraction(1, 10)  # mm

# A 15-note music-box strip, 41 mm wide with tracks 2 mm apart from 6.5 mm,
# 1.6 mm holes, 2 mm an increment (100 roller steps of 0.02 mm), with a
# leader of 30 mm and a trailer of 15 mm; and the example record as an
# 11.25-inch piano roll, 1.2 mm an increment, a leader of 100 mm.
STRIP_NOTES = [60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84]
STRIP = with_holes(STRIP_NOTES, [650 + 200 * k for k in range(15)], limit=4100, steps=100,
                   increment=250000)
STRIP_SIZES = ("0.01", "0.02", "1.6", "41", "30", "15")
ROLL_SIZES = ("0.0282", "0.03", "1.6", "285.75", "100", "50")


def sizes_text(sizes):
    return "".join("%s = %s\n" % (k, v) for k, v in zip(SIZEKEYS, sizes) if v is not None)


def tune(notes, count, repeats=()):
    """A song of count note-ons 250 ms apart (48 ticks at 500 ms a quarter
    of 96), cycling through notes 7 at a time; at the indexes in repeats the
    note comes again a tick later on channel 2, merged into its increment."""
    mid = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack()
    for i in range(count):
        n = notes[(i * 7) % len(notes)]
        t.append(mido.Message("note_on", note=n, velocity=64, time=0 if i == 0 else 24))
        again = i in repeats
        if again:
            t.append(mido.Message("note_on", channel=1, note=n, velocity=64, time=1))
        t.append(mido.Message("note_on", note=n, velocity=0, time=24 - again))
        if again:
            t.append(mido.Message("note_on", channel=1, note=n, velocity=0))
    mid.tracks.append(t)
    return mid


class Roll:
    """The roll as the pages must show it, from the plan by the rules: the
    paper's width and length, each hole's centre (across, along) from the
    edge and the paper's start, in mm, and its kind."""

    def __init__(self, song, rec, sizes, options):
        p = plan(song, rec, sizes=sizes, **options)
        C, R, H, P, L, T = (Fraction(x) if x else Fraction(0) for x in sizes)
        steps = record.field(rec, "rollersteps")
        self.increment = steps * R
        self.r = H / 2
        top = max(self.increment / 2, self.r)
        rows = max(p["roll"]["increments"], 1)
        self.width = P or record.field(rec, "carriagelimit") * C
        self.leader = L
        self.length = L + (rows - 1) * self.increment + 2 * top + T
        self.holes = [(p["_holes"][k][1] * C, L + top + inc * self.increment, kind)
                      for inc, k, kind in p["_punches"]]
        self.plan = p


def expected_layout(width, length, page):
    """(pieces, parts, columns a page, pages, piece length, part width) by
    the layout's rules."""
    w, h, _ = PAGES[page]
    across, along = w - 2 * MARGIN, h - 2 * MARGIN - HEADING - LABEL

    def count(total, each):
        if total <= each:
            return 1
        n = (total - OVERLAP) / (each - OVERLAP)
        return int(n) + (n != int(n))

    parts = count(width, across)
    part = width if parts == 1 else (width + (parts - 1) * OVERLAP) / parts
    pieces = count(length, along)
    columns = max(1, int((across + GAP) / (part + GAP)))
    pages = -(-pieces * parts // columns)
    return pieces, parts, columns, pages, along if pieces > 1 else length, part


class Page:
    """One page rendered at 254 dpi, its pixels as rows of RGB bytes."""

    def __init__(self, pdf, number, folder):
        prefix = os.path.join(folder, "page%d" % number)
        subprocess.run(["pdftoppm", "-r", str(DPI), "-f", str(number), "-l", str(number),
                        "-singlefile", pdf, prefix], check=True)
        with open(prefix + ".ppm", "rb") as f:
            data = f.read()
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        self.w, self.h = int(m[1]), int(m[2])
        self.data = data[m.end():]
        assert len(self.data) == self.w * self.h * 3

    def pixel(self, x, y):
        i = (y * self.w + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def row(self, y, x0=0, x1=None):
        x1 = self.w if x1 is None else x1
        return self.data[(y * self.w + x0) * 3:(y * self.w + x1) * 3]

    def mask(self, y, test, x0=0, x1=None):
        """The pixels of row y from x0 to x1 for which test(r, g, b) holds,
        as bytes of 1 and 0: a channel's table at a time."""
        row = self.row(y, x0, x1)
        bits = None
        for channel, keep in enumerate(test):
            table = bytes(1 if keep(v) else 0 for v in range(256))
            part = int.from_bytes(row[channel::3].translate(table), "big")
            bits = part if bits is None else bits & part
        return bits.to_bytes(len(row) // 3, "big")


DARK = (lambda v: v < 100,) * 3                       # black: outlines, ticks, holes
BLUE = (lambda v: v < 80, lambda v: v < 80, lambda v: v > 150)  # the join marks


def runs(bits):
    """(start, end) of each run of 1s."""
    return [m.span() for m in re.finditer(b"\x01+", bits)]


def centre(span):
    return Fraction(span[0] + span[1], 2)


class Pdf(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-pdf.")
        cls.records = {}
        for name, rec, sizes in (("strip", STRIP, STRIP_SIZES),
                                 ("roll", EXAMPLE_BYTES, ROLL_SIZES)):
            path = os.path.join(cls.dir, name + ".ini")
            with open(path, "wb") as f:
                f.write(rec)
            with open(os.path.join(cls.dir, name + ".mm"), "w") as f:
                f.write(sizes_text(sizes))
            cls.records[name] = (path, rec, sizes)
        piano = [n for n in range(21, 109)]
        cls.songs = {}
        # A strip of 2.45 m with three notes merged, one of 0.25 m; a piano
        # roll of 0.65 m, one of 5.4 m.
        for name, mid in (("strip", tune(STRIP_NOTES, 1200, repeats={5, 400, 401})),
                          ("short", tune(STRIP_NOTES, 100)),
                          ("roll", tune(piano, 200, repeats={50})),
                          ("long", tune(piano, 2100))):
            cls.songs[name] = os.path.join(cls.dir, name + ".mid")
            mid.save(cls.songs[name])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def pdf(self, song, recname, page=None, **options):
        """The pages of song on the record, and the roll they must show."""
        path, rec, sizes = self.records[recname]
        out = os.path.join(self.dir, "%s-%s.pdf" % (song, recname))
        if os.path.exists(out):
            os.remove(out)
        r = run("plan", self.songs[song], path, "--pdf", out, *option_args(**options),
                *(["--page", page] if page else []))
        roll = Roll(Song(self.songs[song]), rec, sizes, options)
        self.assertEqual((r.stderr, r.returncode), (b"", 0 if roll.plan["clean"] else 1))
        return out, roll

    def info(self, pdf):
        r = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True)
        return dict(re.findall(r"^([A-Za-z ]+):\s+(.*)$", r.stdout.decode(), re.M))

    def words(self, pdf, number):
        """The page's words as (text, xmin, ymin, xmax, ymax) in mm."""
        r = subprocess.run(["pdftotext", "-bbox", "-f", str(number), "-l", str(number), pdf,
                            "-"], capture_output=True, check=True)
        mm = Fraction(254, 720)
        return [(w[4].replace("&amp;", "&"), *(Fraction(v) * mm for v in w[:4]))
                for w in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                                    r'yMax="([\d.]+)">(.*?)</word>', r.stdout.decode())]

    def test_page_sizes_and_counts(self):
        for song, recname in (("short", "strip"), ("strip", "strip"), ("roll", "roll"),
                              ("long", "roll")):
            for page in PAGES:
                with self.subTest(song=song, record=recname, page=page):
                    # The size's name in any case; A4 when none is given.
                    pdf, roll = self.pdf(song, recname, None if page == "a4" else
                                         page.upper() if page == "a3" else page)
                    info = self.info(pdf)
                    pieces, parts, columns, pages, _, _ = expected_layout(
                        roll.width, roll.length, page)
                    self.assertEqual(int(info["Pages"]), pages)
                    self.assertEqual(info["Page size"], PAGES[page][2])
                    self.assertEqual(info["Title"], "%s on %s" % (self.songs[song],
                                                                  self.records[recname][0]))
                    # The strip in columns side by side (four on A4), the
                    # piano roll in two parts across (but on A3 landscape,
                    # four on the smallest page); every roll on more than
                    # one page of any size but the shortest strip.
                    if recname == "strip":
                        self.assertEqual(parts, 1)
                        self.assertGreaterEqual(columns, 4 if page != "120x120mm" else 2)
                    else:
                        self.assertEqual(parts, {"420x297mm": 1, "120x120mm": 4}.get(page, 2))
                    self.assertEqual(pages > 1, song != "short" or page == "120x120mm")


    def test_heading_spans_and_leader(self):
        pdf, roll = self.pdf("strip", "strip", fold=True, transpose=-12, min_repeat=3)
        pieces, parts, columns, pages, length, part = expected_layout(roll.width,
                                                                      roll.length, "a4")
        self.assertEqual((parts, columns, pages), (1, 4, 3))
        spans = []
        for number in range(1, pages + 1):
            words = self.words(pdf, number)
            text = " ".join(w[0] for w in words)
            # Every page's heading: the song and the record, its number, what
            # the plan was made with, the ruler's numbers.
            self.assertIn("%s on %s:" % (self.songs["strip"], self.records["strip"][0]),
                          text)
            self.assertIn("page %d of %d" % (number, pages), text)
            for fact in ("transposed by -12;", "notes without a hole folded by octaves;",
                         "too close: under 3 increments apart;",
                         "increments of 250000 us, 2.00 mm;", "holes 1.6 mm across;",
                         "paper 41 mm wide;", "a leader of 30 mm and a trailer of 15 mm;",
                         "the ruler measures 100 mm"):
                self.assertIn(fact, text)
            # Each piece's number, and under it its span along the roll.
            for i, w in enumerate(words):
                if w[0] == "Piece":
                    below = [v for v in words if -1 < v[1] - w[1] < roll.width and
                             2 < v[2] - w[2] < 4]
                    m = re.fullmatch(r"([\d.]+) to ([\d.]+) mm",
                                     " ".join(v[0] for v in sorted(below, key=lambda v: v[1])))
                    spans.append((int(words[i + 1][0]), Fraction(m[1]), Fraction(m[2])))
        spans.sort()
        self.assertEqual([s[0] for s in spans], list(range(1, pieces + 1)))
        for n, a, b in spans:
            self.assertEqual(a, round((n - 1) * (length - OVERLAP), 1))
            self.assertEqual(b, round(min(a + length, roll.length), 1))
        self.assertEqual(spans[-1][2], round(roll.length, 1))
        # The title on the leader, inside the first piece's first 30 mm.
        words = self.words(pdf, 1)
        title = [w for w in words if w[0] == self.songs["strip"]]
        top = MARGIN + HEADING + LABEL
        self.assertEqual(len(title), 2)  # in the heading and on the leader
        self.assertTrue(top < title[1][2] and title[1][4] < top + roll.leader)

    def test_true_size(self):
        for song, recname in (("strip", "strip"), ("roll", "roll")):
            with self.subTest(song=song, record=recname):
                pdf, roll = self.pdf(song, recname)
                self.check_true_size(pdf, roll)

    def check_true_size(self, pdf, roll):
        pieces, parts, columns, pages, length, part = expected_layout(roll.width,
                                                                      roll.length, "a4")
        # The songs keep every hole clear of the others: each is measured
        # alone.
        near = 2 * roll.r + Fraction(8, 10)
        for h in roll.holes:
            self.assertFalse([o for o in roll.holes if o is not h and abs(o[0] - h[0]) <
                              near and abs(o[1] - h[1]) < near], h)
        ring = max(Fraction(18, 10) * roll.r, roll.r + 1) + Fraction(2, 10)
        joins = {}  # where each join mark is on the roll, on every piece it shows on
        measured = set()
        for number in range(1, pages + 1):
            page = Page(pdf, number, self.dir)
            self.check_ruler(page)
            edges = self.columns(page)
            self.assertEqual(len(edges), min(columns, pieces * parts - (number - 1) * columns))
            for i, (x0, x1, y0, y1) in enumerate(edges):
                c = (number - 1) * columns + i
                piece, p = c // parts, c % parts
                along0 = piece * (length - OVERLAP)
                across0 = p * (part - OVERLAP)
                # The piece as wide as the roll, or its part, and as long.
                self.assertLess(abs((x1 - x0) / PX - part), TOLERANCE)
                self.assertLess(abs((y1 - y0) / PX - (min(along0 + length, roll.length) -
                                                     along0)), TOLERANCE)
                along1, across1 = along0 + (y1 - y0) / PX, across0 + (x1 - x0) / PX

                def inside(x, y, r):
                    return across0 + r < x < across1 - r and along0 + r < y < along1 - r
                # Each hole wholly on the piece where the plan puts it, and
                # nothing else on it: every mark (a hole, or the ring of a
                # finding) is one of the plan's.
                for mx, my in self.marks(page, x0, x1, y0 + (max(along0, roll.leader) -
                                                             along0) * PX, y1):
                    mx, my = (mx - x0) / PX + across0, (my - y0) / PX + along0
                    self.assertTrue([h for h in roll.holes if abs(h[0] - mx) < TOLERANCE and
                                     abs(h[1] - my) < TOLERANCE], (number, mx, my))
                for hx, hy, kind in roll.holes:
                    if not inside(hx, hy, (ring if kind != "punch" else roll.r) + 1):
                        continue
                    got = self.hole(page, x0 + (hx - across0) * PX, y0 + (hy - along0) * PX,
                                    roll.r)
                    self.assertIsNotNone(got, (number, hx, hy))
                    gx, gy = (got[0] - x0) / PX + across0, (got[1] - y0) / PX + along0
                    self.assertLess(abs(gx - hx), TOLERANCE, (number, hx, hy, gx, gy))
                    self.assertLess(abs(gy - hy), TOLERANCE, (number, hx, hy, gx, gy))
                    measured.add((hx, hy))
                # The join marks: in the middle of the roll each two pieces
                # (or parts) share, on both.
                for y in self.blue_rows(page, x0, x1, y0, y1):
                    joins.setdefault(("along", piece + ((y - y0) / PX > OVERLAP)),
                                     []).append(along0 + (y - y0) / PX)
                for x in self.blue_columns(page, x0, x1, y0, y1):
                    joins.setdefault(("across", piece, p + ((x - x0) / PX > OVERLAP)),
                                     []).append(across0 + (x - x0) / PX)
        self.assertEqual(len(measured), len(roll.holes))
        want = {("along", n): n * (length - OVERLAP) + OVERLAP / 2 for n in range(1, pieces)}
        want.update({("across", piece, n): n * (part - OVERLAP) + OVERLAP / 2
                     for piece in range(pieces) for n in range(1, parts)})
        self.assertEqual(sorted(joins), sorted(want))
        for k, at in joins.items():
            self.assertEqual(len(at), 2 * parts if k[0] == "along" else 2, k)
            for a in at:
                self.assertLess(abs(a - want[k]), TOLERANCE, k)

    def marks(self, page, x0, x1, y0, y1):
        """The centres (x, y) in pixels of the marks (black or red) wholly
        inside the outline from (x0, y0) to (x1, y1), found as connected runs
        of their pixels row by row."""
        left, right = int(x0) + 3, int(x1) - 2
        mark = (lambda v: True, lambda v: v < 128, lambda v: v < 128)
        parent, sums = {}, {}

        def find(k):
            while parent[k] != k:
                parent[k] = parent[parent[k]]
                k = parent[k]
            return k
        before, edge = [], set()
        for y in range(int(y0) + 3, int(y1) - 2):
            now = [(a + left, b + left, (y, a)) for a, b in runs(page.mask(y, mark, left,
                                                                          right))]
            for a, b, k in now:
                parent[k] = k
                sums[k] = (b - a, (b - a) * Fraction(a + b, 2), (b - a) * (y + Fraction(1, 2)))
                if a == left or b == right or y == int(y0) + 3 or y == int(y1) - 3:
                    edge.add(k)
                for c, d, j in before:
                    if c < b and a < d:
                        parent[find(j)] = find(k)
            before = now
        total = {}
        for k, (n, sx, sy) in sums.items():
            t = total.setdefault(find(k), [0, 0, 0])
            t[0] += n
            t[1] += sx
            t[2] += sy
        touching = {find(k) for k in edge}
        return [(sx / n, sy / n) for k, (n, sx, sy) in total.items() if k not in touching]

    def check_ruler(self, page):
        """The ruler: a line of 100 mm with a long tick each 10 mm."""
        line = None
        for y in range(15 * PX, (MARGIN + HEADING) * PX):
            long_runs = [s for s in runs(page.mask(y, DARK)) if s[1] - s[0] > 90 * PX]
            if long_runs:
                line = y, long_runs[0]
                break
        self.assertIsNotNone(line)
        y, (a, b) = line
        self.assertLess(abs(Fraction(b - a, PX) - 100), Fraction(3, 10))  # with its ends
        ticks = [centre(s) for s in runs(page.mask(y - 2 * PX, DARK))]
        self.assertEqual(len(ticks), 11)
        self.assertLess(abs((ticks[-1] - ticks[0]) / PX - 100), TOLERANCE)
        for t0, t1 in zip(ticks, ticks[1:]):
            self.assertLess(abs((t1 - t0) / PX - 10), TOLERANCE)

    def columns(self, page):
        """Each piece's outline on the page: (x0, x1, y0, y1) in pixels, the
        middle of its lines."""
        top = (MARGIN + HEADING + LABEL) * PX
        rows = range(top + 2 * PX, top + 9 * PX, 7)
        common = None
        for y in rows:
            xs = {round(centre(s)) for s in runs(page.mask(y, DARK)) if s[1] - s[0] <= 4}
            common = xs if common is None else {x for x in common
                                               if any(abs(x - o) <= 1 for o in xs)}
        xs = sorted(common)
        self.assertEqual(len(xs) % 2, 0, xs)
        out = []
        for x0, x1 in zip(xs[::2], xs[1::2]):
            ys = None
            for x in range(x0 + 5, x1 - 4, max(1, (x1 - x0 - 10) // 4)):
                column = bytes(1 if max(page.pixel(x, y)) < 100 else 0
                               for y in range(top - 2 * PX, page.h))
                found = {round(centre(s)) + top - 2 * PX for s in runs(column)
                         if s[1] - s[0] <= 4}
                ys = found if ys is None else {y for y in ys
                                               if any(abs(y - o) <= 1 for o in found)}
            out.append((self.edge(page, x0, True), self.edge(page, x1, True),
                         self.edge(page, min(ys), False, x0 + 5),
                         self.edge(page, max(ys), False, x0 + 5)))
        return out

    def edge(self, page, at, vertical, other=None):
        """The exact middle of a line near at, from the darkness of its
        pixels."""
        total = weight = 0
        for d in range(-3, 4):
            if vertical:
                r, g, b = page.pixel(at + d, (MARGIN + HEADING + LABEL + 3) * PX)
            else:
                r, g, b = page.pixel(other, at + d)
            v = 255 - g
            total += v * (at + d + Fraction(1, 2))
            weight += v
        return total / weight

    def hole(self, page, x, y, r):
        """The centre of the hole near (x, y) in pixels, from its pixels' darkness
        (black or red, not the blue of a join mark nor the grey of a track);
        None when there is none."""
        reach = int((r + Fraction(4, 10)) * PX) + 1
        sx = sy = total = 0
        for py in range(int(y) - reach, int(y) + reach + 1):
            row = page.row(py, int(x) - reach, int(x) + reach + 1)
            for i in range(0, len(row), 3):
                g, b = row[i + 1], row[i + 2]
                if g < 170 and b - g < 60:
                    v = 255 - g
                    sx += v * (int(x) - reach + i // 3 + Fraction(1, 2))
                    sy += v * (py + Fraction(1, 2))
                    total += v
        if total < 255 * (r * PX) ** 2:  # under a third of the disc
            return None
        return sx / total, sy / total

    def blue_rows(self, page, x0, x1, y0, y1):
        """Where a join mark crosses the piece: rows mostly blue."""
        full = [y for y in range(int(y0) + 3, int(y1) - 2)
                if page.mask(y, BLUE, int(x0), int(x1)).count(1) > (x1 - x0) * 0.4]
        return [Fraction(sum(g), len(g)) + Fraction(1, 2) for g in groups(full)]

    def blue_columns(self, page, x0, x1, y0, y1):
        """Where a join mark runs along the piece: columns blue in most rows."""
        count = {}
        sampled = range(int(y0) + 3, int(y1) - 2, 5)
        for y in sampled:
            for s in runs(page.mask(y, BLUE, int(x0) + 3, int(x1) - 2)):
                for x in range(*s):
                    count[x + int(x0) + 3] = count.get(x + int(x0) + 3, 0) + 1
        full = sorted(x for x, n in count.items() if n > len(sampled) * 0.4)
        return [Fraction(sum(g), len(g)) + Fraction(1, 2) for g in groups(full)]

    def test_held_notes_and_a_pedal(self):
        """Held notes and the sustain pedal on the strip with a pedal's hole
        (16, past the notes), a punch every second increment so that each
        hole stands clear to be measured: every punch of the chains where
        the rules of held notes (rolltest.chains) put it, the pedal's track
        labelled by its name, the heading's count of punches."""
        notes = {k: (n, 650 + 200 * (k - 1)) for k, n in enumerate(STRIP_NOTES + [0], 1)}
        rec = with_holes([n for n, _ in notes.values()], [d for _, d in notes.values()],
                         limit=4100, steps=100, increment=250000)
        path = os.path.join(self.dir, "pedal.ini")
        with open(path, "wb") as f:
            f.write(rec)
        with open(os.path.join(self.dir, "pedal.mm"), "w") as f:
            f.write(sizes_text(STRIP_SIZES) + "held = yes\nsustainhole = 16\n")
        # A note every two increments (96 ticks of 500 ms a quarter of
        # 96), three tracks on from the one before (the first 14 only), held
        # four; the pedal down for ten increments, up for two.
        mid = mido.MidiFile(type=0, ticks_per_beat=96)
        items = []
        for i in range(40):
            n = STRIP_NOTES[(3 * i) % 14]
            items += [(96 * i, mido.Message("note_on", note=n, velocity=64)),
                      (96 * i + 190, mido.Message("note_on", note=n, velocity=0))]
        for i in range(0, 80, 12):
            items += [(48 * i, mido.Message("control_change", control=64, value=127)),
                      (48 * (i + 10), mido.Message("control_change", control=64, value=0))]
        t, at = mido.MidiTrack(), 0
        for tick, m in sorted(items, key=lambda e: e[0]):
            t.append(m.copy(time=tick - at))
            at = tick
        mid.tracks.append(t)
        song = os.path.join(self.dir, "held.mid")
        mid.save(song)
        m = chains.plan(chains.events(mido.MidiFile(song)), notes, 250000, 1, held=True,
                        sustain=16, chain=2)
        out = os.path.join(self.dir, "held.pdf")
        r = run("plan", song, path, "--chain", "2", "--pdf", out)
        self.assertEqual((r.stderr, r.returncode), (b"", 0))
        C, R, H, P, L, T = (Fraction(x) for x in STRIP_SIZES)

        increment = 100 * R
        top = max(increment / 2, H / 2)
        roll = types.SimpleNamespace(
            increment=increment, r=H / 2, width=P, leader=L,
            length=L + (m["counts"]["increments"] - 1) * increment + 2 * top + T,
            holes=[(notes[k][1] * C, L + top + inc * increment, kind)
                   for inc, k, kind, _, _ in m["punches"]])
        self.assertGreater(m["counts"]["note_punches"], m["counts"]["punched"])
        self.assertGreater(m["counts"]["pedal_punches"][0], m["counts"]["presses"][0])
        self.check_true_size(out, roll)
        words = self.words(out, 1)
        text = " ".join(w[0] for w in words)
        self.assertIn(": %d punches, %d increments" % (m["counts"]["punches"],
                                                       m["counts"]["increments"]), text)
        self.assertIn("notes held, a punch every 2 increments;", text)
        self.assertIn("sustain", [w[0] for w in words])

    def test_the_readme_example(self):
        """The README's strip, typed in a folder with a copy of examples/:
        one A4 page, three pieces of the 41 mm strip side by side."""
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        block = [b for b in re.findall(r"^```\w*\n(.*?)^```$", readme, re.S | re.M)
                 if "--pdf strip.pdf" in b]
        self.assertEqual(len(block), 1)
        folder = os.path.join(self.dir, "readme")
        shutil.copytree(os.path.join(SOURCE, "examples"), os.path.join(folder, "examples"))
        for line in block[0].splitlines():
            with self.subTest(line):
                words = shlex.split(line)
                self.assertEqual(words[:2], ["$", "rollini"])
                r = run(*words[2:], cwd=folder)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
        pdf = os.path.join(folder, "strip.pdf")
        info = self.info(pdf)
        self.assertEqual((info["Pages"], info["Page size"]), ("1", PAGES["a4"][2]))
        text = " ".join(w[0] for w in self.words(pdf, 1))
        self.assertIn("paper 41 mm wide", text)
        self.assertEqual(sorted(re.findall(r"Piece (\d+)", text)), ["1", "2", "3"])

    def test_refusals(self):
        song = self.songs["short"]
        strip = self.records["strip"][0]
        out = os.path.join(self.dir, "r.pdf")
        usage = "Try 'rollini plan --help' for more information.\n"
        cases = [
            (["--pdf"], "option '--pdf' needs a value"),
            (["--pdf="], "--pdf takes the name of the pages to write"),
            (["--page", "a4"], "--page is the size of the pages of --pdf, which is not "
             "given"),
            (["--pdf", out, "--page", "a5"], "--page takes a4, a3, letter or WxHmm (such as "
             "420x297mm, each way from 120 to 5000 mm), not 'a5'"),
            (["--pdf", out, "--page=100x297mm"], "--page takes a4, a3, letter or WxHmm (such "
             "as 420x297mm, each way from 120 to 5000 mm), not '100x297mm'"),
            (["--pdf", out, "--svg", out], "--svg and --pdf name the same file"),
            (["--pdf", strip], "--pdf %s would replace the record it is made from" % strip),
            (["--pdf", song], "--pdf %s would replace the song it is made from" % song),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run("plan", song, strip, *args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(), "rollini: plan: %s\n" % message + usage)
                self.assertFalse(os.path.exists(out))
        # At true size or not at all: the record's sizes unknown.
        bare = os.path.join(self.dir, "bare.ini")
        shutil.copy(strip, bare)
        r = run("plan", song, bare, "--pdf", out)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertEqual(r.stderr.decode(), "rollini: plan: --pdf draws the roll at true "
                         "size and needs carriagemm, the millimetres of a carriage step, "
                         "and rollermm, the millimetres of a roller step, which %s does "
                         "not give (rollini calibrate, or --mm C,R)\n" % (bare[:-4] + ".mm"))
        self.assertFalse(os.path.exists(out))
        # A roll past 10000 pages: refused, nothing written, no report.
        r = run("plan", song, bare, "--pdf", out, "--mm", "0.01,1000")
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertRegex(r.stderr.decode(), r"^rollini: plan: --pdf %s: the roll needs \d+ "
                         r"pages of A4, more than 10000\n\Z" % re.escape(out))
        self.assertFalse(os.path.exists(out))
        # An old file replaced whole, its mode kept; with the SVG beside it.
        with open(out, "w") as f:
            f.write("old" * 100000)
        os.chmod(out, 0o640)
        svg = os.path.join(self.dir, "r.svg")
        r = run("plan", song, strip, "--pdf", out, "--svg", svg, "--page", "letter")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.stat(out).st_mode & 0o7777, 0o640)
        self.assertEqual(self.info(out)["Page size"], PAGES["letter"][2])
        with open(svg, "rb") as f:
            self.assertTrue(f.read().startswith(b"<?xml"))


def groups(xs):
    """Runs of consecutive numbers."""
    out = []
    for x in xs:
        if out and x == out[-1][-1] + 1:
            out[-1].append(x)
        else:
            out.append([x])
    return out


if __name__ == "__main__":
    unittest.main()
