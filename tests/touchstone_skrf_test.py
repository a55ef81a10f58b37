"""The Touchstone reader (recio/touchstone.h) against scikit-rf.

Files whose option line is in the usual order (unit, parameter, format,
R n) are read by both and must agree: files written here in every unit and
format, one- and two-port, and files that scikit-rf writes itself. The
other forms (Y and Z data, reordered option lines, 2.0 keywords, the 12_21
order, continuation lines) are checked against S values that this script
converts itself. Exits 77 (skipped) when scikit-rf cannot be imported and
Debian's python3-scikit-rf is not installed; fails when it is.

  touchstone_skrf_test.py TOUCHSTONE_PROBE
"""
import cmath
import math
import os
import random
import shlex
import subprocess
import sys
import tempfile

probe = shlex.split(os.environ.get("ELEMFIT_WRAPPER", "")) + [sys.argv[1]]

try:
    import numpy as np
    import skrf
except ImportError as e:
    installed = subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", "python3-scikit-rf"],
        capture_output=True, text=True).stdout
    if "install ok installed" in installed:
        sys.exit("python3-scikit-rf is installed but cannot be imported: %s" % e)
    print("scikit-rf is not installed: skipped")
    sys.exit(77)

TOL = 1e-12
worst = {"skrf": 0.0, "own": 0.0}
failures = []
rng = random.Random(34)


def dump(path):
    out = subprocess.run(probe + ["dump", path], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError("%s: refused: %s" % (path, out.stderr.strip()))
    lines = out.stdout.split("\n")
    ports, ref = lines[0].split()
    hz, s11, s21 = [], [], []
    for line in lines[1:]:
        if not line:
            continue
        v = [float(x) for x in line.split()]
        hz.append(v[0])
        s11.append(complex(v[1], v[2]))
        if int(ports) == 2:
            s21.append(complex(v[3], v[4]))
    return int(ports), float(ref), hz, s11, s21


def compare(label, kind, got, hz, s11, s21, ref=50.0):
    ports, gref, ghz, g11, g21 = got
    if gref != ref:
        failures.append("%s: reference %r, want %r" % (label, gref, ref))
    if len(ghz) != len(hz):
        failures.append("%s: %d frequencies, want %d" % (label, len(ghz), len(hz)))
        return
    for i in range(len(hz)):
        if abs(ghz[i] - hz[i]) > 1e-9 * abs(hz[i]):
            failures.append("%s: frequency %d is %r, want %r" % (label, i, ghz[i], hz[i]))
            return
        pairs = [(g11[i], s11[i])] + ([(g21[i], s21[i])] if s21 else [])
        for g, w in pairs:
            d = abs(g - w)
            worst[kind] = max(worst[kind], d)
            if d > TOL:
                failures.append("%s: point %d: %r, want %r" % (label, i, g, w))
                return


def random_s(n, ports):
    """S values inside the unit circle, a few of them on its rim or zero."""
    out = []
    for i in range(n):
        m = [[cmath.rect(rng.uniform(0, 1), rng.uniform(-math.pi, math.pi))
              for _ in range(ports)] for _ in range(ports)]
        out.append(m)
    out[0][0][0] = 0j
    return out


def write(path, text):
    with open(path, "w", newline="") as fh:
        fh.write(text)


def pair(v, form):
    if form == "RI":
        return "%.17g %.17g" % (v.real, v.imag)
    mag, ang = abs(v), math.degrees(cmath.phase(v))
    if form == "MA":
        return "%.17g %.17g" % (mag, ang)
    return "%.17g %.17g" % (20 * math.log10(mag) if mag > 0 else -400.0, ang)


def matrix_inv2(m):
    a, b, c, d = m[0][0], m[0][1], m[1][0], m[1][1]
    det = a * d - b * c
    return [[d / det, -b / det], [-c / det, a / det]]


def matmul2(x, y):
    return [[sum(x[i][k] * y[k][j] for k in range(2)) for j in range(2)] for i in range(2)]


def s_to(kind, s, ports):
    """Normalised Z or Y of an S matrix: z = (1 + S)(1 - S)^-1, y = z^-1."""
    if ports == 1:
        z = (1 + s[0][0]) / (1 - s[0][0])
        return [[z if kind == "Z" else 1 / z]]
    one = [[1, 0], [0, 1]]
    ip = [[one[i][j] + s[i][j] for j in range(2)] for i in range(2)]
    im = [[one[i][j] - s[i][j] for j in range(2)] for i in range(2)]
    z = matmul2(ip, matrix_inv2(im))
    return z if kind == "Z" else matrix_inv2(z)


UNITS = {"Hz": 1.0, "kHz": 1e3, "MHz": 1e6, "GHz": 1e9}

with tempfile.TemporaryDirectory() as tmp:
    # Files in the usual order, read by both.
    for ports in (1, 2):
        for unit, mult in UNITS.items():
            for form in ("RI", "MA", "DB"):
                n = 25
                freqs = [(100e6 + 1.25e6 * i) / mult for i in range(n)]
                s = random_s(n, ports)
                lines = ["! written by the test", "# %s S %s R 50" % (unit, form)]
                for f, m in zip(freqs, s):
                    order = [m[0][0]] if ports == 1 else [m[0][0], m[1][0], m[0][1], m[1][1]]
                    lines.append("%.17g " % f + " ".join(pair(v, form) for v in order))
                path = os.path.join(tmp, "usual_%s_%s.s%dp" % (unit, form, ports))
                write(path, "\n".join(lines) + "\n")
                net = skrf.Network(path)
                compare(path, "skrf", dump(path), list(net.f), list(net.s[:, 0, 0]),
                        list(net.s[:, 1, 0]) if ports == 2 else [])
    # Files that scikit-rf writes itself.
    for ports in (1, 2):
        for form in ("ri", "ma", "db"):
            n = 31
            freq = skrf.Frequency(140, 150, n, "MHz")
            s = np.array(random_s(n, ports))
            s[0, 0, 0] = 0.2
            net = skrf.Network(frequency=freq, s=s, z0=50)
            name = os.path.join(tmp, "written_%s" % form)
            net.write_touchstone(filename=name, form=form)
            path = name + ".s%dp" % ports
            back = skrf.Network(path)
            compare(path, "skrf", dump(path), list(back.f), list(back.s[:, 0, 0]),
                    list(back.s[:, 1, 0]) if ports == 2 else [])

    # The other forms, against S converted here.
    for ports in (1, 2):
        for kind in ("S", "Y", "Z"):
            for version in (1, 2):
                for form in ("RI", "MA", "DB"):
                    n = 9
                    ref = 75.0 if version == 2 else 50.0
                    hz = [28e6 + 0.5e6 * i for i in range(n)]
                    s = random_s(n, ports)
                    s[0][0][0] = 0.1 + 0.2j  # Z and Y of S = 0 are fine; keep it general
                    # Reordered option line: R first, format, unit, parameter.
                    head = ["# R %g %s kHz %s" % (ref, form, kind)]
                    if version == 2:
                        head = ["[Version] 2.0", head[0], "[Number of Ports] %d" % ports]
                        if ports == 2:
                            head.append("[Two-Port Data Order] 12_21")
                        head += ["[Number of Frequencies] %d" % n, "[Reference] %g" % ref]
                        if ports == 2:
                            head[-1] = "[Reference] %g" % ref
                            head.append("%g" % ref)  # continued on the next line
                        head.append("[Network Data]")
                    lines = list(head)
                    for f, m in zip(hz, s):
                        v = m if kind == "S" else s_to(kind, m, ports)
                        if version == 2 and kind != "S":
                            scale = ref if kind == "Z" else 1 / ref
                            v = [[x * scale for x in row] for row in v]
                        if ports == 1:
                            lines.append("%.17g %s" % (f / 1e3, pair(v[0][0], form)))
                        else:
                            second = v[0][1] if version == 2 else v[1][0]
                            third = v[1][0] if version == 2 else v[0][1]
                            # A continuation line after the first two pairs.
                            lines.append("%.17g %s %s" % (f / 1e3, pair(v[0][0], form), pair(second, form)))
                            lines.append("  %s %s" % (pair(third, form), pair(v[1][1], form)))
                    if version == 2:
                        lines.append("[End]")
                    path = os.path.join(tmp, "own_%s_v%d_%s.s%dp" % (kind, version, form, ports))
                    write(path, "\r\n".join(lines) + "\r\n")
                    compare(path, "own", dump(path), hz, [m[0][0] for m in s],
                            [m[1][0] for m in s] if ports == 2 else [], ref)

print("scikit-rf %s: largest |S| difference %.3g; own conversions: %.3g"
      % (skrf.__version__, worst["skrf"], worst["own"]))
for f in failures:
    print("FAIL " + f)
sys.exit(1 if failures else 0)
