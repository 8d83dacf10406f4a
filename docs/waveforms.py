"""Turns a steptest-sim --vcd dump of the six tests into a gnuplot timing
diagram of the first steps of each test: writes the data to DATA and the
gnuplot script that draws PNG to standard output.

usage: PYTHONPATH=tests/lib waveforms.py VCD CARRIAGE-TICKS ROLLER-TICKS DATA PNG

(installed: PYTHONPATH=/usr/share/rollpunch, where the two modules of rolltest
it needs are installed beside it; plot-waveforms.sh runs it)"""

import sys

from rolltest import motor, vcdread

TICK_MS = 1e3 / 1193182
FULL_STEPS_SHOWN = 6
LINES = vcdread.DATA_LINES + ["timer2gate", "speaker"]

vcd_path, carriage, roller, data_path, png_path = sys.argv[1:6]
carriage, roller = int(carriage), int(roller)
with open(vcd_path) as f:
    timescale, names, initial, steps = vcdread.parse(f.read())
if timescale != "1ns" or names[:len(LINES)] != LINES:
    sys.exit("waveforms.py: %s is not a steptest-sim dump" % vcd_path)

# The value of every line after every time step.
state = dict(initial)
timeline = [(0, dict(state))]
for t, changes in steps:
    state.update(changes)
    timeline.append((t, dict(state)))

states = vcdread.replay(initial, steps)
writes = vcdread.data_writes(states, 0)
per_test, _ = motor.split_tests([b for _, b in writes[1:]])


def value_at(t_ns, name):
    v = "0"
    for t, s in timeline:
        if t > t_ns:
            break
        v = s[name]
    return v


panels = []
with open(data_path, "w") as out:
    for k, steps_of_test in enumerate(per_test):
        if not steps_of_test:
            continue
        test = motor.TESTS[k]
        full = roller if test.roll else carriage
        start = writes[1 + steps_of_test[0]][0]
        span = FULL_STEPS_SHOWN * full * TICK_MS * 1e6
        t0, t1 = start - span / 12, start + span
        for i, name in enumerate(LINES):
            base = (len(LINES) - 1 - i) * 1.5
            points = [(t0, value_at(t0, name))]
            points += [(t, s[name]) for t, s in timeline if t0 < t < t1]
            points.append((t1, points[-1][1]))
            out.write("# test %d %s\n" % (k + 1, name))
            for t, v in points:
                y = base + (0.5 if v == "x" else float(v))
                out.write("%.6f %.2f\n" % ((t - start) / 1e6, y))
            out.write("\n\n")
        wait = motor.wait_ticks(test, carriage, roller)
        panels.append((len(panels), (t0 - start) / 1e6, (t1 - start) / 1e6,
                       "Test %d: %s, wait %d ticks" % (k + 1, test.name, wait)))

ytics = ", ".join('"%s" %.2f' % (name, (len(LINES) - 1 - i) * 1.5 + 0.5)
                  for i, name in enumerate(LINES))
print("set terminal pngcairo size 1500,1150 font 'DejaVu Sans,10'")
print("set output '%s'" % png_path)
print("set multiplot layout 3,2 title 'steptest-sim: coil lines, timer 2 gate and "
      "speaker at the start of each test (step times %d and %d ticks)'"
      % (carriage, roller))
print("set ytics (%s)" % ytics)
print("set yrange [-0.5:%.1f]" % (len(LINES) * 1.5))
print("set xlabel 'ms from the test''s first step'")
print("set grid xtics")
print("unset key")
for n, lo, hi, title in panels:
    print("set title '%s'" % title)
    print("set xrange [%.3f:%.3f]" % (lo, hi))
    first = n * len(LINES)
    print("plot for [i=0:%d] '%s' index (%d + i) using 1:2 with steps lw 2 "
          "lc rgb (i < 4 ? '#1f5fbf' : i < 8 ? '#c0392b' : '#555555')"
          % (len(LINES) - 1, data_path, first))
print("unset multiplot")
