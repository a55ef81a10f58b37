"""A plain second computation of what FIT.JSON and `elemfit --cut` report,
for the cross-check: the statistics of the fit, Student's t quantiles from
the distribution's closed form, and the length to cut with its interval.

Written from the definitions rather than from elemfit's formulas: the
externally studentized residual is the error of each element against the
fit of the others (one more linearised least-squares fit per element), and
the slope of the model by the length is taken from the derivative of the
model written out here.
"""
import itertools
import math
import struct

C = 149.864729
K = struct.unpack('<f', struct.pack('<f', 0.001))[0]   # mm to m, as the model


def model(p, length_mm, diameter_mm):
    return C / ((1 - p[1]) * (length_mm * K) + math.sqrt(diameter_mm * K) * p[2] + p[0])


def t_within(t, nu):
    """P(|T| <= t) for Student's t with nu (a whole number) degrees of
    freedom, by the finite series of the closed form."""
    theta = math.atan(t / math.sqrt(nu))
    c, s = math.cos(theta), math.sin(theta)
    if nu % 2 == 1:
        total, term = 0.0, c
        if nu > 1:
            total = term
            for k in range(3, nu - 1, 2):
                term *= c * c * (k - 1) / k
                total += term
        return 2 / math.pi * (theta + s * total)
    total, term = 1.0, 1.0
    for k in range(2, nu - 1, 2):
        term *= c * c * (k - 1) / k
        total += term
    return s * total


def t_quantile(p, nu):
    """The t with P(T <= t) = p, for p above 1/2, by bisection."""
    lo, hi = 0.0, 1.0
    while 0.5 + 0.5 * t_within(hi, nu) < p:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if mid in (lo, hi):
            break
        if 0.5 + 0.5 * t_within(mid, nu) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def statistics(p, rows, ssq, neq):
    """rows: (diameter, length, measured) of each element; p: p1, p2, p3.
    Returns the values of FIT.JSON that elemfit computes, None where none
    can be computed."""
    n = len(rows)
    f = [model(p, l, d) for d, l, _ in rows]
    r = [f[i] - rows[i][2] for i in range(n)]
    den = [C / fi for fi in f]
    J = [-C / (x * x) for x in den]
    out = {'n': n, 'model': f, 'residual': r, 's': None, 'se': None, 'ci': None,
           'rms': math.sqrt(ssq / neq) if neq else None,
           'studentized': [None] * n, 'outlier': [False] * n, 'outliers': []}
    out.update(outlier_rule(p, rows))
    ssr = sum(x * x for x in r)
    sjj = sum(x * x for x in J)
    if n < 2 or not math.isfinite(ssr) or not math.isfinite(sjj) or sjj <= 0:
        return out
    s = math.sqrt(ssr / (n - 1))
    out['s'] = s
    out['se'] = s / math.sqrt(sjj)
    half = t_quantile(0.975, n - 1) * out['se']
    out['ci'] = [p[0] - half, p[0] + half]
    if n < 3:
        return out
    bound = t_quantile(1 - 0.025 / n, n - 2)
    # The fit stops a little off the least-squares p1, where the residuals
    # are not quite orthogonal to J (their sum G of J r is not 0). The fit of
    # the others does not mind; a closed form that takes G as 0 is off, to
    # first order, by J_i G / S over sqrt(1 - h_i) s_(i), and by the cross
    # term 2 G J_i r_i / (S - J_i^2) of the others' sum of squares: the slack.
    g = sum(J[i] * r[i] for i in range(n))
    out['slack'] = [None] * n
    for i in range(n):
        got = studentized(J, r, i)
        if got is None:
            continue
        t, sse = got
        out['studentized'][i] = t
        h = J[i] * J[i] / sjj
        s_i = math.sqrt(sse / (n - 2))
        out['slack'][i] = (abs(J[i] * g / sjj) / (math.sqrt(1 - h) * s_i) +
                           abs(t) * abs(g * J[i] * r[i]) / ((sjj - J[i] * J[i]) * sse))
        if abs(t) > bound:
            out['outlier'][i] = True
            out['outliers'].append(i + 1)
    out['bound'] = bound
    return out


# The outlier rule's cutoffs for n = 3..9 (tools/calibrate-outliers.cc) and
# the error it finds in half of the tables for n = 3 and 4, in scatters.
CUTOFF = {3: 35.924, 4: 8.892, 5: 5.832, 6: 9.448, 7: 7.195, 8: 6.162, 9: 5.535}
DETECTABLE = {3: 33.4, 4: 9.0}
SCALE_FLOOR = 0.001 / math.sqrt(12)


def finite(x):
    return x is not None and math.isfinite(x)


def least_squares_p1(p, rows, keep):
    """The p1 at which the rows kept have the least sum of squared errors on
    the physical side of the model's pole (every effective length above
    zero), and that sum; None where no finite p1 has the least sum.

    Found without Newton's steps: the sum's slope is negative below every
    row's own p1 (the p1 at which it alone is met) and positive above them
    all, save for rows with no frequency above zero, whose terms fall all the
    way. Every place where the slope turns from falling to rising is
    bracketed on a grid of the distance from the pole, beyond the highest
    own p1 as far as it takes, and bisected to neighbouring doubles with the
    slope summed exactly rounded; the least of their sums wins."""
    if not keep:
        return None
    try:
        base = [(1 - p[1]) * (rows[i][1] * K) + math.sqrt(rows[i][0] * K) * p[2] for i in keep]
    except (OverflowError, ValueError):
        return None
    return least_over_p1(base, [rows[i][2] for i in keep])


def rod_rms(rows):
    """The rod law's RMS error (MHz, sqrt(ssr / n) as the RMS line) on the
    rows, with its constant A and the least-squares p1; None where the law
    has no value for a row or no p1 has the least sum."""
    import elemfit_ref
    base = []
    for d, l, _ in rows:
        L, D = l * K, d * K
        if not (L > 0 and D > 0 and elemfit_ref.rod_log(L / D) > 1):
            return None
        base.append(L * (1 + elemfit_ref.ROD_A / (elemfit_ref.rod_log(L / D) - 1)))
    got = least_over_p1(base, [y for _, _, y in rows])
    return math.sqrt(got[1] / len(rows)) if got else None


def least_over_p1(base, ys):
    """least_squares_p1 for rows whose effective lengths without p1 are
    base and whose frequencies are ys."""
    try:
        if not all(finite(b) for b in base) or not all(finite(y) for y in ys):
            return None
        pole = -min(base)

        def slope(x):
            return math.fsum((C / (b + x) - y) * (-C / ((b + x) * (b + x)))
                             for b, y in zip(base, ys))

        def ssr(x):
            return math.fsum((C / (b + x) - y) ** 2 for b, y in zip(base, ys))

        own = [C / y - b for b, y in zip(base, ys) if y > 0]
        top = max(own) if own else pole + 1.0
        if not top > pole:
            top = pole + 1.0
        # Past the highest own p1, until the slope is positive.
        while slope(top) < 0:
            top = pole + 2 * (top - pole)
            if top - pole > 1e12:
                return None
        # The grid: distances from the pole, 600 steps on a log scale from a
        # billionth of the way to the top.
        span = top - pole
        grid = [pole + span * 10 ** (-9 + 9 * k / 600) for k in range(601)]
        grid = [x for x in grid if x > pole and min(b + x for b in base) > 0]
        best = None
        for lo, hi in zip(grid, grid[1:]):
            if not (slope(lo) < 0 <= slope(hi)):
                continue
            while True:
                mid = (lo + hi) / 2
                if mid in (lo, hi):
                    break
                if slope(mid) < 0:
                    lo = mid
                else:
                    hi = mid
            x = lo if abs(slope(lo)) < abs(slope(hi)) else hi
            s = ssr(x)
            if best is None or s < best[1]:
                best = (x, s)
        return best if best and finite(best[0]) and finite(best[1]) else None
    except (ZeroDivisionError, OverflowError, ValueError):
        return None


def outlier_rule(p, rows):
    """The robust outlier test: every subset without one element (up to five
    elements) or two (from six) fitted exactly, the best one's residuals
    standardised by its scale and each element's leverage; the fits without
    each element; the outcome in FIT.JSON's words, whose limit for three
    and four elements is completed by statistics()."""
    n = len(rows)
    out = {'robust_score': [None] * n, 'robust_outlier': [False] * n,
           'robust_outliers': [], 'robust_possible': False,
           'p1_without': [None] * n, 'rms_without': [None] * n, 'above_others': [None] * n,
           'robust_scale': None, 'robust_slack': [0.0] * n}
    for i in range(n):
        got = least_squares_p1(p, rows, [j for j in range(n) if j != i])
        if got:
            x = got[0]
            out['p1_without'][i] = x
            out['rms_without'][i] = math.sqrt(got[1] / (n - 1))
            out['above_others'][i] = rows[i][2] - model((x, p[1], p[2]), rows[i][1], rows[i][0])
    if n not in CUTOFF:
        return out
    h = n - (1 if n <= 5 else 2)
    best = None
    for keep in itertools.combinations(range(n), h):
        got = least_squares_p1(p, rows, list(keep))
        if got and (best is None or got[1] < best[1][1]):
            best = (set(keep), got)
    if best is None:
        return out
    keep, (x, ssr) = best
    scale = max(math.sqrt(ssr / (h - 1)), SCALE_FLOOR)
    q = (x, p[1], p[2])
    f = [model(q, l, d) for d, l, _ in rows]
    J = [-fi * fi / C for fi in f]
    sjj = sum(J[i] ** 2 for i in keep)
    if not (sjj > 0 and math.isfinite(sjj)):
        return out
    out['robust_possible'] = True
    out['robust_scale'] = scale
    for i in range(n):
        lev = J[i] ** 2 / sjj
        spread = 1 - lev if i in keep else 1 + lev
        if not spread > 0:
            continue
        z = (f[i] - rows[i][2]) / (scale * math.sqrt(spread))
        if not math.isfinite(z):
            continue
        out['robust_score'][i] = z
        # A fit that ends a few units in the last place of p1 off the
        # optimum, and the model frequency's own rounding (about as much),
        # move the score by J_i per metre of p1 over its divisor: much, for
        # an element of high leverage that the fit meets.
        out['robust_slack'][i] = 8 * math.ulp(x) * abs(J[i]) / (scale * math.sqrt(spread))
        if abs(z) > CUTOFF[n]:
            out['robust_outlier'][i] = True
            out['robust_outliers'].append(i + 1)
    return out


def without_suspects(p, rows, flagged):
    """The fit without the flagged elements (1-based numbers) as FIT.JSON's
    without_suspects holds it, or None: no flag, fewer than two elements
    left, or no least-squares p1 for them. Its standard error from the
    rest's slopes, each the derivative of the model by p1 written out here
    (-C over the effective length squared)."""
    if not flagged:
        return None
    keep = [i for i in range(len(rows)) if i + 1 not in flagged]
    if len(keep) < 2:
        return None
    got = least_squares_p1(p, rows, keep)
    if not got:
        return None
    x, ssr = got
    dof = len(keep) - 1
    s = math.sqrt(ssr / dof)
    den = [(1 - p[1]) * (rows[i][1] * K) + math.sqrt(rows[i][0] * K) * p[2] + x for i in keep]
    sjj = math.fsum((C / (e * e)) ** 2 for e in den)
    if not (math.isfinite(s) and math.isfinite(sjj) and sjj > 0):
        return None
    return {'elements': sorted(flagged), 'p1': x, 'p1_standard_error': s / math.sqrt(sjj),
            'residual_sd_mhz': s, 'degrees_of_freedom': dof}


def outlier_test_text(st):
    n = st['n']
    count = '%d element%s' % (n, '' if n == 1 else 's')
    if not st['robust_possible']:
        return 'not possible with ' + count
    ks = st['robust_outliers']
    if ks:
        names = [str(k) for k in ks]
        listed = names[0] if len(names) == 1 else ', '.join(names[:-1]) + ' and ' + names[-1]
        return ('element ' if len(ks) == 1 else 'elements ') + listed + ' flagged'
    if n in DETECTABLE:
        scatter = max(st['s'] if st['s'] is not None else st['robust_scale'], SCALE_FLOOR)
        x = DETECTABLE[n] * scatter
        if not math.isfinite(x):
            return 'not possible with ' + count
        return 'with %s only errors above %.3f MHz can be found' % (count, x)
    if n <= 5:   # one left out: a second error can hide the first
        return 'no outlier found (with %s two errors can hide each other)' % count
    return 'no outlier found'


def studentized(J, r, i):
    """Element i's error against the fit of the others, over the others'
    scatter: the externally studentized residual of the linearised fit, and
    the others' sum of squares after their fit."""
    n = len(r)
    others = [j for j in range(n) if j != i]
    sj = sum(J[j] * J[j] for j in others)
    if sj <= 0:
        return None
    # The fit of the others moves p1 by delta.
    delta = -sum(J[j] * r[j] for j in others) / sj
    sse = sum((r[j] + J[j] * delta) ** 2 for j in others)
    if not sse > 0:
        return None
    e = r[i] + J[i] * delta
    return e / (math.sqrt(sse / (n - 2)) * math.sqrt(1 + J[i] * J[i] / sj)), sse


def length_at(p, mhz, diameter_mm):
    """The model's inverse: the length (mm) at which the rod resonates at mhz."""
    return (C / mhz - math.sqrt(diameter_mm * K) * p[2] - p[0]) / (1 - p[1]) / K


def trim_khz_per_mm(p, length_mm, diameter_mm):
    """How far the frequency rises, in kHz, for each millimetre taken off at
    that length: -df/dL = C (1 - p2) K / (effective length)^2 MHz per mm."""
    e = (1 - p[1]) * (length_mm * K) + math.sqrt(diameter_mm * K) * p[2] + p[0]
    return C * (1 - p[1]) * K / (e * e) * 1000


def listed(ks):
    """Element numbers as the notes list them: "4", "3 and 8", "1, 4 and 7"."""
    ks = ['%d' % k for k in ks]
    return ks[0] if len(ks) == 1 else ', '.join(ks[:-1]) + ' and ' + ks[-1]


def bisect(fn, lo, hi):
    """The point between lo (fn <= 0) and hi (fn > 0) where fn changes sign."""
    for _ in range(3000):
        mid = lo + (hi - lo) / 2
        if mid in (lo, hi):
            break
        if fn(mid) > 0:
            hi = mid
        else:
            lo = mid
    return lo


def thousandths(v):
    """v in the table's thousandths, an exact half rounded up (v >= 0)."""
    y = v / 0.001
    f = math.floor(y)
    return f + 1 if y - f >= 0.5 else f


def reaches(rows, mhz, diameter_mm):
    """Whether the table's rows (diameter, length, frequency) reach a
    target: its diameter within theirs and its frequency within their
    measured ones, each to the table's 0.001. The model's diameter term and
    shape are fixed, so nothing vouches for an interval beyond them."""
    fs = [thousandths(r[2]) for r in rows]
    ds = [thousandths(r[0]) for r in rows]
    return min(fs) <= thousandths(mhz) <= max(fs) and \
        min(ds) <= thousandths(diameter_mm) <= max(ds)


def cut(p, mhz, diameter_mm, stats):
    """The length to cut (mm) and the ends of its 95 % prediction interval
    (None where there is none, and both None without statistics, without
    scatter, or for a target the table's rows do not reach).

    The interval holds the lengths L whose predicted frequency f(L), with a
    new element's 95 % interval, can be the target F:
        |F - f| <= t * sqrt(s^2 + (se * f^2 / C)^2).
    Solved here in the frequency rather than the length, where the shape is
    plain: below F the excess F - f - half(f) falls with f, so the upper end
    of the length exists when F - t * s > 0; above F the excess
    f - F - half(f) is concave in f and the lower end is its first zero, when
    the excess rises above zero at all, at a frequency that a positive length
    still gives (below C / (sqrt(D) * p3 + p1) when that is positive)."""
    length = length_at(p, mhz, diameter_mm)
    if stats is None or stats['se'] is None or not stats['s'] or \
            not (length > 0) or not math.isfinite(length) or \
            (stats.get('rows') and not reaches(stats['rows'], mhz, diameter_mm)):
        return length, None, None
    t = t_quantile(0.975, stats['n'] - 1)
    s, se = stats['s'], stats['se']

    def half(f):
        return t * math.hypot(s, se * f * f / C)

    high = None
    if mhz - t * s > 0:
        f = bisect(lambda f: -(mhz - f - half(f)), 0.0, mhz)
        high = length_at(p, f, diameter_mm)

    offset = math.sqrt(diameter_mm * K) * p[2] + p[0]
    top = C / offset if offset > 0 else math.inf

    def rise(f):     # the excess's slope, falling with f
        u = se * f * f / C
        return 1 - t * u * (2 * se * f / C) / math.hypot(s, u)

    # The excess's peak: where its slope turns negative.
    peak = math.inf
    if se > 0:
        far = 2 * mhz
        while rise(far) > 0 and far < 1e300:
            far *= 2
        peak = bisect(lambda f: -rise(f), mhz, far)
    reach = min(peak, top, 1e300)
    low = None
    if reach - mhz - half(reach) > 0:
        f = bisect(lambda f: f - mhz - half(f), mhz, reach)
        low = length_at(p, f, diameter_mm)
    return length, low, high


def verdict(p, rows, stats):
    """Whether the fit reached the least-squares p1, and why not: the
    table has elements, every model frequency is finite and above zero, and
    the Gauss-Newton step at p1 is within a thousandth of p1's standard
    error (at least 1e-12 m, and at least four units in the last place of
    p1, its own spacing). Also: 'borderline' when the step lies within
    a millionth of that bound, where the two computations may round to
    different sides; and 'distance', how far p1 lies from the stationary
    point of the sum of squares found by bisection on its own (None where
    none is bracketed)."""
    out = {'converged': False, 'verdict': '', 'borderline': False, 'distance': None}
    if not rows:
        out['verdict'] = 'the table has no elements'
        return out
    f = [model(p, l, d) for d, l, _ in rows]
    for i, fi in enumerate(f):
        if not math.isfinite(fi):
            out['verdict'] = 'the model frequency of element %d is not finite' % (i + 1)
            return out
        if not fi > 0:
            out['verdict'] = 'the model frequency of element %d is zero or below' % (i + 1)
            return out
    # The slope of the sum of squares by p1 and its Gauss-Newton curvature,
    # with the derivative of C / den by p1 written out as -C / den^2.
    den = [C / fi for fi in f]
    J = [-C / (x * x) for x in den]
    g = sum((f[i] - rows[i][2]) * J[i] for i in range(len(rows)))
    h = sum(x * x for x in J)
    try:
        step = abs(g / h)
    except ZeroDivisionError:
        step = math.nan
    if not math.isfinite(step):
        out['verdict'] = 'the step to the best p1 cannot be computed'
        return out
    se = stats['se'] if stats['se'] is not None and stats['se'] > 0 else None
    bound = max(1e-3 * se if se is not None else 0.0, 1e-12, 4 * math.ulp(p[0]))
    out['borderline'] = abs(step - bound) <= 1e-6 * bound
    out['distance'] = distance_to_stationary(p, rows, step)
    if step <= bound:
        out['converged'] = True
        return out
    out['verdict'] = 'one more step would move p1 by %.2g m' % step
    if se is not None:
        ratio = '%.2g' % (step / se)
        out['verdict'] += ', %s standard error%s' % (ratio, '' if ratio == '1' else 's')
    return out


def distance_to_stationary(p, rows, step):
    """|p1 - q| for the q nearest p1 where the slope of the sum of squares
    changes from falling to rising, on the side of the pole where every
    effective length is above zero; None where it cannot be bracketed."""
    base = [(1 - p[1]) * (l * K) + math.sqrt(d * K) * p[2] for d, l, _ in rows]
    pole = -min(base)

    def slope(q):
        s = 0.0
        for (_, _, m), b in zip(rows, base):
            e = b + q
            s += (C / e - m) * (-C / (e * e))
        return s

    p1 = p[0]
    if not p1 > pole:
        return None
    width = max(step, 1e-12)
    lo, hi = p1, p1
    for _ in range(400):
        if slope(lo) <= 0:
            break
        lo = max(p1 - width, (pole + lo) / 2)
        width *= 2
    else:
        return None
    width = max(step, 1e-12)
    for _ in range(400):
        if slope(hi) >= 0:
            break
        hi = p1 + width
        width *= 2
    else:
        return None
    if not (math.isfinite(slope(lo)) and math.isfinite(slope(hi))):
        return None
    for _ in range(2000):
        mid = (lo + hi) / 2
        if mid in (lo, hi):
            break
        if slope(mid) < 0:
            lo = mid
        else:
            hi = mid
    return abs(p1 - (lo + hi) / 2)


# --- The model check ---------------------------------------------------------
# Written apart from elemfit's pair fit: the sum of squares with the freed
# parameter at q is minimised over p1 on the physical side of the pole (a
# grid and bisection of its slope), and that profile is minimised over q by
# golden-section search. The critical values are F(1, nu) quantiles as the
# squares of t quantiles from the closed form.

def best_p1(base, ys):
    """The least sum of squared errors over p1 for effective lengths base + p1
    (every one above zero), and its p1; None where none is found."""
    try:
        pole = -min(base)

        def slope(x):
            return sum((C / (b + x) - y) * (-C / ((b + x) * (b + x))) for b, y in zip(base, ys))

        def ssr(x):
            return math.fsum((C / (b + x) - y) ** 2 for b, y in zip(base, ys))

        own = [C / y - b for b, y in zip(base, ys) if y > 0]
        top = max(own) if own else pole + 1.0
        if not top > pole:
            top = pole + 1.0
        while slope(top) < 0:
            top = pole + 2 * (top - pole)
            if top - pole > 1e12:
                return None
        span = top - pole
        grid = [pole + span * 10 ** (-9 + 9 * k / 60) for k in range(61)]
        grid = [x for x in grid if x > pole and min(b + x for b in base) > 0]
        best = None
        for lo, hi in zip(grid, grid[1:]):
            if not (slope(lo) < 0 <= slope(hi)):
                continue
            for _ in range(200):
                mid = (lo + hi) / 2
                if mid in (lo, hi):
                    break
                if slope(mid) < 0:
                    lo = mid
                else:
                    hi = mid
            s = min(ssr(lo), ssr(hi))
            if best is None or s < best[1]:
                best = (lo, s)
        return best if best and finite(best[1]) else None
    except (ZeroDivisionError, OverflowError, ValueError):
        return None


def freed_base(p, rows, freed, q):
    """Each row's effective length without p1, with the freed parameter at q."""
    p2, p3 = (p[1], q) if freed == 'p3' else (q, p[2])
    return [(1 - p2) * (l * K) + math.sqrt(d * K) * p3 for d, l, _ in rows]


def freed_ssr(p, rows, freed, q):
    """The least sum of squares over p1 with the freed parameter at q."""
    got = best_p1(freed_base(p, rows, freed, q), [m for _, _, m in rows])
    return got[1] if got else None


def least_over_q(p, rows, freed):
    """(q, sum) at the least profile sum: every valley of the profile on a
    grid of q (the held value plus and minus 5 % of it times powers of the
    square root of 2, up to 2^24) narrowed by golden sections; the least
    wins."""
    def g(q):
        s = freed_ssr(p, rows, freed, q)
        return s if s is not None else math.inf

    a = p[2] if freed == 'p3' else p[1]
    unit = 0.05 * abs(a) if a else 0.01
    qs = sorted([a] + [a + sign * unit * 2 ** (k / 2) for sign in (-1, 1) for k in range(49)])
    gs = [g(q) for q in qs]
    r = (math.sqrt(5) - 1) / 2
    best = None
    for k in range(len(qs)):
        if not math.isfinite(gs[k]):
            continue
        if (k > 0 and not gs[k] < gs[k - 1]) or (k + 1 < len(qs) and not gs[k] <= gs[k + 1]):
            continue
        lo, hi = qs[max(k - 1, 0)], qs[min(k + 1, len(qs) - 1)]
        x1, x2 = hi - r * (hi - lo), lo + r * (hi - lo)
        f1, f2 = g(x1), g(x2)
        for _ in range(300):
            if hi - lo <= 1e-10 * max(abs(lo), abs(hi), 1e-3):
                break
            if f1 <= f2:
                hi, x2, f2 = x2, x1, f1
                x1 = hi - r * (hi - lo)
                f1 = g(x1)
            else:
                lo, x1, f1 = x1, x2, f2
                x2 = lo + r * (hi - lo)
                f2 = g(x2)
        q, sq = min((x1, f1), (x2, f2), (qs[k], gs[k]), key=lambda v: v[1])
        if math.isfinite(sq) and (best is None or sq < best[1]):
            best = (q, sq)
    return best


def model_check(p, rows):
    """FIT.JSON's model_check: the tests with their values, and the slack of
    each F (how far rounding in the sums can move it), and the outcome."""
    n = len(rows)
    out = {'tests': [], 'outcome': None, 'f_slack': []}
    count = '%d element%s' % (n, '' if n == 1 else 's')
    if n < 3:
        out['outcome'] = 'not possible with ' + count
        return out
    lengths = [l * K for _, l, _ in rows]
    freed = []
    if len(set(d for d, _, _ in rows)) >= 2:
        freed.append('p3')
    if min(lengths) > 0 and max(lengths) > 1.1 * min(lengths):
        freed.append('p2')
    if not freed:
        out['outcome'] = 'nothing to free: one diameter, lengths within 10 %'
        return out
    crit = t_quantile(1 - 0.01 / len(freed) / 2, n - 2) ** 2
    one = least_squares_p1(p, rows, list(range(n)))
    for name in freed:
        test = {'freed': name, 'value': None, 'f': None, 'critical': crit, 'fires': False}
        slack = 0.0
        two = least_over_q(p, rows, name) if one else None
        if two:
            q, s2 = two
            scatter = max(s2 / (n - 2), SCALE_FLOOR ** 2)
            f = max(one[1] - s2, 0.0) / scatter
            test.update(value=q, f=f, fires=f > crit)
            slack = 1e-9 * one[1] / scatter
        out['tests'].append(test)
        out['f_slack'].append(slack)
    terms = {'p3': 'diameter', 'p2': 'length'}
    fired = [terms[t['freed']] for t in out['tests'] if t['fires']]
    failed = [t['freed'] for t in out['tests'] if t['f'] is None]
    if len(fired) == 1:
        out['outcome'] = "the model's %s term does not fit" % fired[0]
    elif fired:
        out['outcome'] = "the model's %s terms do not fit" % ' and '.join(fired)
    elif failed:
        out['outcome'] = ' and '.join(failed) + ' cannot be fitted with p1'
    elif n <= 5:
        out['outcome'] = 'no misfit found; with %s only a large misfit can be found' % count
    else:
        out['outcome'] = 'no misfit found'
    return out


# --- The rod law's cut ---------------------------------------------------------
# The law f = C / (L (1 + A / (ln(L/D) - 1)) + p1) with its constant and RMS
# error read from the header that holds them; math.log, not elemfit's own
# logarithm: the comparison's tolerance covers the difference.

def _rod_constants():
    import os
    import re
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', '..', 'state', 'rodlaw.h')) as f:
        text = f.read()
    return tuple(float(re.search(name + r'\s*=\s*([0-9.eE+-]+)\s*;', text).group(1))
                 for name in ('rod_law_a', 'rod_law_rms'))


ROD_A, ROD_RMS = _rod_constants()
ROD_LD = (50.0, 2583.0)   # where the law was calibrated


def rod_effective(length_mm, diameter_mm):
    g = math.log(length_mm / diameter_mm) - 1
    return length_mm * K * (1 + ROD_A / g)


def rod_model(p1, length_mm, diameter_mm):
    return C / (rod_effective(length_mm, diameter_mm) + p1)


def rod_shortest(diameter_mm):
    """Where the law's rising branch starts: d/dL of the effective length
    is 1 + A/g - A/g^2, zero at g = (sqrt(A^2 + 4A) - A) / 2."""
    g = (math.sqrt(ROD_A * ROD_A + 4 * ROD_A) - ROD_A) / 2
    return diameter_mm * math.exp(1 + g)


def rod_length_at(p1, mhz, diameter_mm):
    """The length (mm) on the rising branch whose frequency is mhz, by
    bisection on the effective length; None when none is."""
    target = C / mhz - p1
    lo = rod_shortest(diameter_mm)
    if not rod_effective(lo, diameter_mm) < target:
        return None
    hi = 2 * lo
    while rod_effective(hi, diameter_mm) < target:
        hi *= 2
    return bisect(lambda l: rod_effective(l, diameter_mm) - target, lo, hi)


def rod_cut(p1, mhz, diameter_mm, stats):
    """rod_cut's length and interval ends (None where there is none), under
    the rod rule: no interval outside L/D 50 to 2583; when p1 is told from 0
    (|p1| > t sqrt(se^2 + (rms * mean length)^2)), none beyond the table's
    frequencies. The interval as cut's, with (rms f)^2 in the sum."""
    length = rod_length_at(p1, mhz, diameter_mm)
    if length is None or stats is None or stats['se'] is None or not stats['s']:
        return length, None, None
    if not ROD_LD[0] <= length / diameter_mm <= ROD_LD[1]:
        return length, None, None
    t = t_quantile(0.975, stats['n'] - 1)
    s, se, rows = stats['s'], stats['se'], stats['rows']
    mean = sum(r[1] for r in rows) / len(rows) * K
    if abs(p1) > t * math.hypot(se, ROD_RMS * mean):
        fs = [thousandths(r[2]) for r in rows]
        if not min(fs) <= thousandths(mhz) <= max(fs):
            return length, None, None

    def half(f):
        return t * math.sqrt(s * s + (se * f * f / C) ** 2 + (ROD_RMS * f) ** 2)

    high = None
    if mhz - t * s > 0:
        f = bisect(lambda f: -(mhz - f - half(f)), 0.0, mhz)
        high = rod_length_at(p1, f, diameter_mm)
    # Above F the excess f - F - half(f) is concave (half is a norm of
    # terms convex in f): the lower end of the length is its first zero,
    # when its peak, below the shortest length's frequency, lies above 0.
    low = None
    e = rod_effective(rod_shortest(diameter_mm), diameter_mm) + p1
    lo, hi = mhz, min(C / e if e > 0 else math.inf, 1e12)
    for _ in range(400):
        a, b = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if a - mhz - half(a) < b - mhz - half(b):
            lo = a
        else:
            hi = b
    if lo - mhz - half(lo) > 0:
        f = bisect(lambda f: f - mhz - half(f), mhz, lo)
        low = rod_length_at(p1, f, diameter_mm)
    return length, low, high
