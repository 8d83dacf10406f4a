"""The committed example record is exactly what its generator makes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Example(unittest.TestCase):
    def test_generator_makes_the_committed_record(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "roll.ini")
            subprocess.run([sys.executable, os.path.join(ROOT, "examples", "mkexample.py"),
                            out], check=True)
            with open(out, "rb") as f:
                made = f.read()
        with open(os.path.join(ROOT, "examples", "roll.ini"), "rb") as f:
            self.assertEqual(f.read(), made)
        self.assertEqual(len(made), 670)


if __name__ == "__main__":
    unittest.main()
