"""Helpers shared by the Python tests: the motor test's texts, phases and
six tests (motor), the setup record's layout and records made by field name
(record), the setup editor's banner (editor), a pty driver (terminal), the
QEMU trace through the qemutrace program (qemutrace), step interval figures
(steptiming), a VCD reader (vcdread), the steps and moves of the machine's own
motion (motion) and the test's own command line, its
default programs in build/, and reports (run).

The tests find this package through PYTHONPATH (CTest sets it; by hand:
PYTHONPATH=tests/lib)."""
