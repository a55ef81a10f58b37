"""The resonance finder (fit/sweep.h) against references no one here wrote.

x0: centre-fed straight rods in free space, computed by nec2c (extended
thin-wire kernel) over a sweep whose step is 1/2000 of the rod's resonance,
written as .s1p against 50 ohms in four forms (RI, MA, DB, and Z). The rods
are rows of tests/data/nec_rods.csv, whose resonances nec2c gave to 0.1 kHz
(tools/calibrate-rod); x0 must land within a tenth of the step of them.

dip and s21: a rod modelled as a series resonator coupled to one small loop
(dip, .s1p) or between two (s21, .s2p). The reference is the circuit's own
|S11| minimum or |S21| maximum, found on a 1 Hz grid: a loop's inductance
pulls it away from the resonator's frequency, and the finder must follow.

Exits 77 (skipped) without nec2c, unless tools/setup's test set has been
installed (then nec2c's absence fails).

  resonance_nec_test.py TOUCHSTONE_PROBE NEC_RODS_CSV
"""
import cmath
import csv
import math
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

probe = shlex.split(os.environ.get("ELEMFIT_WRAPPER", "")) + [sys.argv[1]]
ROWS = (1, 59, 138, 199, 276)  # 28 to 450 MHz, 2 to 25 mm
R0 = 50.0
failures = []
figures = []


def find(method, path):
    out = subprocess.run(probe + ["find", method, path], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError("%s: refused: %s" % (path, out.stderr.strip()))
    mhz, step = out.stdout.split()
    return float(mhz), float(step)


def nec_impedances(length_mm, diameter_mm, segments, freqs):
    half = length_mm / 2000.0
    radius = diameter_mm / 2000.0
    lines = ["CM straight centre-fed rod in free space", "CE",
             "GW 1 %d 0 0 %.10g 0 0 %.10g %.10g" % (segments, -half, half, radius),
             "GE 0", "EK", "PT -1", "EX 0 1 %d 0 1 0" % (segments // 2 + 1)]
    for f in freqs:
        lines += ["FR 0 1 0 0 %.9f 0" % f, "XQ"]
    lines.append("EN")
    with tempfile.TemporaryDirectory() as tmp:
        deck, out = os.path.join(tmp, "rod.nec"), os.path.join(tmp, "rod.out")
        with open(deck, "w") as fh:
            fh.write("\n".join(lines) + "\n")
        subprocess.run(["nec2c", "-i", deck, "-o", out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as fh:
            text = fh.read().splitlines()
    zs = []
    for i, line in enumerate(text):
        if "ANTENNA INPUT PARAMETERS" in line:
            fields = text[i + 3].split()
            zs.append(complex(float(fields[6]), float(fields[7])))
    if len(zs) != len(freqs):
        raise RuntimeError("nec2c gave %d impedances for %d frequencies" % (len(zs), len(freqs)))
    return zs


def pair(v, form):
    if form == "RI":
        return "%.17g %.17g" % (v.real, v.imag)
    mag, ang = abs(v), math.degrees(cmath.phase(v))
    if form == "MA":
        return "%.17g %.17g" % (mag, ang)
    return "%.17g %.17g" % (20 * math.log10(mag), ang)


# (unit, multiplier, parameter, format): the forms a VNA or a program writes.
FORMS = [("MHz", 1e6, "S", "RI"), ("GHz", 1e9, "S", "MA"), ("Hz", 1.0, "S", "DB"),
         ("kHz", 1e3, "Z", "RI")]


def write_s1p(path, unit, mult, kind, form, mhz, zs):
    lines = ["! impedance from nec2c", "# %s %s %s R %g" % (unit, kind, form, R0)]
    for f, z in zip(mhz, zs):
        v = z / R0 if kind == "Z" else (z - R0) / (z + R0)
        lines.append("%.17g %s" % (f * 1e6 / mult, pair(v, form)))
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def check(label, got, want, step):
    err = abs(got - want)
    figures.append((label, want, got, step, err / step))
    if err > step / 10:
        failures.append("%s: %.6f MHz, want %.6f (step %g, off %.3g steps)"
                        % (label, got, want, step, err / step))


def rods(path):
    with open(path) as fh:
        rows = list(csv.DictReader(fh))
    for n in ROWS:
        r = rows[n - 1]
        yield n, float(r["diameter_mm"]), float(r["length_mm"]), float(r["f_mhz"]), int(r["segments"])


# A resonator (L2, C2, R2 for a rod at f2) and loops of inductance L1,
# coupled by M: Z11 = Z22 = jwL1 + (wM)^2 / Z2, Z21 = (wM)^2 / Z2.
F2, Q, L2, L1, K = 145.0, 300.0, 1e-6, 20e-9, 0.08


def loop_z(mhz):
    w = 2 * math.pi * mhz * 1e6
    c2 = 1 / ((2 * math.pi * F2 * 1e6) ** 2 * L2)
    z2 = complex(2 * math.pi * F2 * 1e6 * L2 / Q, w * L2 - 1 / (w * c2))
    m = K * math.sqrt(L1 * L2)
    t = (w * m) ** 2 / z2
    return complex(0, w * L1) + t, t


def loop_s(mhz, two):
    zs, zt = loop_z(mhz)
    a, b = zs / R0, zt / R0
    if not two:
        return (a - 1) / (a + 1), None
    den = (a + 1) * (a + 1) - b * b
    return ((a - 1) * (a + 1) - b * b) / den, 2 * b / den


def fine_extreme(fn, lo, hi):
    """The frequency of fn's smallest value on a 1 Hz grid over [lo, hi] MHz."""
    best, at = None, lo
    n = int(round((hi - lo) * 1e6))
    for i in range(n + 1):
        f = lo + i * 1e-6
        v = fn(f)
        if best is None or v < best:
            best, at = v, f
    return at


if shutil.which("nec2c") is None:
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "nec2c"],
                               capture_output=True, text=True).stdout
    if "install ok installed" in installed:
        sys.exit("nec2c is installed but not on the PATH")
    print("nec2c is not installed: skipped")
    sys.exit(77)

with tempfile.TemporaryDirectory() as tmp:
    for n, d, length, f_ref, seg in rods(sys.argv[2]):
        step = round(f_ref / 2000, 4)
        start = f_ref - 7.37 * step
        mhz = [start + i * step for i in range(21)]
        zs = nec_impedances(length, d, seg, mhz)
        for unit, mult, kind, form in FORMS:
            path = os.path.join(tmp, "rod%d_%s_%s_%s.s1p" % (n, unit, kind, form))
            write_s1p(path, unit, mult, kind, form, mhz, zs)
            got, got_step = find("x0", path)
            check("x0 row %d (%g mm, %s %s %s)" % (n, d, unit, kind, form), got, f_ref, got_step)
    # The command's own line for one of them.
    path = os.path.join(tmp, "rod1_MHz_S_RI.s1p")
    out = subprocess.run(probe + ["command", path], capture_output=True, text=True)
    first = next(rods(sys.argv[2]))
    want = "%s: %.3f MHz by x0, resolution %g MHz\n" % (path, first[3], round(first[3] / 2000, 4))
    if out.returncode != 0 or out.stdout != want:
        failures.append("command: %r (status %d), want %r" % (out.stdout, out.returncode, want))

    for step in (0.005, 0.02):
        for two in (False, True):
            mhz = [144.3 + 0.00137 + i * step for i in range(int(1.4 / step))]
            ext = "s2p" if two else "s1p"
            path = os.path.join(tmp, "loop_%g.%s" % (step, ext))
            lines = ["! a resonator coupled to %s" % ("two loops" if two else "a loop"),
                     "# MHz S DB R 50"]
            for f in mhz:
                s11, s21 = loop_s(f, two)
                rec = "%.17g %s" % (f, pair(s11, "DB"))
                if two:
                    rec += " %s %s %s" % (pair(s21, "DB"), pair(s21, "DB"), pair(s11, "DB"))
                lines.append(rec)
            with open(path, "w") as fh:
                fh.write("\n".join(lines) + "\n")
            if two:
                want = fine_extreme(lambda f: -abs(loop_s(f, True)[1]), 145.0, 145.2)
                got, got_step = find("s21", path)
                check("s21 two loops, step %g" % step, got, want, got_step)
            else:
                want = fine_extreme(lambda f: abs(loop_s(f, False)[0]), 145.0, 145.2)
                got, got_step = find("dip", path)
                check("dip one loop, step %g (resonator at %g MHz)" % (step, F2), got, want, got_step)

for label, want, got, step, off in figures:
    print("%-44s ref %10.4f MHz  found %11.5f  step %-7g  off %.4f steps" % (label, want, got, step, off))
print("largest error: %.4f of the step" % max(f[4] for f in figures))
for f in failures:
    print("FAIL " + f)
sys.exit(1 if failures else 0)
