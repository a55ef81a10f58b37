#!/usr/bin/env python3
"""FIT.SVG read back as XML and checked against the data of the run.

Runs elemfit on a few element tables in scratch directories (without a
display), parses FIT.SVG and checks: the ticks are round, evenly spaced and
lie on one straight scale per axis; each marker sits where its length and its
residual (recomputed here from ELEMENT.DAT and PARNEW.DAT) put it on those
scales and carries its element number; the legend lists the diameters in
ascending order in the screen colours; the caption and the metadata give the
number of elements, p1, its standard error (computed here on its own) and the
RMS error of the console's last line. Then rsvg-convert renders the sample's
picture, which must give a PNG of the page's size.

Usage: svg_test.py ELEMFIT_BINARY
ELEMFIT_WRAPPER, when set, is a command put before the binary (an emulator).
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = {"s": "http://www.w3.org/2000/svg"}
C = 149.864729
PALETTE = {10: "#55ff55", 11: "#55ffff", 12: "#ff5555", 13: "#ff55ff",
           14: "#ffff55"}

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def row(n, dia, length, mhz):
    return "%2d%10.3f%10.3f%10.3f\n" % (n, dia, length, mhz)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def run(binary, table):
    d = tempfile.mkdtemp(prefix="elemfit-svg-")
    with open(os.path.join(d, "ELEMENT.DAT"), "w") as f:
        f.write(table)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    wrapper = os.environ.get("ELEMFIT_WRAPPER", "").split()
    p = subprocess.run(wrapper + [binary], cwd=d, input=b"\n\n", capture_output=True,
                       env=env, timeout=120)
    return d, p


def elements(table):
    """(diameter, length, measured) of each loaded element."""
    out = []
    for line in table.splitlines():
        if int(line[0:2] or 0) == 0:
            break
        out.append(tuple(float(line[c:c + 10]) for c in (2, 12, 22)))
    return out


def translate(el):
    m = re.fullmatch(r"translate\(([-0-9.]+),([-0-9.]+)\)",
                     el.get("transform"))
    return float(m.group(1)), float(m.group(2))


def scale(group, coord):
    """The linear map value -> coordinate given by the tick marks: each tick
    line is followed by its label."""
    items = list(group)
    lines = [e for e in items if e.get("class") == "tick"]
    ticks = [e for e in items if e.get("class") == "tick-label"]
    check(len(lines) == len(ticks), "a label for each tick")
    vals = [float(t.text) for t in ticks]
    pos = [float(t.get(coord + "1")) for t in lines]
    check(len(vals) >= 3, "at least three ticks")
    steps = [b - a for a, b in zip(vals, vals[1:])]
    step = steps[0]
    check(all(math.isclose(s, step, rel_tol=1e-9) for s in steps),
          "even tick steps %r" % vals)
    mant = step / 10 ** math.floor(math.log10(step))
    check(any(math.isclose(mant, m, rel_tol=1e-9) for m in (1, 2, 5)),
          "round tick step %r" % step)
    check(all(len(t.text) <= 9 for t in ticks), "short tick labels")
    a = (pos[-1] - pos[0]) / (vals[-1] - vals[0])
    b = pos[0] - a * vals[0]
    for v, p in zip(vals, pos):
        check(abs(a * v + b - p) < 0.02, "ticks on one scale")
    return lambda v: a * v + b


def check_svg(name, d, p, table):
    path = os.path.join(d, "FIT.SVG")
    if not check(os.path.exists(path), name + ": FIT.SVG written"):
        return
    text = open(path, encoding="utf-8").read()
    check(not re.search(r"nan|inf|\*", text), name + ": no nan, inf or *")
    root = ET.parse(path).getroot()
    els = elements(table)
    par = struct.unpack("<20d", open(os.path.join(d, "PARNEW.DAT"),
                                     "rb").read()[4:164])
    p1, p2, p3 = par[0], par[1], par[2]
    k = f32(0.001)
    models = [C / ((1 - p2) * (ln * k) + math.sqrt(dia * k) * p3 + p1)
              for dia, ln, _ in els]
    resid = [m - meas for m, (_, _, meas) in zip(models, els)]

    def by_class(cls):
        return root.findall(".//s:*[@class='%s']" % cls, NS)

    xs = scale(root.find(".//s:g[@class='x-ticks']", NS), "x")
    ys = scale(root.find(".//s:g[@class='y-ticks']", NS), "y")
    markers = by_class("marker")
    labels = by_class("element-label")
    check(len(markers) == len(els) and len(labels) == len(els),
          name + ": one marker and label per element")
    for i, (mk, lab) in enumerate(zip(markers, labels)):
        x, y = translate(mk)
        check(abs(x - xs(els[i][1])) < 0.02, name + ": marker %d x" % (i + 1))
        check(abs(y - ys(resid[i] * 1000)) < 0.02,
              name + ": marker %d y %r %r" % (i + 1, y, ys(resid[i] * 1000)))
        check(lab.text == str(i + 1), name + ": label %d" % (i + 1))
        check(96 <= y <= 500 and 110 <= x <= 860,
              name + ": marker %d inside the box" % (i + 1))
    zero = by_class("zero-line")[0]
    check(abs(float(zero.get("y1")) - ys(0)) < 0.02, name + ": zero line")
    check(by_class("zero-label")[0].text.startswith("0"), name + ": zero label")

    # Legend: diameters ascending, colours by first appearance.
    classes = {}
    for dia, _, _ in els:
        classes.setdefault(int(dia + 0.5), 10 + len(classes))
    legend = root.find(".//s:g[@class='legend']", NS)
    swatches = [e for e in legend if e.tag.endswith("path")]
    names = [e.text for e in legend if e.get("class") == "legend-label"]
    check(names == ["%d mm" % m for m in sorted(classes)],
          name + ": legend %r" % names)
    check([s.get("fill") for s in swatches] ==
          [PALETTE[classes[m]] for m in sorted(classes)], name + ": colours")

    # Caption and metadata against a separate computation.
    n = len(els)
    se = None
    if n >= 2:
        s2 = sum(r * r for r in resid) / (n - 1)
        jj = sum((C / ((1 - p2) * (ln * k) + math.sqrt(dia * k) * p3 + p1) ** 2)
                 ** 2 for dia, ln, _ in els)
        se = math.sqrt(s2) / math.sqrt(jj)
    meta = dict(line.split("=", 1) for line in
                root.find("s:metadata", NS).text.split())
    check(meta["elements"] == str(n), name + ": elements")
    check(math.isclose(float(meta["p1"]), p1, rel_tol=1e-15),
          name + ": p1 %r" % meta["p1"])
    if se is None:
        check(meta["p1_standard_error"] == "n/a", name + ": se n/a")
    else:
        check(math.isclose(float(meta["p1_standard_error"]), se,
                           rel_tol=1e-9), name + ": se %r %r" %
              (meta["p1_standard_error"], se))
    rms_line = re.search(rb"RMS ERROR=(.{9}) MHz", p.stdout)
    caption = by_class("caption")[0].text
    m = re.fullmatch(r"(\d+) elements?; p1 = ([-0-9.]+) m \u00b1 (\S+)"
                     r"(?: m)? \(standard error\); RMS error = (\S+)(?: MHz)?",
                     caption)
    if not check(m, name + ": caption %r" % caption):
        return
    check(int(m.group(1)) == n, name + ": caption elements")
    dec = len((m.group(2) + ".").split(".")[1])
    check(float(m.group(2)) == round(p1, dec), name + ": caption p1")
    if se is None:
        check(m.group(3) == "n/a", name + ": caption se n/a")
    else:
        shown_se = float(m.group(3))
        if "e" in m.group(3):  # huge: four decimals of the mantissa
            check(math.isclose(shown_se, se, rel_tol=1e-4),
                  name + ": caption se")
        else:
            check(abs(shown_se - se) <= 0.5001 * 10 ** -dec,
                  name + ": caption se")
    if rms_line:
        rms = math.sqrt(sum(r * r for r in resid) / n)
        shown = rms_line.group(1).decode().strip()
        if "*" in shown:  # too wide for the console's field
            check(abs(float(m.group(4)) - rms) <= 0.00005 + 1e-12 * rms,
                  name + ": caption rms")
        else:
            check(m.group(4) == shown, name + ": caption rms")
        check(math.isclose(float(meta["rms_mhz"]),
                           math.sqrt(sum(r * r for r in resid) / n),
                           rel_tol=1e-12), name + ": metadata rms")
    else:
        check(m.group(4) == "n/a" and meta["rms_mhz"] == "n/a",
              name + ": rms n/a")


def main():
    binary = os.path.abspath(sys.argv[1])
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sample = open(os.path.join(src, "examples", "ELEMENT.DAT")).read()
    tables = {
        "sample": sample,
        "one element": row(1, 6, 1000, 140),
        "no element": "",
        "all at one length": row(1, 6, 750, 190) + row(2, 8, 750, 191) +
                             row(3, 12, 750, 189.5),
        "lengths 0.001 mm and 10^6 mm": row(1, 6, 0.001, 2000) +
                                        " 2     6.000  1000000.   100.000\n",
        "error of 10^6 MHz": row(1, 6, 1000, 150) +
                             " 2     6.000   800.000  1000000.\n",
    }
    keep = []
    for name, table in tables.items():
        d, p = run(binary, table)
        keep.append(d)
        check(p.stderr == b"", name + ": stderr %r" % p.stderr)
        check_svg(name, d, p, table)

    # The sample's picture renders.
    rsvg = shutil.which("rsvg-convert")
    if check(rsvg, "rsvg-convert is installed"):
        png = os.path.join(keep[0], "render.png")
        r = subprocess.run([rsvg, "-o", png, os.path.join(keep[0], "FIT.SVG")],
                           capture_output=True)
        check(r.returncode == 0 and r.stderr == b"",
              "rsvg-convert: %r" % r.stderr)
        if os.path.exists(png):
            head = open(png, "rb").read(24)
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and
                  struct.unpack(">II", head[16:24]) == (900, 640),
                  "rendered PNG of 900 x 640")
    for d in keep:
        shutil.rmtree(d, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
