#!/usr/bin/env python3
"""FIT.SVG read back as XML and checked against the data of the run.

Runs elemfit (without a display) on hand-made tables (the sample, a crowded
cluster, a zero line crowded at both ends, a typing error, one element, all
at one length, noise-free data, a 10^6 MHz error, a negative p1, ...) and on
generated crowded tables (markers a few pixels apart, coincident elements,
up to five diameter classes), parses each FIT.SVG and checks every rule a
reader relies on:

- the markup: one <g class="marker" data-element="k"
  transform="translate(x,y)"> per element whose first child is its <title>
  and whose shape fits in 16 x 16; <text class="element-label"
  data-elements="k"> (or "k1,k2") with x, y and font-size on the element;
  <line class="leader" data-element="k">; the zero label, the tick labels in
  their groups and the y-axis title with its unit;
- each marker where its length and its residual (recomputed here from
  ELEMENT.DAT and PARNEW.DAT) put it on the scales that the ticks give, or,
  for an outlier drawn at the plot's edge, in the shaded strip beyond the
  scale's break, which is labelled "off scale" and which no tick reaches,
  with an arrow and its true value in the unit of the axis;
- one unit for the error axis and the values at the edge: kHz while the
  scale spans at most 2 MHz, MHz beyond;
- labels: every element in exactly one label, shared only by markers whose
  centres lie within 4 px of each other; a label without a leader within
  14 px of its marker's centre and nearer to it than to any other marker; no
  label on a marker, another label, the zero label, the legend, the caption
  or any other text; every label and value inside the plot's frame; a
  leader only where no place next to the marker was free (searched here on
  its own);
- the zero label clear of markers and labels, or, without it, the y-axis
  title saying what 0 means;
- ticks: round, evenly spaced, on one straight scale, at most 6 characters,
  the y ticks spanning at least 2 kHz;
- the minus sign U+2212 in every visible text, the ASCII '-' in attributes
  and <metadata>; never nan, inf or a negative zero;
- one shape and one colour per diameter class (plus, circle, square,
  triangle, diamond in the order of the screen's classes), each fill a darker
  shade of the screen's hue with a contrast of at least 3:1 on white, the
  legend showing both; each diameter's hue that of its legend entry in
  FIT.PNG; legend entries spaced by their width, none reaching the next;
- an outlier that would leave the others less than 100 px is drawn at the
  edge;
- the caption, the tooltips and the metadata against statistics computed
  here on their own: the standard error, the 95 % interval and the
  outliers, with Student's t quantiles from the distribution's closed form
  for whole degrees of freedom;
- a fit that FIT.JSON judges not converged: the caption opens with its
  warning and reason, in lines with a contrast of at least 4.5:1 on white,
  and the status is 3 (a converged fit: no warning, status 0);
- standard error: the line on FIT.PNG's missing elements, naming them,
  exactly when some element's marker is not whole on the screen in its
  place; then the warning on a fit that did not converge.

Then rsvg-convert renders the sample's picture, which must give a PNG of the
page's size.

Usage: svg_test.py ELEMFIT_BINARY
ELEMFIT_WRAPPER, when set, is a command put before the binary (an emulator).
(SVG_TEST_TABLES and SVG_TEST_SEED set how many tables are generated and
from which seed; SVG_TEST_KEEP=1 keeps the scratch directories.)
"""
import colorsys
import decimal
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from collections import namedtuple
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngpixels  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "reference"))
import report_ref  # noqa: E402  (the outlier rule, written on its own)

NS = {"s": "http://www.w3.org/2000/svg"}
SVG = "{http://www.w3.org/2000/svg}"
C = 149.864729
P2, P3 = 0.0547, 0.733
MINUS = "\u2212"
# The screen's class colours, indices 10 to 14.
SCREEN = {10: (85, 255, 85), 11: (85, 255, 255), 12: (255, 85, 85),
          13: (255, 85, 255), 14: (255, 255, 85)}
SHAPE_OF_CLASS = {10: "plus", 11: "circle", 12: "square", 13: "triangle",
                  14: "diamond"}
EM = 0.62            # a character's width, in em, as a reader takes it
MARKER_HALF = 8      # markers are taken as 16 x 16 px around their centre
REACH = 14           # a label lies within this of its marker's centre
COINCIDE = 4         # markers closer than this share one label

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def row(n, dia, length, mhz):
    return "%2d%10.3f%10.3f%10.3f\n" % (n, dia, length, mhz)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


MM = f32(0.001)


def model(dia, length, p1):
    return C / ((1 - P2) * (length * MM) + math.sqrt(dia * MM) * P3 + p1)


# --- Student's t from its closed form for whole degrees of freedom --------

def t_central(t, nu):
    """P(|T| <= t) for Student's t with nu degrees of freedom."""
    th = math.atan(t / math.sqrt(nu))
    s, c = math.sin(th), math.cos(th)
    if nu % 2 == 1:
        total, term = 0.0, c
        for k in range(1, (nu - 1) // 2 + 1):
            total += term
            term *= c * c * (2 * k) / (2 * k + 1)
        return 2 / math.pi * (th + s * total) if nu > 1 else 2 / math.pi * th
    total, term = 0.0, 1.0
    for k in range(1, nu // 2 + 1):
        total += term
        term *= c * c * (2 * k - 1) / (2 * k)
    return s * total


def t_quantile(p, nu):
    """t with P(T <= t) = p, p > 0.5, by bisection."""
    lo, hi = 0.0, 1e6
    for _ in range(300):
        mid = (lo + hi) / 2
        if t_central(mid, nu) < 2 * p - 1:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def statistics(els, p1):
    """Residuals (MHz), the standard error, interval, studentized residuals
    and outliers, computed here from the elements and p1."""
    n = len(els)
    f = [model(d, l, p1) for d, l, _ in els]
    r = [fi - m for fi, (_, _, m) in zip(f, els)]
    st = {"r": r, "f": f, "se": None, "ci": None, "t": [None] * n,
          "outliers": [], "s": None, "bound": None}
    if n < 2:
        return st
    jac = [-(fi * fi) / C for fi in f]
    ssr = sum(x * x for x in r)
    sjj = sum(j * j for j in jac)
    if not (math.isfinite(ssr) and math.isfinite(sjj) and sjj > 0):
        return st
    st["s"] = math.sqrt(ssr / (n - 1))
    st["se"] = st["s"] / math.sqrt(sjj)
    half = t_quantile(0.975, n - 1) * st["se"]
    st["ci"] = (p1 - half, p1 + half)
    if n < 3:
        return st
    for i in range(n):
        h = jac[i] ** 2 / sjj
        if not h < 1:
            continue
        si2 = (ssr - r[i] ** 2 / (1 - h)) / (n - 2)
        if not (si2 > 0 and math.isfinite(si2)):
            continue
        st["t"][i] = r[i] / (math.sqrt(si2) * math.sqrt(1 - h))
    return st


def outlier_test(els, p1, st):
    """The robust outlier test of tests/reference/report_ref.py: the flags,
    the scores, the bound and the outcome in FIT.JSON's words."""
    rule = report_ref.outlier_rule((p1, P2, P3), els)
    rule.update(n=len(els), s=st["s"])
    st["outliers"] = rule["robust_outliers"]
    st["score"] = rule["robust_score"]
    st["bound"] = report_ref.CUTOFF.get(len(els))
    st["test"] = report_ref.outlier_test_text(rule)
    st["rule"] = rule


# --- Geometry ------------------------------------------------------------

def text_of(el):
    return "".join(el.itertext())


def number(text):
    return float(text.replace(MINUS, "-"))


def text_box(el, em=EM):
    x, y = float(el.get("x")), float(el.get("y"))
    size = float(el.get("font-size"))
    w = len(text_of(el)) * em * size
    a = el.get("text-anchor", "start")
    x0 = x if a == "start" else x - w if a == "end" else x - w / 2
    return (x0, y - 0.78 * size, x0 + w, y + 0.22 * size)


def marker_box(c, half=MARKER_HALF):
    return (c[0] - half, c[1] - half, c[0] + half, c[1] + half)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inflate(b, d):
    return (b[0] - d, b[1] - d, b[2] + d, b[3] + d)


def dist(b, p):
    dx = max(b[0] - p[0], 0, p[0] - b[2])
    dy = max(b[1] - p[1], 0, p[1] - b[3])
    return math.hypot(dx, dy)


def inside(b, outer):
    return (b[0] >= outer[0] and b[1] >= outer[1] and b[2] <= outer[2] and
            b[3] <= outer[3])


def seg_hits(b, p, q):
    t0, t1 = 0.0, 1.0
    dx, dy = q[0] - p[0], q[1] - p[1]
    for num, den in ((p[0] - b[0], -dx), (b[2] - p[0], dx),
                     (p[1] - b[1], -dy), (b[3] - p[1], dy)):
        if den == 0:
            if num < 0:
                return False
            continue
        t = num / den
        if den < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
        if t0 > t1:
            return False
    return True


def translate(el):
    m = re.fullmatch(r"translate\(([-0-9.]+),([-0-9.]+)\)",
                     el.get("transform", ""))
    return (float(m.group(1)), float(m.group(2))) if m else None


def path_points(d):
    """The vertices of a path of M, L, H, V and Z commands."""
    pts, cur = [], (0.0, 0.0)
    for cmd, args in re.findall(r"([MLHVZmlhvz])([^MLHVZmlhvz]*)", d):
        nums = [float(v) for v in re.findall(r"-?[0-9.]+", args)]
        if cmd in "ML":
            for i in range(0, len(nums), 2):
                cur = (nums[i], nums[i + 1])
                pts.append(cur)
        elif cmd == "H":
            for v in nums:
                cur = (v, cur[1])
                pts.append(cur)
        elif cmd == "V":
            for v in nums:
                cur = (cur[0], v)
                pts.append(cur)
        elif cmd in "Zz":
            continue
        else:
            check(False, "relative path commands in %r" % d)
    return pts


def shape_of(el):
    """(kind, half extent with the outline, fill) of a marker's shape."""
    sw = float(el.get("stroke-width", "1")) / 2 if el.get("stroke") else 0
    if el.get("stroke") and el.tag != SVG + "circle":
        check(el.get("stroke-linejoin") == "round",
              "marker outline without round joins")
    if el.tag == SVG + "circle":
        r = float(el.get("r"))
        return "circle", r + sw, el.get("fill")
    pts = path_points(el.get("d"))
    ext = max(max(abs(x), abs(y)) for x, y in pts) + sw
    xs = sorted(set(x for x, _ in pts))
    kind = {12: "plus", 3: "triangle"}.get(len(pts))
    if len(pts) == 4:
        kind = "square" if len(xs) == 2 else "diamond"
    return kind, ext, el.get("fill")


def contrast(hexcol):
    def lin(v):
        c = v / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(hexcol[i:i + 2], 16) for i in (1, 3, 5))
    lum = 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
    return 1.05 / (lum + 0.05)


def darker_shade_of(hexcol, screen):
    r, g, b = (int(hexcol[i:i + 2], 16) / 255 for i in (1, 3, 5))
    h, _, v = colorsys.rgb_to_hsv(r, g, b)
    sh, _, sv = colorsys.rgb_to_hsv(*(c / 255 for c in screen))
    dh = min(abs(h - sh), 1 - abs(h - sh))
    return dh < 0.03 and v < sv


def verdict_of(d):
    """FIT.JSON's verdict on the fit: (converged, why not). The cross-check
    checks it against a computation of its own; here FIT.SVG and standard
    error must say the same."""
    with open(os.path.join(d, "FIT.JSON"), encoding="ascii") as f:
        doc = json.load(f)
    return doc["converged"], doc["verdict"]


def warning_text(why):
    return ("the fit did not reach the best p1 (%s); do not use PARNEW.DAT "
            "or the lengths from it" % why)


# --- Running -------------------------------------------------------------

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


def scale(name, group, coord):
    """The linear map value -> coordinate given by the tick marks, and the
    tick values."""
    items = list(group)
    lines = [e for e in items if e.get("class") == "tick"]
    ticks = [e for e in items if e.get("class") == "tick-label"]
    check(len(lines) == len(ticks), name + ": a label for each tick")
    vals = [number(text_of(t)) for t in ticks]
    pos = [float(t.get(coord + "1")) for t in lines]
    check(len(vals) >= 3, name + ": at least three ticks")
    for t in ticks:
        check(len(text_of(t)) <= 6,
              name + ": tick label %r longer than 6" % text_of(t))
    steps = [b - a for a, b in zip(vals, vals[1:])]
    step = steps[0]
    check(all(math.isclose(s, step, rel_tol=1e-9) for s in steps),
          name + ": even tick steps %r" % vals)
    mant = step / 10 ** math.floor(math.log10(step))
    check(any(math.isclose(mant, m, rel_tol=1e-9) for m in (1, 2, 5, 10)),
          name + ": round tick step %r" % step)
    a = (pos[-1] - pos[0]) / (vals[-1] - vals[0])
    b = pos[0] - a * vals[0]
    for v, p in zip(vals, pos):
        check(abs(a * v + b - p) < 0.02, name + ": ticks on one scale")
    return (lambda v: a * v + b), vals


def png_unshown(els, resid):
    """The element numbers whose bold plus (9 x 9 px around its centre) is
    not whole on the 1024 x 768 screen at its true place."""
    out = []
    for k, ((dia, length, meas), r) in enumerate(zip(els, resid), 1):
        ix = int(length * 0.5)
        iy = int(-r * 1000.0 + 383.0)
        if not (4 <= ix <= 1019 and 4 <= iy <= 763):
            out.append(k)
    return out


def listed(ks):
    """4, "3 and 8", "4, 6, 7, 8 and 9"."""
    t = [str(k) for k in ks]
    return t[0] if len(t) == 1 else ", ".join(t[:-1]) + " and " + t[-1]


def legend_width(text, size):
    """A legend name's width by the widest advance of the chart's fonts."""
    em = sum(0.64 if c.isdigit() else 0.36 if c == " " else
             1.06 if c == "m" else 1.0 for c in text)
    return em * size


def png_legend_colours(path, entries):
    """The colour of each legend entry in FIT.PNG: the most common colour
    other than black in its text cells (row 3, six cells an entry)."""
    w, _, px = pngpixels.pixels(path)
    out = []
    for n in range(entries):
        count = {}
        for y in range(30, 45):
            for x in range(16 + 48 * n, 16 + 48 * (n + 1)):
                c = tuple(px[(y * w + x) * 4:(y * w + x) * 4 + 3])
                if c != (0, 0, 0):
                    count[c] = count.get(c, 0) + 1
        out.append(max(count, key=count.get) if count else None)
    return out


# --- FIT.SVG, step by step ---------------------------------------------------

@dataclass
class Chart:
    """One run's FIT.SVG parsed, beside the data it was drawn from."""
    name: str
    d: str          # the run's directory
    root: ET.Element
    page: tuple     # (x0, y0, x1, y1)
    els: list       # (diameter, length, measured) of each element
    p1: float
    st: dict        # statistics() with outlier_test()'s verdict

    @property
    def n(self):
        return len(self.els)

    @property
    def resid(self):
        return self.st["r"]

    def all_of(self, cls):
        return self.root.findall(".//s:*[@class='%s']" % cls, NS)


# The maps value -> coordinate the ticks give, the y title and its unit,
# the frame, and the y scale's ends (its breaks, or the frame's edges).
Scales = namedtuple("Scales", "yt per_khz xs ys plot top bottom")
# Each marker's centre, the clamp arrows by element, each diameter's class
# and each class's (shape, fill).
Markers = namedtuple("Markers", "centres edge classes shapes")
# Each label's (elements, box, element), the leaders by element, and the
# (elements, box) of the labels drawn without a leader.
Labels = namedtuple("Labels", "boxes leaders direct")


def check_svg(name, d, p, table):
    """Every rule on one run's FIT.SVG, in steps that hand on what later
    ones need; a step whose premise fails ends the run's checks."""
    path = os.path.join(d, "FIT.SVG")
    if not check(os.path.exists(path), name + ": FIT.SVG written"):
        return
    check_text_signs(name, open(path, encoding="utf-8").read())
    ch = read_chart(name, d, ET.parse(path).getroot(), table)
    check_minus_signs(ch)
    sc = check_scales(ch)
    mk = check_markers(ch, sc)
    if mk is None:
        return
    legend, swatches = check_legend(ch, mk)
    check_png_hues(ch, swatches)
    obstacles = check_obstacles(ch, legend, swatches)
    check_edge_outliers(ch, sc, mk)
    check_edge_squeeze(ch, mk)
    lb = check_labels(ch, sc, mk, obstacles)
    check_leaders(ch, sc, mk, lb, obstacles)
    check_zero_label(ch, sc, mk, lb)
    converged, why = verdict_of(d)
    # The model check's sentences, from FIT.JSON's tests that fired.
    misfits = model_misfits(d, ch.els)
    check_caption(name, ch.root, p, ch.els, ch.st, ch.p1, sorted(mk.edge),
                  converged, why, misfits)
    check_stderr(ch, p, converged, why, misfits)


def check_text_signs(name, text):
    """The file as text: no nan, inf, '*' or negative zero anywhere."""
    check(not re.search(r"nan|inf|\*", text, re.I),
          name + ": no nan, inf or *")
    check(not re.search(r"(?<![0-9.eE])[-\u2212]0(?:\.0*)?(?![0-9.])", text),
          name + ": no negative zero")


def read_chart(name, d, root, table):
    """The chart beside the elements, p1 from PARNEW.DAT and the statistics
    computed here."""
    page = (0, 0, float(root.get("width")), float(root.get("height")))
    els = elements(table)
    par = struct.unpack("<20d", open(os.path.join(d, "PARNEW.DAT"),
                                     "rb").read()[4:164])
    p1 = par[0]
    check(par[1] == P2 and par[2] == P3, name + ": p2 and p3")
    st = statistics(els, p1)
    outlier_test(els, p1, st)
    return Chart(name, d, root, page, els, p1, st)


def check_minus_signs(ch):
    """Visible text with U+2212 (an option's "--" aside), attributes and
    metadata with '-'."""
    name, root = ch.name, ch.root
    meta_el = root.find("s:metadata", NS)
    for el in root.iter():
        for k, v in el.attrib.items():
            check(MINUS not in v, name + ": U+2212 in attribute %s=%r" % (k, v))
        if el is meta_el:
            check(MINUS not in el.text and el.text.isascii(),
                  name + ": metadata ASCII")
            continue
        for t in (el.text, el.tail):
            if t:
                # An option's "--" is typed as it reads.
                check("-" not in re.sub(r"--(?=[a-z])", "", t),
                      name + ": ASCII '-' in visible text %r" % t)


def check_scales(ch):
    """The ticks' scales (round, even, at least 2 kHz on y), the breaks
    and the error axis's one unit."""
    name, root = ch.name, ch.root
    ytitle = ch.all_of("y-title")[0]
    yt = text_of(ytitle)
    check(("(kHz)" in yt) != ("(MHz)" in yt), name + ": y unit %r" % yt)
    per_khz = 1.0 if "(kHz)" in yt else 0.001
    xs, _ = scale(name + " x", root.find(".//s:g[@class='x-ticks']", NS), "x")
    ys, yvals = scale(name + " y", root.find(".//s:g[@class='y-ticks']", NS),
                      "y")
    check((yvals[-1] - yvals[0]) / per_khz >= 2 - 1e-9,
          name + ": y ticks span %r" % yvals)
    frame = ch.all_of("frame")[0]
    bx0, by0 = float(frame.get("x")), float(frame.get("y"))
    plot = (bx0, by0, bx0 + float(frame.get("width")),
            by0 + float(frame.get("height")))
    top, bottom = check_breaks(ch, plot)
    # One unit: kHz while the scale spans at most 2 MHz, MHz beyond.
    span_khz = abs((bottom - top) / (ys(1) - ys(0))) / per_khz
    check((per_khz == 1.0) == (span_khz <= 2000 * (1 + 1e-6)),
          name + ": y axis in %s over %.1f kHz" %
          ("kHz" if per_khz == 1.0 else "MHz", span_khz))
    return Scales(yt, per_khz, xs, ys, plot, top, bottom)


def check_breaks(ch, plot):
    """The y scale's (top, bottom): it runs between the breaks, or the
    frame's edges; beyond a break a shaded strip says "off scale" and no
    tick reaches into it."""
    name = ch.name
    top, bottom = plot[1], plot[3]
    breaks = ch.all_of("scale-break")
    strips = ch.all_of("off-scale")
    words = ch.all_of("scale-break-label")
    check(len(strips) == len(breaks) == len(words) <= 2,
          name + ": a strip and a label for each break")
    for br in breaks:
        y = float(br.get("y1"))
        if y < (plot[1] + plot[3]) / 2:
            top = y
        else:
            bottom = y
    for st_el in strips:
        y0 = float(st_el.get("y"))
        y1 = y0 + float(st_el.get("height"))
        check(any(math.isclose(y0, v, abs_tol=0.01) for v in (plot[1], bottom))
              and any(math.isclose(y1, v, abs_tol=0.01) for v in (top, plot[3])),
              name + ": shaded strip from the break to the edge")
    for wd in words:
        check(text_of(wd) == "off scale", name + ": break label %r" %
              text_of(wd))
        b = text_box(wd)
        check(b[2] <= plot[0] and (b[3] <= top + 2 or b[1] >= bottom - 2),
              name + ": 'off scale' beside its strip")
    for tl in ch.root.find(".//s:g[@class='y-ticks']", NS):
        if tl.get("class") == "tick":
            y = float(tl.get("y1"))
            check(top - 0.01 <= y <= bottom + 0.01,
                  name + ": tick at %.2f beyond the scale" % y)
    return top, bottom


def check_markers(ch, sc):
    """Each marker's position, shape and tooltip; None where their count is
    wrong (nothing after can be matched to the elements)."""
    markers = ch.all_of("marker")
    if not check(len(markers) == ch.n, ch.name + ": one marker per element"):
        return None
    edge = {}
    for el in ch.all_of("clamp-arrow"):
        edge[int(el.get("data-element"))] = el
    classes = {}
    for dia, _, _ in ch.els:
        classes.setdefault(int(dia + 0.5), 10 + len(classes))
    mk = Markers([], edge, classes, {})
    for i, el in enumerate(markers):
        check(el.get("data-element") == str(i + 1),
              ch.name + ": marker %d" % (i + 1))
        c = translate(el)
        mk.centres.append(c)
        check_marker_place(ch, sc, i, c, edge)
        check_marker_look(ch, i, el, mk)
    return mk


def check_marker_place(ch, sc, i, c, edge):
    """Marker i+1 where its length and residual put it on the scales, or
    in the strip at the edge; inside the plot either way."""
    name, k, plot, xs = ch.name, i + 1, sc.plot, sc.xs
    top, bottom = sc.top, sc.bottom
    check(c[0] - xs(ch.els[i][1]) == 0 or abs(c[0] - xs(ch.els[i][1])) < 0.02,
          name + ": marker %d x" % k)
    if k in edge:
        up = ch.resid[i] > 0
        check(plot[1] + MARKER_HALF <= c[1] <= top - MARKER_HALF if up
              else bottom + MARKER_HALF <= c[1] <= plot[3] - MARKER_HALF,
              name + ": marker %d in the strip at the edge" % k)
    else:
        want = sc.ys(ch.resid[i] * 1000 * sc.per_khz)
        check(abs(c[1] - want) < 0.02,
              name + ": marker %d y %r, want %r" % (k, c[1], want))
    check(inside(marker_box(c), plot) or
          inside(marker_box(c, 0), plot),
          name + ": marker %d inside the plot" % k)


def check_marker_look(ch, i, el, mk):
    """Marker i+1's title, size, shape and colour (one look per class,
    recorded in mk.shapes), and its tooltip."""
    name, k, shapes = ch.name, i + 1, mk.shapes
    kids = list(el)
    check(kids and kids[0].tag == SVG + "title",
          name + ": marker %d: first child is its title" % k)
    kind, ext, fill = shape_of(kids[-1])
    check(ext <= 8, name + ": marker %d fits in 16 x 16" % k)
    cls = mk.classes[int(ch.els[i][0] + 0.5)]
    check(kind == SHAPE_OF_CLASS[cls],
          name + ": marker %d is a %s, class %d" % (k, kind, cls))
    check(contrast(fill) >= 3, name + ": contrast of %s" % fill)
    check(darker_shade_of(fill, SCREEN[cls]),
          name + ": %s a darker shade of the screen's colour" % fill)
    shapes.setdefault(cls, (kind, fill))
    check(shapes[cls] == (kind, fill), name + ": one look per class")
    check_tooltip(name, k, text_of(kids[0]), ch.els[i], ch.resid[i], ch.st)


def check_legend(ch, mk):
    """Diameters ascending, each with its class's shape and colour; returns
    the legend's group and its swatches."""
    name, classes, shapes = ch.name, mk.classes, mk.shapes
    legend = ch.root.find(".//s:g[@class='legend']", NS)
    swatches = [e for e in legend if e.get("class") == "legend-swatch"]
    names = [text_of(e) for e in legend if e.get("class") == "legend-label"]
    check(names == ["%d mm" % m for m in sorted(classes)],
          name + ": legend %r" % names)
    for m, sw in zip(sorted(classes), swatches):
        kind, ext, fill = shape_of(sw)
        check(kind == SHAPE_OF_CLASS[classes[m]] and
              fill == shapes.get(classes[m], (kind, fill))[1],
              name + ": legend swatch of %d mm" % m)
        check(contrast(fill) >= 3, name + ": legend contrast of %s" % fill)
    check_legend_spacing(ch, legend, swatches)
    return legend, swatches


def check_legend_spacing(ch, legend, swatches):
    """Entries spaced by their width: from each name's end, as the widest of
    the chart's fonts draws it, the same clear gap to the next swatch; and
    the legend stays on the page."""
    name = ch.name
    texts = [e for e in legend if e.get("class") == "legend-label"]
    gaps = []
    for i, t in enumerate(texts):
        right = float(t.get("x")) + legend_width(text_of(t),
                                                 float(t.get("font-size")))
        check(right <= ch.page[2], name + ": legend inside the page")
        if i + 1 < len(swatches):
            gaps.append(translate(swatches[i + 1])[0] - MARKER_HALF - right)
    check(all(g >= 12 for g in gaps) and
          max(gaps, default=0) - min(gaps, default=0) < 0.5,
          name + ": legend gaps %r" % gaps)


def check_png_hues(ch, swatches):
    """The hues of FIT.PNG: each diameter's swatch a darker shade of its
    legend entry's colour there (entries under a marker are skipped)."""
    png = os.path.join(ch.d, "FIT.PNG")
    for j, rgb in enumerate(png_legend_colours(png, len(swatches))):
        covered = any(16 + 48 * j - 5 <= int(e[1] * 0.5) <= 16 + 48 * j + 52
                      and 26 <= int(-r * 1000 + 383) <= 49
                      for e, r in zip(ch.els, ch.resid))
        if covered:
            continue
        fill = shape_of(swatches[j])[2]
        check(rgb is not None and darker_shade_of(fill, rgb),
              ch.name + ": legend %d: %s is no darker shade of FIT.PNG's %r" %
              (j + 1, fill, rgb))


def check_obstacles(ch, legend, swatches):
    """The (what, box) of everything a label must keep clear of, each on
    the page."""
    obstacles = []
    for sw in swatches:
        obstacles.append(("legend", marker_box(translate(sw))))
    for e in legend:
        if e.get("class") == "legend-label":
            obstacles.append(("legend", text_box(e)))
    for cls in ("title", "tick-label", "x-title", "caption", "clamp-value"):
        for e in ch.all_of(cls):
            obstacles.append((cls, text_box(e)))
    for e in ch.all_of("clamp-arrow"):
        pts = path_points(e.get("d"))
        obstacles.append(("arrow", (min(x for x, _ in pts),
                                    min(y for _, y in pts),
                                    max(x for x, _ in pts),
                                    max(y for _, y in pts))))
    for what, b in obstacles:
        check(inside(b, ch.page), ch.name + ": %s inside the page" % what)
    return obstacles


def check_edge_outliers(ch, sc, mk):
    """Each outlier at the edge: its value in the axis's unit inside the
    frame, and an arrow pointing out from its marker."""
    name, resid, st = ch.name, ch.resid, ch.st
    for k, arrow in mk.edge.items():
        check(k in st["outliers"], name + ": element %d at the edge is no "
              "outlier" % k)
        values = [e for e in ch.all_of("clamp-value")
                  if e.get("data-element") == str(k)]
        if check(len(values) == 1, name + ": value of element %d" % k):
            m = re.fullmatch(r"(\S+) (kHz|MHz)", text_of(values[0]))
            unit = "kHz" if sc.per_khz == 1.0 else "MHz"
            check(m and m.group(2) == unit, name + ": value %r of element %d "
                  "not in %s" % (text_of(values[0]), k, unit))
            v = resid[k - 1] * (1000 if m and m.group(2) == "kHz" else 1)
            tol = 0.0005 if unit == "MHz" else 0.05 if abs(v) < 999.95 else 0.5
            check(m and abs(number(m.group(1)) - v) <= tol * 1.0001 +
                  1e-12 * abs(v),
                  name + ": value %r of element %d" % (text_of(values[0]), k))
            check(inside(text_box(values[0]), sc.plot),
                  name + ": value of element %d inside the frame" % k)
        pts = path_points(arrow.get("d"))
        c = mk.centres[k - 1]
        tip = min(pts, key=lambda q: q[1]) if resid[k - 1] > 0 else \
            max(pts, key=lambda q: q[1])
        check(abs(tip[0] - c[0]) < 0.02 and
              (tip[1] < c[1] - 8 if resid[k - 1] > 0 else tip[1] > c[1] + 8),
              name + ": arrow of element %d points out" % k)


def check_edge_squeeze(ch, mk):
    """An outlier that would leave the others less than 100 px is drawn at
    the edge."""
    resid, outliers = ch.resid, ch.st["outliers"]
    others = [i for i in range(ch.n) if i + 1 not in outliers]
    if not others:
        return
    oy = [mk.centres[i][1] for i in others]
    ov = [resid[i] * 1000 for i in others] + [0, -1, 1]
    lo, hi = min(ov), max(ov)
    for k in outliers:
        v = resid[k - 1] * 1000
        far = v > hi + 0.15 * (hi - lo) or v < lo - 0.15 * (hi - lo)
        if k not in mk.edge and far:
            check(max(oy) - min(oy) >= 100,
                  ch.name + ": outlier %d leaves the others %.1f px" %
                  (k, max(oy) - min(oy)))


def check_labels(ch, sc, mk, obstacles):
    """Every element in exactly one label, each label where a reader finds
    it, and no two labels on each other."""
    name = ch.name
    leaders = {}
    for ln in ch.all_of("leader"):
        leaders.setdefault(int(ln.get("data-element")), []).append(ln)
    lb = Labels([], leaders, [])
    boxes = lb.boxes
    seen = []
    for lab in ch.all_of("element-label"):
        seen += check_label(ch, sc, mk, obstacles, lab, lb)
    check(sorted(seen) == list(range(1, ch.n + 1)),
          name + ": each element in one label %r" % seen)
    for k in leaders:
        check(len(leaders[k]) == 1 and any(k == ks[0] for ks, _, _ in boxes),
              name + ": one leader for the label of %d" % k)
    for i, (ka, a, _) in enumerate(boxes):
        for kb, b, _ in boxes[i + 1:]:
            check(not overlap(a, b), name + ": labels %s and %s overlap" %
                  (ka, kb))
    return lb


def check_label(ch, sc, mk, obstacles, lab, lb):
    """One label's markup, its place and what it keeps clear of; records
    it in lb and returns the elements it names."""
    name, centres = ch.name, mk.centres
    ks = [int(v) for v in lab.get("data-elements", "").split(",")]
    check(text_of(lab) == lab.get("data-elements"),
          name + ": label text %r" % text_of(lab))
    check(all(lab.get(a) is not None for a in ("x", "y", "font-size")),
          name + ": x, y and font-size on the label")
    for a in ks:
        for b in ks:
            check(math.dist(centres[a - 1], centres[b - 1]) <=
                  COINCIDE + 0.01, name + ": label %s shared by markers "
                  "apart" % ks)
    b = text_box(lab)
    lb.boxes.append((ks, b, lab))
    check(inside(b, sc.plot), name + ": label %s inside the frame" % ks)
    check_label_reach(ch, mk, ks, b, lb)
    for j, c in enumerate(centres):
        check(not overlap(b, marker_box(c)),
              name + ": label %s on marker %d" % (ks, j + 1))
    for what, ob in obstacles:
        check(not overlap(b, ob), name + ": label %s on the %s" %
              (ks, what))
    return ks


def check_label_reach(ch, mk, ks, b, lb):
    """A label with a leader: the leader runs from its marker to it, and it
    lies beyond REACH. Without one: within REACH of its marker and nearer
    to it than to any other (recorded in lb.direct)."""
    name, centres = ch.name, mk.centres
    own = min(dist(b, centres[k - 1]) for k in ks)
    if ks[0] in lb.leaders:
        p0, q0 = leader_ends(lb.leaders[ks[0]][0])
        check(min(math.dist(p0, centres[k - 1]) for k in ks) <= 14,
              name + ": leader of %s starts at its marker" % ks)
        check(dist(b, q0) <= 5, name + ": leader of %s ends at it" % ks)
        check(own > REACH, name + ": leader of %s, %.1f px away" %
              (ks, own))
    else:
        lb.direct.append((ks, b))
        check(own <= REACH, name + ": label %s %.2f px from its marker" %
              (ks, own))
        for j, c in enumerate(centres):
            if j + 1 not in ks:
                check(dist(b, c) > own, name + ": label %s nearer to "
                      "marker %d" % (ks, j + 1))


def leader_ends(ln):
    return ((float(ln.get("x1")), float(ln.get("y1"))),
            (float(ln.get("x2")), float(ln.get("y2"))))


def check_leaders(ch, sc, mk, lb, obstacles):
    """No leader across another's label, and leaders only where no place
    next to the marker was free: searched here, against the markers, the
    texts and the labels without leaders."""
    name = ch.name
    for ks, b, _ in lb.boxes:
        for k, ls in lb.leaders.items():
            for ln in ls:
                if k != ks[0]:
                    check(not seg_hits(b, *leader_ends(ln)),
                          name + ": leader of %d across label %s" % (k, ks))
    for ks, b, lab in lb.boxes:
        if ks[0] not in lb.leaders:
            continue
        size = float(lab.get("font-size"))
        free = free_spot(ks, mk.centres, [ob for _, ob in obstacles] +
                         [bb for kk, bb in lb.direct], sc.plot,
                         len(text_of(lab)), size)
        check(free is None, name + ": leader for %s though %r was free" %
              (ks, free))


def check_zero_label(ch, sc, mk, lb):
    """The zero line's label clear of markers, labels and leaders, at its
    line; without it, the y-axis title says what 0 means."""
    name = ch.name
    zl = ch.all_of("zero-label")
    if not zl:
        check("0:" in sc.yt, name + ": without a zero label, the y title "
              "says what 0 means: %r" % sc.yt)
        return
    zb = text_box(zl[0])
    check(text_of(zl[0]).startswith("0"), name + ": zero label")
    check(inside(zb, sc.plot), name + ": zero label inside the plot")
    for j, c in enumerate(mk.centres):
        check(not overlap(zb, marker_box(c)),
              name + ": zero label on marker %d" % (j + 1))
    for ks, b, _ in lb.boxes:
        check(not overlap(zb, b), name + ": zero label on label %s" % ks)
    for ls in lb.leaders.values():
        for ln in ls:
            check(not seg_hits(zb, *leader_ends(ln)),
                  name + ": leader on zero label")
    zero = ch.all_of("zero-line")[0]
    zy = float(zero.get("y1"))
    check(abs(zy - sc.ys(0)) < 0.02, name + ": zero line")
    check(zb[1] - 20 < zy < zb[3] + 20, name + ": zero label at its line")


def check_stderr(ch, p, converged, why, misfits):
    """Standard error: one note for each flagged element, one line for each
    test of the model check that fired, then FIT.PNG's missing elements,
    named, then the warning on a fit that did not converge."""
    name, n = ch.name, ch.n
    unshown = png_unshown(ch.els, ch.resid)
    want = b""
    if unshown:
        who = ("element %d lies" % unshown[0] if len(unshown) == 1 else
               "%s lie" % listed(unshown))
        want = ("elemfit: FIT.PNG shows %d of %d elements; %s outside its "
                "range (FIT.SVG shows them all)\n" %
                (n - len(unshown), n, who)).encode()
    if not converged:
        want += b"elemfit: " + warning_text(why).encode() + b"\n"
    want = b"".join(b"elemfit: " + m.encode() + b"\n" for m in misfits) + want
    outliers = ch.st["outliers"]
    err = p.stderr.split(b"\n")
    notes, rest = err[:len(outliers)], b"\n".join(err[len(outliers):])
    for k, line in zip(outliers, notes):
        check_note(ch, k, line, misfits)
    check(rest == want, name + ": stderr %r, want %r" % (rest, want))


def check_note(ch, k, line, misfits):
    """The note on flagged element k, against the exact fit of the others
    (numbers to their last decimal's rounding); while the model check
    fires, with its caveat."""
    name, st, rule = ch.name, ch.st, ch.st["rule"]
    ending = (r"check that measurement, though the model, not the measurement, "
              r"may be what is off \(see the model check\)" if misfits else
              r"check that measurement")
    nm = re.fullmatch(
        r"elemfit: element (\d+) lies (\S+) MHz (above|below) the fit of "
        r"the other elements \(robust score (\S+), bound (\S+)\); without "
        r"it p1 = (\S+) m and the RMS error (\S+) MHz: " + ending,
        line.decode())
    if not check(nm, name + ": note %r" % line):
        return
    i = k - 1
    above = rule["above_others"][i]
    check(int(nm.group(1)) == k and
          nm.group(3) == ("above" if above >= 0 else "below") and
          abs(float(nm.group(2)) - abs(above)) <= 0.00051 and
          abs(float(nm.group(4)) - abs(rule["robust_score"][i])) <= 0.0051 and
          abs(float(nm.group(5)) - st["bound"]) <= 0.0051 and
          abs(float(nm.group(6)) - rule["p1_without"][i]) <= 0.0000051 and
          abs(float(nm.group(7)) - rule["rms_without"][i]) <= 0.00051,
          name + ": note %r, want element %d %r above, p1 %r, rms %r"
          % (line, k, above, rule["p1_without"][i], rule["rms_without"][i]))


def free_spot(ks, centres, blocked, bounds, chars, size):
    """A spot within reach of the label's markers, clear of every marker and
    of what is blocked, nearer to its own markers than to any other, by the
    chart's own margins (characters 0.65 em wide, 1 px apart, 0.5 px nearer):
    None when there is none."""
    ref = centres[ks[0] - 1]
    for a in ("start", "middle", "end"):
        for dy in range(-20, 27):
            for dx in range(-30, 31):
                x, y = ref[0] + dx, ref[1] + dy
                boxes = []
                for em in (0.65, EM):
                    w = chars * em * size
                    x0 = x if a == "start" else x - w if a == "end" else \
                        x - w / 2
                    boxes.append((x0, y - 0.78 * size, x0 + w,
                                  y + 0.22 * size))
                own = [min(dist(b, centres[k - 1]) for k in ks) for b in boxes]
                if max(own) > REACH - 0.5:
                    continue
                g = inflate(boxes[0], 1)
                if not inside(g, (bounds[0] + 1, bounds[1] + 1,
                                  bounds[2] - 1, bounds[3] - 1)):
                    continue
                if any(overlap(g, marker_box(c)) for c in centres):
                    continue
                if any(overlap(g, ob) for ob in blocked):
                    continue
                if all(dist(b, c) >= o + 0.5 for j, c in enumerate(centres)
                       if j + 1 not in ks for b, o in zip(boxes, own)):
                    return (a, round(x, 2), round(y, 2))
    return None


def check_tooltip(name, k, tip, el, r, st):
    m = re.fullmatch(r"Element (\d+): diameter (\S+) mm, length (\S+) mm; "
                     r"measured (\S+) MHz, model (\S+) MHz; error (\S+) kHz "
                     r"\(model \u2212 measured\); studentized residual (\S+)",
                     tip)
    if not check(m, name + ": tooltip %r" % tip):
        return
    dia, length, meas = el
    check(int(m.group(1)) == k, name + ": tooltip number")
    for g, v, tol in ((2, dia, 5e-4), (3, length, 5e-4), (4, meas, 5e-4),
                      (5, meas + r, 5e-5), (6, r * 1000, 0.05)):
        check(abs(number(m.group(g)) - v) <= tol * 1.0001 + 1e-12 * abs(v),
              name + ": tooltip %d value %r, want %r" % (k, m.group(g), v))
    t = st["t"][k - 1]
    if t is None:
        check(m.group(7) == "n/a", name + ": tooltip %d t n/a" % k)
    else:
        check(abs(number(m.group(7)) - t) <= 0.005 + 1e-9 * abs(t),
              name + ": tooltip %d t %r, want %r" % (k, m.group(7), t))


def fixed(x, d):
    """x with d decimals, the exact value rounded once, ties away from 0."""
    q = decimal.Decimal(x).quantize(decimal.Decimal(1).scaleb(-d),
                                    rounding=decimal.ROUND_HALF_UP)
    return "%s" % q


def model_misfits(d, els):
    """The sentence of each test of FIT.JSON's model check that fired, with
    the rod law's RMS error on the elements where it has one."""
    path = os.path.join(d, "FIT.JSON")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        doc = json.load(f)
    out = []
    for t in doc["model_check"]["tests"]:
        if not t["fires"]:
            continue
        term, reaches, dec, held = {
            "p3": ("diameter", "diameters", 3, P3),
            "p2": ("length", "frequencies", 4, P2)}[t["freed"]]
        out.append("the model's %s term does not fit these rods (%s would be "
                   "%s, not %r; F = %s against %s): lengths for other %s may "
                   "be off by several mm"
                   % (term, t["freed"], fixed(t["value"], dec), held,
                      fixed(t["f"], 1), fixed(t["critical"], 1), reaches))
    rms = report_ref.rod_rms(els) if out else None
    if rms is not None:
        out = [m + "; with --model rod the RMS error would be %s MHz"
               % fixed(rms, 3) for m in out]
    return out


def check_caption(name, root, p, els, st, p1, edge, converged, why, misfits):
    n = len(els)
    resid = st["r"]
    meta = dict(line.split("=", 1) for line in
                root.find("s:metadata", NS).text.split())
    check(meta["elements"] == str(n), name + ": elements")
    check(math.isclose(float(meta["p1"]), p1, rel_tol=1e-15),
          name + ": p1 %r" % meta["p1"])
    check(meta["degrees_of_freedom"] == str(max(n - 1, 0)), name + ": dof")
    se, ci = st["se"], st["ci"]
    if se is None:
        for key in ("p1_standard_error", "p1_ci95_low", "p1_ci95_high"):
            check(meta[key] == "n/a", name + ": %s n/a" % key)
    else:
        check(math.isclose(float(meta["p1_standard_error"]), se,
                           rel_tol=1e-9), name + ": se %r %r" %
              (meta["p1_standard_error"], se))
        half = (float(meta["p1_ci95_high"]) - float(meta["p1_ci95_low"])) / 2
        # The ends in 16 digits: the half width is known to 1e-16 of p1.
        check(math.isclose(half, t_quantile(0.975, n - 1) * se,
                           rel_tol=1e-9, abs_tol=2e-16 * abs(p1)),
              name + ": interval's half width %r, se %r" % (half, se))
        check(abs(float(meta["p1_ci95_low"]) - ci[0]) <= 1e-9 * abs(half) +
              1e-15 * abs(p1), name + ": interval low")
        check(math.isclose(float(meta["residual_sd_mhz"]), st["s"],
                           rel_tol=1e-9), name + ": residual sd")
    check(meta["outliers"] == ",".join(map(str, st["outliers"])),
          name + ": outliers %r, want %r" % (meta["outliers"],
                                             st["outliers"]))
    if n:
        check(math.isclose(float(meta["rms_mhz"]),
                           math.sqrt(sum(r * r for r in resid) / n),
                           rel_tol=1e-12), name + ": metadata rms")

    caption_els = root.findall(".//s:*[@class='caption']", NS)
    lines = [text_of(e) for e in caption_els]
    for line in lines:
        check(len(line) <= 95, name + ": caption line %r" % line)
    # A fit that did not converge: the caption opens with the warning, in
    # lines of their own coloured apart, each readable on the white page.
    warned = [e for e in caption_els if e.get("fill")]
    check(caption_els[:len(warned)] == warned, name + ": warning lines first")
    if converged:
        check(not warned, name + ": a warning on a converged fit")
    elif check(warned, name + ": no warning in the caption"):
        check(lines[0].startswith("The fit did not reach the best p1"),
              name + ": caption's first line %r" % lines[0])
        text = " ".join(lines[:len(warned)]).replace(MINUS, "-")
        want = warning_text(why) + "."
        check(text == want[0].upper() + want[1:],
              name + ": caption warning %r, want %r" % (text, want))
        for e in warned:
            check(contrast(e.get("fill")) >= 4.5,
                  name + ": warning contrast of %s" % e.get("fill"))
    lines = lines[len(warned):]
    caption = " ".join(lines).replace(MINUS, "-")
    m = re.fullmatch(
        r"empirical model: (\d+) elements?; p1 = (\S+) m, standard error (\S+)"
        r"(?: m, 95 % interval (\S+) to (\S+) m \((\d+) degrees? of "
        r"freedom\))?(?: \((one|no) element\))?; RMS error (\S+)(?: MHz)?"
        r" Outlier test: (.*)", caption)
    if not check(m, name + ": caption %r" % caption):
        return
    check(int(m.group(1)) == n, name + ": caption elements")
    dec = len((m.group(2) + ".").split(".")[1])
    check(float(m.group(2)) == round(p1, dec) or "e" in m.group(2),
          name + ": caption p1")
    unit = 0.5001 * 10 ** -dec
    if se is None:
        check(m.group(3) == "n/a" and m.group(4) is None,
              name + ": caption se n/a")
        if n < 2:
            check(m.group(7) == ("one" if n == 1 else "no"),
                  name + ": caption says why there is no standard error")
    else:
        for g, v in ((3, se), (4, ci[0]), (5, ci[1])):
            shown = float(m.group(g))
            if "e" in m.group(g):
                check(math.isclose(shown, v, rel_tol=1e-4), name + ": caption")
            else:
                check(abs(shown - v) <= unit, name + ": caption %r, want %r" %
                      (m.group(g), v))
        check(int(m.group(6)) == n - 1, name + ": caption dof")
    rms_line = re.search(rb"RMS ERROR=(.{9}) MHz", p.stdout)
    if rms_line:
        rms = math.sqrt(sum(r * r for r in resid) / n)
        shown = rms_line.group(1).decode().strip()
        if "*" in shown:  # too wide for the console's field
            check(abs(float(m.group(8)) - rms) <= 0.00005 + 1e-12 * rms,
                  name + ": caption rms")
        else:
            check(m.group(8) == shown, name + ": caption rms")
    else:
        check(m.group(8) == "n/a", name + ": rms n/a")
    outl = st["outliers"]
    s = m.group(9)
    # The model check's sentences close the caption, "F = " kept on a line.
    s, _, check_part = s.replace("\u00a0", " ").partition(" Model check: ")
    want = " Model check: ".join(
        mf + "." + ("" if not outl else " The flagged element%s may be right "
                    "and the model what is off." % ("" if len(outl) == 1 else "s"))
        for mf in misfits)
    check(check_part == want,
          name + ": model check %r, want %r" % (check_part, want))
    if not outl:
        check(s == st["test"] + ".", name + ": outlier test %r, want %r" %
              (s, st["test"]))
        return
    check(s.startswith(st["test"] + ", "),
          name + ": outlier test %r, want %r" % (s, st["test"]))
    tm = re.search(r"robust scores? (.*) beyond the bound \u00b1(\d+\.\d+)[.;]",
                   s)
    if check(tm, name + ": outlier sentence %r" % s):
        zs = [float(v) for v in re.split(r", | and ", tm.group(1))]
        for v, k in zip(zs, outl):
            want = st["score"][k - 1]
            check(abs(v - want) <= 0.005 + 1e-9 * abs(v),
                  name + ": robust score of outlier %d" % k)
        check(abs(float(tm.group(2)) - st["bound"]) <= 0.005,
              name + ": bound %r, want %r" % (tm.group(2), st["bound"]))
    if edge:
        check("edge" in s and
              [int(v) for v in re.findall(r"\d+", s.split(";")[-1])] ==
              ([] if len(outl) == 1 else edge),
              name + ": the sentence names the elements at the edge")


# --- Tables ----------------------------------------------------------------

def table_from(rows):
    return "".join(row(i + 1, d, l, f) for i, (d, l, f) in enumerate(rows))


def crowded(rng):
    """A cluster of elements a few pixels apart, some of them identical,
    beside one to three far away that stretch both scales; up to five
    classes."""
    n = rng.randint(4, 9)
    far = rng.randint(1, 3)
    dias = rng.sample([3, 4, 5, 6, 8, 10, 12, 16, 20, 25],
                      rng.randint(1, min(5, n)))
    p1 = rng.uniform(0.125, 0.14)
    base = rng.uniform(400, 1600)
    spread = rng.choice([0.0, 2.0, 5.0, 10.0])   # mm
    noise = rng.choice([0.0003, 0.001, 0.003])   # MHz
    shift = rng.choice([-1, 1]) * rng.uniform(0.005, 0.04)
    away = rng.choice([-1, 1]) * rng.uniform(300, 700)
    rows = []
    for i in range(n):
        if rows and rng.random() < 0.15:
            rows.append(rows[-1])
            continue
        d = rng.choice(dias)
        if i < n - far:
            length = base + rng.uniform(0, spread)
            f = model(d, length, p1) + rng.gauss(0, noise)
        else:
            length = base + away + rng.uniform(-40, 40)
            f = model(d, length, p1) + shift + rng.gauss(0, noise)
        rows.append((d, max(length, 10.0), f))
    return table_from(rows)


def main():
    binary = os.path.abspath(sys.argv[1])
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sample = open(os.path.join(src, "examples", "ELEMENT.DAT")).read()
    exact = [(d, l, round(model(d, l, 0.1305), 3))
             for d, l in ((6, 1480), (6, 1205.5), (8, 1010), (8, 862),
                          (10, 750), (12, 498), (16, 405))]
    tables = {
        "sample": sample,
        "crowd": table_from([(6, 1000, 132.390), (8, 1002, 131.156),
                             (10, 1004, 130.056), (6, 1001, 132.281),
                             (8, 1003, 131.044), (10, 1006, 129.848),
                             (12, 1005, 129.168), (6, 1500, 93.369),
                             (8, 1502, 92.753)]),
        "zerolabel": table_from([(6, 500, 227.267), (6, 1500, 93.387),
                                 (8, 1000, 131.461), (8, 1010, 130.182),
                                 (10, 520, 215.673), (10, 1480, 93.532)]),
        "typo": sample.replace("    94.606", "   946.060", 1),
        # Element 4 entered 10 MHz high; 3 and 8 10 MHz off either way (two
        # typing errors that hide each other from the studentized residuals);
        # element 1, at the right, 10 MHz low: its value at the top right.
        "typo 4": sample.replace("   147.787", "   157.787", 1),
        "typos 3 and 8": sample.replace("   130.158", "   140.158", 1)
                                 .replace("   246.526", "   236.526", 1),
        "typo 1 low": sample.replace("    94.606", "    84.606", 1),
        "five classes": table_from(
            [(d, l, round(model(d, l, 0.13) + e, 3)) for d, l, e in (
                (3, 1000, 0.002), (6, 1001, -0.003), (12, 1002, 0.001),
                (16, 1003, -0.002), (25, 1004, 0.003), (3, 1003, -0.001),
                (6, 1500, 0.002), (25, 1502, -0.002), (12, 600, 0.001))]),
        # A typing error among three elements.
        "typo in three": table_from(exact[:2] + [(8, 1010, 140.0)]),
        "one element": row(1, 6, 1000, 140),
        "no element": "",
        "two elements": row(1, 6, 1000, 140) + row(2, 8, 500, 250),
        "all at one length": row(1, 6, 750, 190) + row(2, 8, 750, 191) +
                             row(3, 12, 750, 189.5),
        "noise-free": table_from(exact),
        "identical elements": row(1, 6, 1000, 140) * 1 +
                              row(2, 6, 1000, 140) + row(3, 6, 1000, 140),
        "lengths 0.001 mm and 10^6 mm": row(1, 6, 0.001, 2000) +
                                        " 2     6.000  1000000.   100.000\n",
        "error of 10^6 MHz": row(1, 6, 1000, 150) +
                             " 2     6.000   800.000  1000000.\n",
        "negative p1": table_from([(d, l, round(model(d, l, -0.06), 3))
                                   for d, l in ((6, 1480), (8, 1010),
                                                (10, 750), (12, 498))]),
        "one outlier in four": table_from(exact[:3] + [(8, 862, 150.0)]),
        "lengths 100 to 5000 mm": table_from(
            [(6, l, round(model(6, l, 0.1317), 3))
             for l in (100, 400, 800, 1200, 1600, 2000, 3000, 5000)]),
    }
    rng = random.Random(int(os.environ.get("SVG_TEST_SEED", "18")))
    for i in range(int(os.environ.get("SVG_TEST_TABLES", "60"))):
        tables["crowded %d" % i] = crowded(rng)
    keep = []
    for name, table in tables.items():
        d, p = run(binary, table)
        keep.append(d)
        if name == "no element":
            check(p.returncode == 1 and b"*ERR* KO-01" in p.stdout,
                  name + ": ends with KO-01")
        else:
            want = 0 if verdict_of(d)[0] else 3
            check(p.returncode == want,
                  name + ": status %d, want %d" % (p.returncode, want))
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
    if os.environ.get("SVG_TEST_KEEP"):
        print("\n".join("%s: %s" % (k, d) for k, d in zip(tables, keep)))
    else:
        for d in keep:
            shutil.rmtree(d, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
