"""steptest-sim --vcd: the dump read back must be exactly the data port
writes of the six tests (the hold pattern, every step of each test in the
phase order, all coils off), with the timer gate open around them, the
speaker off, and step intervals no shorter than their waits. Also after a
stop signal, and the refusals of a bad argument or an unwritable file.

usage: simvcd_test.py STEPTEST-SIM"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import vcdread

SIM = sys.argv[1]
TICK_NS = 1e9 / 1193182
TESTS = vcdread.TESTS
LINES = vcdread.DATA_LINES + ["timer2gate", "speaker"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run_sim(vcd, carriage, roller, keys_every, stop_after=None):
    """Runs steptest-sim with the answers on a pipe, then one key every
    keys_every seconds (or a SIGTERM after stop_after seconds)."""
    p = subprocess.Popen([SIM, "--vcd", vcd], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdin.write(b"%d\n%d\n" % (carriage, roller))
    p.stdin.flush()
    if stop_after is not None:
        time.sleep(stop_after)
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=60)  # stdin stays open: no end of input races the signal
    else:
        for _ in range(6):
            time.sleep(keys_every)
            p.stdin.write(b"k")
            p.stdin.flush()
    out, err = p.communicate(timeout=60)
    return p.returncode, out, err


def read_vcd(path):
    with open(path) as f:
        timescale, names, initial, steps = vcdread.parse(f.read())
    check(timescale == "1ns", "timescale %r" % timescale)
    check(names == LINES, "lines %r" % names)
    check(initial == {n: "0" for n in LINES}, "initial values %r" % initial)
    return vcdread.replay(initial, steps), steps


def check_run(path, carriage, roller, tests_expected):
    states, steps = read_vcd(path)
    # Port B: the gate opens before the hold pattern and closes after the
    # coils are off; the speaker stays off.
    check(all(s[3] == "0" for s in states), "speaker not always 0")
    gate_changes = [(k, s[2]) for k, s in enumerate(states)
                    if k == 0 or s[2] != states[k - 1][2]]
    check([g for _, g in gate_changes] == ["1", "0"],
          "gate changes %r" % gate_changes)
    # Every data write changes the byte (no step repeats the pattern before
    # it), so the data writes are the time steps where the byte changed;
    # all of them come while the gate is open.
    data = vcdread.data_writes(states, 0)
    check(all(g == "1" for t, b, g, _ in states if (t, b) in data),
          "a data write with the gate closed")
    check(states[0][1] == 0 and states[-1][1] == 0 and states[-1][2] == "0",
          "first/last state %r %r" % (states[0], states[-1]))
    values = [b for _, b in data]
    check(values[:1] == [12], "hold pattern: %r" % values[:1])
    per_test, end = vcdread.split_tests(values[1:])
    check(values[1 + end:] == [0], "after the steps: %r (of %r)" %
          (values[1 + end:][:8], values))
    done = sum(1 for s in per_test if s)
    check(done == tests_expected, "tests with steps: %d, %r" %
          (done, [len(s) for s in per_test]))
    # No step comes before its wait is over (a busy wait cannot end early;
    # the simulated timer may end up to one tick before the full count).
    # The last write, all coils off, is no step: after a stop signal it
    # comes at once.
    for (is_roll, _, half), idx in zip(TESTS, per_test):
        t = roller if is_roll else carriage
        wait = (t // 2 if half else t) - 1
        for k in idx:
            if 1 + k + 1 < len(data) - 1:
                dt = data[1 + k + 1][0] - data[1 + k][0]
                if dt < wait * TICK_NS:
                    check(False, "interval %d ns after step %d, wait %d ticks" %
                          (dt, k, wait))
                    break
    return per_test


with tempfile.TemporaryDirectory() as tmp:
    vcd = os.path.join(tmp, "run.vcd")

    # The six tests, a few steps each; keys on a pipe 0.1 s apart.
    status, out, err = run_sim(vcd, 20000, 12000, 0.1)
    check(status == 0, "status %d, stderr %r" % (status, err))
    check(out.endswith(b"\nTests finished\n"), "output %r" % out[-80:])
    per_test = check_run(vcd, 20000, 12000, 6)
    print("steps per test:", [len(s) for s in per_test])

    # A stop signal during test 1: the dump is complete, coils off, gate
    # closed.
    status, out, err = run_sim(vcd, 20000, 12000, None, stop_after=0.3)
    check(status == 128 + signal.SIGTERM, "stopped: status %d" % status)
    check_run(vcd, 20000, 12000, 1)

    # Refusals.
    r = subprocess.run([SIM, "--vcd"], stdin=subprocess.DEVNULL, capture_output=True)
    check(r.returncode == 2 and r.stdout == b"" and
          r.stderr == b"steptest-sim: --vcd needs a value\nusage: steptest-sim "
          b"[--timer pit|clock] [--vcd FILE] [--dead-timer] | --help\n", "--vcd alone: %r" % (r,))
    r = subprocess.run([SIM, "--vcd", os.path.join(tmp, "no", "x.vcd")],
                       stdin=subprocess.DEVNULL, capture_output=True)
    check(r.returncode == 1 and r.stdout == b"" and b"cannot write" in r.stderr,
          "unwritable file: %r" % (r,))
    r = subprocess.run([SIM, "--vcd", "/dev/full"], input=b"1\n1\n", capture_output=True)
    check(r.returncode == 1 and b"error writing /dev/full" in r.stderr,
          "full device: %r" % (r,))

if failures:
    sys.exit(1)
print("ok")
