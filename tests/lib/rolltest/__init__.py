"""Helpers shared by the Python tests: the motor test's texts, phases and
six tests (motor), a pty driver (terminal), the QEMU trace through the
qemutrace program (qemutrace), step interval figures (steptiming), a VCD
reader (vcdread) and the test's own command line and reports (run).

The tests find this package through PYTHONPATH (CTest sets it; by hand:
PYTHONPATH=tests/lib)."""
