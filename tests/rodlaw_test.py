"""The rod law's constant in state/rodlaw.h is what tools/calibrate-rod
fits to the committed NEC-2 resonances, its RMS error what it prints, and
that fit meets its bounds (0.15 % RMS, 0.3 % at most). No NEC run: the fit reads the CSV alone.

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
    m = re.search(r"rod_law_a\s*=\s*([0-9.eE+-]+)\s*;", fh.read())
if not m:
    sys.exit("state/rodlaw.h: no rod_law_a")
printed = subprocess.run([sys.executable, tool, "constant", data], check=True,
                         capture_output=True, text=True).stdout.strip()
if float(m.group(1)) != float(printed):
    sys.exit("state/rodlaw.h has rod_law_a = %s; tools/calibrate-rod prints %s"
             % (m.group(1), printed))

fit = subprocess.run([sys.executable, tool, "fit", data], capture_output=True, text=True)
print(fit.stdout, end="")
# The law's RMS error that the model check counts as noise: as printed.
with open(os.path.join(top, "state", "rodlaw.h")) as fh:
    e = re.search(r"rod_law_rms_error\s*=\s*([0-9.eE+-]+)\s*;", fh.read())
rms = re.search(r"relative frequency error: RMS ([0-9.]+) %", fit.stdout)
if not e or not rms or "%.3f" % (float(e.group(1)) * 100) != rms.group(1):
    sys.exit("state/rodlaw.h has rod_law_rms_error = %s; tools/calibrate-rod "
             "prints RMS %s %%" % (e and e.group(1), rms and rms.group(1)))
if fit.returncode != 0:
    sys.exit("the law misses its bounds on the calibration set")
