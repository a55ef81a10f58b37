"""The rod law's constant and its RMS error in state/rodlaw.h are what
tools/calibrate-rod fits to the committed NEC-2 resonances, and that fit
meets its bounds (0.15 % RMS, 0.3 % at most). No NEC run: the fit reads
the CSV alone.

  rodlaw_test.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

top = sys.argv[1]
tool = os.path.join(top, "tools", "calibrate-rod")
data = os.path.join(top, "tests", "data", "nec_rods.csv")

with open(os.path.join(top, "state", "rodlaw.h")) as fh:
    header = fh.read()
for name, command in (("rod_law_a", "constant"), ("rod_law_rms", "rms")):
    m = re.search(name + r"\s*=\s*([0-9.eE+-]+)\s*;", header)
    if not m:
        sys.exit("state/rodlaw.h: no " + name)
    printed = subprocess.run([sys.executable, tool, command, data], check=True,
                             capture_output=True, text=True).stdout.strip()
    if float(m.group(1)) != float(printed):
        sys.exit("state/rodlaw.h has %s = %s; tools/calibrate-rod %s prints %s"
                 % (name, m.group(1), command, printed))

fit = subprocess.run([sys.executable, tool, "fit", data], capture_output=True, text=True)
print(fit.stdout, end="")
if fit.returncode != 0:
    sys.exit("the law misses its bounds on the calibration set")
