"""The setup editor, rollsetup, as its tests see it: what it prints first."""

# The screen's head, before the record is loaded.
BANNER = b"Vantrel PUNCH VERSION 5.0\n\nSetup File Editor Utility\n\n"
