"""The 670-byte setup record as the tests of its programs see it."""

SIZE = 670

# roll.ini as it may be found (None: missing) that neither program loads,
# and the message both give for it.
LOAD_FAILURES = (
    (None, b"Cannot read roll.ini\n"),
    (b"", b"Error in roll.ini : not enough data\n"),
    (bytes(SIZE - 1), b"Error in roll.ini : not enough data\n"),
    (bytes(SIZE + 1), b"Error in roll.ini : too much data\n"),
)
