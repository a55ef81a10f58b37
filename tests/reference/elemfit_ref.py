#!/usr/bin/env python3
"""A slow, plain second implementation of elemfit's numbers, used by the tests
to cross-check the program byte for byte on generated tables.

It reads ELEMENT.DAT from the current directory (or, called as
reference(d), from directory d), runs the load, the damped fit and the
report, and writes there what elemfit would print before the chart
(console), the FIT.DAT records, the PARNEW.DAT bytes and the RMS line, into
files with a .ref suffix. Python floats are IEEE doubles with one rounding
per operation, so the same order of operations gives the same bits. The
chart and the Enter waits are left out: both waits are taken as empty lines.
A run that gets past the chart's markers also writes FIT.JSON.ref, the values
that FIT.JSON must hold, computed by report_ref.py (the empirical model's
only). reference(d, 'rod') runs the rod law instead, writing PARROD.DAT.ref,
with its own logarithm (rod_log, as elemfit's).
Exit status as elemfit's: 0, 1 (diagnostic, only its code is written), 2, or
3 (a complete run whose fit report_ref.py judges not converged).
"""
import json
import math
import re
import os
import struct
import sys
from decimal import Decimal

import report_ref


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Stop(Exception):
    def __init__(self, status, line=None):
        super().__init__(status)
        self.status = status
        self.line = line


def fatal(code):
    raise Stop(1, '*ERR* ' + code)


MAXD = sys.float_info.max

# The rod law: its constant, read from the C++ header that holds it, and
# the logarithm of state/rodlog.cc step for step (positive normal x).
_HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(_HERE, '..', '..', 'state', 'rodlaw.h')) as _f:
    ROD_A = float(re.search(r'rod_law_a\s*=\s*([0-9.eE+-]+)\s*;', _f.read()).group(1))
LN2_HI = float.fromhex('0x1.62e42fee00000p-1')
LN2_LO = float.fromhex('0x1.a39ef35793c76p-33')
SQRT2 = float.fromhex('0x1.6a09e667f3bcdp+0')
ATANH_C = [2.0 / n for n in (3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23)]


def rod_log(x):
    if not x > 0 or math.isinf(x) or x < sys.float_info.min:
        return math.log(x) if x > 0 else (-math.inf if x == 0 else math.nan)
    bits = struct.unpack('<Q', struct.pack('<d', x))[0]
    k = ((bits >> 52) & 0x7ff) - 1023
    m = struct.unpack('<d', struct.pack('<Q', (bits & ~(0x7ff << 52)) | (0x3ff << 52)))[0]
    if m > SQRT2:
        m = m / 2.0
        k += 1
    f = m - 1.0
    s = f / (2.0 + f)
    z = s * s
    r = ATANH_C[10]
    for c in reversed(ATANH_C[:10]):
        r = c + z * r
    r = z * r
    hfsq = 0.5 * f * f
    if k == 0:
        return f - (hfsq - s * (hfsq + r))
    dk = float(k)
    return dk * LN2_HI - ((hfsq - (s * (hfsq + r) + dk * LN2_LO)) - f)

# How often a run halved a fit step that would have crossed the pole.
halvings = 0


def chk(x):
    if math.isinf(x) or math.isnan(x):
        fatal('KO-02')
    return x


def div(a, b):
    if b == 0.0:
        fatal('KO-01')
    return chk(a / b)


def sqrt(x):
    if x != x or x < 0:
        fatal('LI-03')
    return math.sqrt(x)


def to_int(x):
    if not (-2147483649.0 < x < 2147483648.0):
        fatal('KO-06')
    return int(x)


# ---- output editing: exact digits, first dropped digit decides ----------

def exact(x):
    """Sign, digit string and exponent E with |x| = 0.DIGITS * 10^E."""
    d = Decimal(x)
    sign, digs, exp = d.as_tuple()
    s = ''.join(map(str, digs)).lstrip('0')
    if not s:
        return sign, '', 0
    return sign, s, len(s) + exp


def fwd(x, w, d):
    if x != x or math.isinf(x):
        t = ('-' if math.copysign(1, x) < 0 else '') + ('nan' if x != x else 'inf')
        return t.rjust(w) if len(t) <= w else '*' * w
    sign, s, e = exact(x)
    keep = min(e + d, 16)           # significant digits kept
    if not s or keep < 0:
        kept, e2 = '', e
    else:
        kept = s[:keep].ljust(keep, '0')
        e2 = e
        nxt = s[keep] if keep < len(s) else '0'
        if nxt >= '5':
            n = int(kept or '0') + 1
            t = str(n)
            if len(t) > keep:
                e2 = e + 1
            kept = t
    # value = 0.KEPT * 10^e2, show integer digits and d decimals
    if not kept or int(kept) == 0:
        ip, fp, zero = '0', '0' * d, True
    else:
        digits = kept
        nint = e2
        if nint <= 0:
            ip = '0'
            fp = ('0' * (-nint) + digits)
        else:
            digits = digits.ljust(nint, '0')
            ip = digits[:nint]
            fp = digits[nint:]
        fp = fp.ljust(d, '0')[:d]
        zero = False
    text = ip + '.' + fp
    if sign and not zero:
        text = '-' + text
    if len(text) > w and (text.startswith('0.') or text.startswith('-0.')):
        text = text.replace('0.', '.', 1)
    if len(text) > w:
        return '*' * w
    return text.rjust(w)


def iw(v, w):
    t = str(v)
    return t.rjust(w) if len(t) <= w else '*' * w


def free_real(x):
    ax = abs(x)
    if x == 0 or ax < sys.float_info.min or (2.0 ** -11 <= ax < 1e6):
        return fwd(x, 25, 16)
    sign, s, e = exact(x)
    kept = s[:16].ljust(16, '0')
    nxt = s[16] if len(s) > 16 else '0'
    if nxt >= '5':
        t = str(int(kept) + 1)
        if len(t) > 16:
            e += 1
            t = t[:16]
        kept = t
    text = kept[0] + '.' + kept[1:] + '0' + 'D' + ('-' if e - 1 < 0 else '+') + '%03d' % abs(e - 1)
    if sign:
        text = '-' + text
    return text.rjust(25)


# ---- input fields ------------------------------------------------------

def read_iw(f):
    s = f.replace(' ', '')
    if not s:
        return 0
    body = s[1:] if s[0] in '+-' else s
    if not body or not body.isdigit() or not body.isascii():
        raise ValueError
    v = int(s)
    if not -2**31 <= v < 2**31:
        raise ValueError
    return v


def read_fwd(f, d):
    s = f.replace(' ', '')
    if not s:
        return 0.0
    i = 0
    neg = False
    if s[0] in '+-':
        neg = s[0] == '-'
        i = 1
    mant = ''
    point = False
    nfrac = 0
    while i < len(s) and (s[i] in '0123456789' or (s[i] == '.' and not point)):
        if s[i] == '.':
            point = True
        else:
            mant += s[i]
            if point:
                nfrac += 1
        i += 1
    if not mant:
        raise ValueError
    if not point:
        nfrac = d
    ex = 0
    if i < len(s):
        if s[i] in 'EeDdQq':
            i += 1
        elif s[i] not in '+-':
            raise ValueError
        es = s[i:]
        body = es[1:] if es[:1] in ('+', '-') else es
        if not body or not body.isdigit() or not body.isascii():
            raise ValueError
        ex = int(es)
    v = float(Decimal(('-' if neg else '') + mant + 'E' + str(ex - nfrac)))
    if math.isinf(v):
        raise ValueError
    return v


def lines(data):
    out = []
    z = data.find(b'\x1a')
    if z >= 0:
        data = data[:z]
    for raw in data.split(b'\n'):
        out.append(raw)
    if out and out[-1] == b'':
        out.pop()
    res = []
    for i, raw in enumerate(out):
        # a CR right before the LF goes (not on a last line without LF)
        had_lf = i < len(out) - 1 or data.endswith(b'\n')
        if had_lf and raw.endswith(b'\r'):
            raw = raw[:-1]
        res.append(raw[:1024].decode('latin-1'))
    return res


# ---- the run -------------------------------------------------------------

class S:
    pass


def run(console, where='.', model='empirical'):
    global halvings
    rod = model == 'rod'
    st = S()
    st.par = [0.0] * 21
    st.dpar = [0.0] * 21
    st.npar = 1
    if rod:
        st.par[2] = ROD_A
    else:
        st.par[1], st.par[2], st.par[3] = 0.13405, 0.0547, 0.733
    for i in range(1, 21):
        st.dpar[i] = (abs(st.par[i]) + f32(0.1)) * f32(1e-6)
    # loader
    try:
        with open(os.path.join(where, 'ELEMENT.DAT'), 'rb') as f:
            data = f.read()
    except FileNotFoundError:
        data = b''
    recs = lines(data)
    elem = [[0.0] * 4 for _ in range(11)]
    dcls = [0] * 33
    nel = 0
    icls = 10
    ri = 0
    while True:
        nel += 1
        if nel > 10:
            raise Stop(2, 'Too many elements in ELEMENT.DAT!')
        if ri >= len(recs):
            break
        line = recs[ri].ljust(1024)
        ri += 1
        try:
            ielno = read_iw(line[0:2])
            for c in range(3):
                elem[nel][c + 1] = read_fwd(line[2 + 10 * c:12 + 10 * c], 3)
        except ValueError:
            break
        if ielno == 0:
            break
        kdia = to_int(elem[nel][1] + 0.5)
        if kdia < 1 or kdia > 32:
            raise Stop(2, 'Element diameter out of range in ELEMENT.DAT!')
        if dcls[kdia] == 0:
            dcls[kdia] = icls
            icls += 1
            if icls > 15:
                raise Stop(2, 'TOO MANY ELEMENT DIAMETERS')
        if ielno != nel:
            raise Stop(2, 'Elements not in correct order in ELEMENT.DAT!')
    nel -= 1
    k = f32(0.001)
    # The rod law refuses a table where it has no value, before any file.
    for i in range(1, nel + 1) if rod else ():
        L = elem[i][2] * k
        D = elem[i][1] * k
        if not (L > 0 and D > 0 and rod_log(L / D) > 1):
            raise Stop(2)
    amat = {}
    bvec = {}
    xsol = [0.0] * 21

    def resfreq(L, D):
        if rod:
            g = chk(rod_log(div(L, D)) - 1)
            stretch = chk(1 + div(st.par[2], g))
            return div(149.864729, chk(chk(L * stretch) + st.par[1]))
        a = chk((1 - st.par[2]) * L)
        b = chk(sqrt(D) * st.par[3])
        den = chk(chk(a + b) + st.par[1])
        return div(149.864729, den)

    def physical(p):
        """Every element's effective length in metres is above zero under p;
        unchecked IEEE arithmetic, where a negative diameter's root is NaN."""
        for i in range(1, nel + 1):
            L = elem[i][2] * k
            D = elem[i][1] * k
            root = math.sqrt(D) if D >= 0 else math.nan
            if rod:
                try:
                    e = L * (1 + p[2] / (rod_log(L / D) - 1)) + p[1]
                except ZeroDivisionError:
                    e = math.nan
            else:
                e = ((1 - p[2]) * L + root * p[3]) + p[1]
            if not e > 0:
                return False
        return True

    fitrecs = []
    fmodel = [0.0] * 11

    def resid(iarg):
        st.ssq = 0.0
        st.neq = 0
        for i in range(1, nel + 1):
            st.neq += 1
            fm = elem[i][3]
            L = chk(elem[i][2] * k)
            D = chk(elem[i][1] * k)
            r = chk(resfreq(L, D) - fm)
            st.ssq = chk(st.ssq + chk(r * r))
            if iarg == 0:
                bvec[st.neq] = r
            elif iarg > 0:
                amat[(iarg, st.neq)] = chk(r - bvec[st.neq])
            else:
                fmodel[i] = chk(r + fm)
                fitrecs.append(fwd(elem[i][2], 8, 3) + fwd(elem[i][1], 8, 3) +
                               fwd(elem[i][3], 8, 3) + fwd(r, 8, 3))

    def llsq():
        npar, neq = st.npar, st.neq
        A = lambda kk, i: amat[(kk, i)]
        wrk = [0.0] * 41
        ipiv = [0] * 21
        mx = 0.0
        p = 1
        for kk in range(1, npar + 1):
            ipiv[kk] = kk
            s = 0.0
            for i in range(1, neq + 1):
                s = chk(s + chk(A(kk, i) * A(kk, i)))
            wrk[kk] = s
            if s > mx:
                mx = s
                p = kk
        if mx == 0:
            console.append('  MATRIX IS ZERO')
            return
        sigma = sqrt(mx)
        for kk in range(1, npar + 1):
            if p > kk:
                wrk[kk], wrk[p] = wrk[p], wrk[kk]
                for i in range(kk, neq + 1):
                    amat[(kk, i)], amat[(p, i)] = amat[(p, i)], amat[(kk, i)]
            if kk > 1:
                s = 0.0
                for i in range(kk, neq + 1):
                    s = chk(s + chk(A(kk, i) * A(kk, i)))
                sigma = sqrt(s)
            if A(kk, kk) < 0:
                sigma = -sigma
            ipiv[p] = ipiv[kk]
            ipiv[kk] = p
            t = chk(A(kk, kk) + sigma)
            amat[(kk, kk)] = t
            u = div(1.0, chk(sigma * t))
            wrk[npar + kk] = -sigma
            if kk < npar:
                mx = 0.0
                for j in range(kk + 1, npar + 1):
                    d = 0.0
                    for i in range(kk, neq + 1):
                        d = chk(d + chk(A(kk, i) * A(j, i)))
                    d = chk(u * d)
                    for i in range(kk, neq + 1):
                        amat[(j, i)] = chk(A(j, i) - chk(d * A(kk, i)))
                    wrk[j] = chk(wrk[j] - chk(A(j, kk) * A(j, kk)))
                    if wrk[j] > mx:
                        mx = wrk[j]
                        p = j
            d = 0.0
            for i in range(kk, neq + 1):
                d = chk(d + chk(A(kk, i) * bvec[i]))
            d = chk(u * d)
            for i in range(kk, neq + 1):
                bvec[i] = chk(bvec[i] - chk(d * A(kk, i)))
        xsol[npar] = div(bvec[npar], wrk[2 * npar])
        for r in range(npar - 1, 0, -1):
            s = bvec[r]
            for m in range(r + 1, npar + 1):
                s = chk(s - chk(A(m, r) * xsol[m]))
            s = div(s, wrk[npar + r])
            xsol[r] = xsol[ipiv[r]]
            xsol[ipiv[r]] = s

    # fit
    damp = f32(1e-6)
    dampmin = damp
    it = 0
    isgn = 1
    ssqcur = 0.0
    while True:
        ssqprev = ssqcur
        it += 1
        resid(0)
        ssqcur = st.ssq
        isgn = -isgn
        for j in range(1, st.npar + 1):
            s = float(isgn)
            st.par[j] = chk(st.par[j] + chk(s * st.dpar[j]))
            resid(j)
            st.par[j] = chk(st.par[j] - chk(s * st.dpar[j]))
        for kk in range(1, st.npar + 1):
            st.neq += 1
            bvec[st.neq] = 0.0
            for m in range(1, st.npar + 1):
                amat[(m, st.neq)] = 0.0
            amat[(kk, st.neq)] = damp
        llsq()
        u = [0.0] * 21
        for j in range(1, st.npar + 1):
            u[j] = chk(chk(xsol[j] * st.dpar[j]) * isgn)
        # Never across the pole: from parameters at which every element is
        # longer than zero, halve the whole step while it would leave one at
        # zero or shorter (NaN included). A step of zeros lands where it
        # started; a step that halving cannot shrink is taken as it is.
        if physical(st.par):
            while True:
                trial = st.par[:]
                for j in range(1, st.npar + 1):
                    trial[j] = st.par[j] - u[j]
                if physical(trial):
                    break
                moving = [u[j] for j in range(1, st.npar + 1)]
                if not all(math.isfinite(x) for x in moving) or not any(moving):
                    break
                for j in range(1, st.npar + 1):
                    u[j] = u[j] * 0.5
                halvings += 1
        for j in range(1, st.npar + 1):
            st.par[j] = chk(st.par[j] - u[j])
        console.append(iw(it, 4) + fwd(ssqcur, 20, 14) + fwd(chk(damp * 100000.0), 12, 8) + fwd(st.par[1], 12, 8))
        if it == 1:
            continue
        damp = damp * f32(0.95)
        if ssqcur > ssqprev:
            damp = chk(damp * 2)
        if damp < dampmin:
            dampmin = damp
        if it < 1000 and chk(8 * dampmin) > damp:
            continue
        break
    for i in range(1, st.npar + 1):
        console.append(iw(i, 12) + free_real(st.par[i]))
    parnew = struct.pack('<I', 160) + b''.join(struct.pack('<d', st.par[i]) for i in range(1, 21)) + struct.pack('<I', 160)
    with open(os.path.join(where, 'PARROD.DAT.ref' if rod else 'PARNEW.DAT.ref'), 'wb') as f:
        f.write(parnew)
    console.append('PRESS ENTER')
    resid(-1)
    if fitrecs:
        with open(os.path.join(where, 'FIT.DAT.ref'), 'wb') as f:
            f.write(b''.join(r.encode('latin-1') + b'\r\n' for r in fitrecs))
    # chart: every marker's position must fit in an integer
    for i in range(1, nel + 1):
        d = chk(elem[i][3] - fmodel[i])
        to_int(chk(chk(elem[i][2] - 0.0) * 0.5))
        to_int(chk(chk(d * 1000.0) + 383.0))
    # FIT.JSON, written beside the pictures: report_ref.py knows the
    # empirical model only, so a rod run's verdict goes unchecked (None).
    if rod:
        mean = div(st.ssq, float(st.neq))
        console.append('RMS ERROR=' + fwd(sqrt(mean), 9, 4) + ' MHz')
        return None
    rows = [(elem[i][1], elem[i][2], elem[i][3]) for i in range(1, nel + 1)]
    report = report_ref.statistics(st.par[1:4], rows, st.ssq, st.neq)
    report.update(rows=rows, parameters=st.par[1:21], iterations=it,
                  stopped_by='iteration limit' if it >= 1000 else 'damping')
    report.update(report_ref.verdict(st.par[1:4], rows, report))
    report['model_check'] = report_ref.model_check(st.par[1:4], rows)
    st.converged = report['converged']
    with open(os.path.join(where, 'FIT.JSON.ref'), 'w') as f:
        json.dump(report, f)
    mean = div(st.ssq, float(st.neq))
    console.append('RMS ERROR=' + fwd(sqrt(mean), 9, 4) + ' MHz')
    return st.converged


def reference(d='.', model='empirical'):
    """The run on ELEMENT.DAT in directory d under the model, its files
    written there; the exit status (None for a complete rod run: 0 or 3,
    its verdict unchecked)."""
    console = []
    status = 0
    try:
        converged = run(console, d, model)
        if converged is None:
            status = None
        elif not converged:
            status = 3
    except Stop as s:
        status = s.status
        if s.line:
            console.append(s.line)
    with open(os.path.join(d, 'console.ref'), 'wb') as f:
        f.write(b''.join(l.encode('latin-1') + b'\r\n' for l in console))
    return status


def main():
    sys.exit(reference())


if __name__ == '__main__':
    main()
