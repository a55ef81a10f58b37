#!/usr/bin/env python3
"""Runs elemfit and the plain second implementation beside it on generated
element tables and compares console bytes (up to a diagnostic's code),
FIT.DAT, PARNEW.DAT and the exit status; FIT.JSON with the statistics that
report_ref.py computes on its own; and `elemfit --cut` on pairs taken from
each table with report_ref.py's lengths and intervals. Every other table
runs again with --model rod: console, PARROD.DAT, FIT.DAT and the exit
status against the reference's rod law (compare_rod), and its --cut, for a
converged fit without outliers, against report_ref.rod_cut.

Usage: crosscheck.py ELEMFIT_BINARY [COUNT] [SEED]

ELEMFIT_WRAPPER, when set, is a command put before the binary (for a
Windows build: the path of wine64; for an ARM build: qemu-user).
ELEMFIT_NATIVE, when set, names a second build (the native one) that runs
on each table too and must give the same exit status, console bytes and
standard error, and leave the same files: each file in either directory
byte for byte (FIT.SVG and FIT.JSON among them), pictures (*.PNG) pixel
for pixel, and print the same lengths to cut.

Under a wrapper each run keeps Wine's trace of exceptions and processes
(WINEDEBUG=-all,+seh,+process), which Wine writes on standard error; its
lines are taken out before standard error is compared. A wrapped run that
printed nothing at all is tried once more, but never silently: its exit
status and the end of its trace are printed, and the whole trace is kept in
a file (in ELEMFIT_TRACE_DIR, else the temporary directory). When that trace
shows a fault raised in the process (an exception code of 0xC0000000 or
above: an access violation, a stack overflow, ...), the table fails all the
same.
"""
import json
import decimal
import math
import os
import random
import re
import shutil
import subprocess
import sys
import struct
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import pngpixels  # noqa: E402
sys.path.insert(0, HERE)
import elemfit_ref  # noqa: E402
import report_ref  # noqa: E402

REPORT_KEYS = ['format', 'elements', 'p1', 'p1_standard_error', 'degrees_of_freedom', 'p1_ci95',
               'residual_sd_mhz', 'rms_mhz', 'iterations', 'stopped_by', 'converged',
               'verdict', 'parameters', 'rows', 'outliers', 'outlier_test', 'model',
               'parameter_file', 'model_check', 'without_suspects']
CHECK_KEYS = ['freed', 'value', 'f', 'critical', 'fires']
WITHOUT_KEYS = ['elements', 'p1', 'p1_standard_error', 'residual_sd_mhz', 'degrees_of_freedom']
NUMBER = re.compile(r'[0-9][0-9.]*(?:e[-+][0-9]+)?')
# The verdicts, for the summary: the fits judged converged and those of
# them that the bisection found at the stationary point; the fits judged
# not converged and those of them found away from it.
verdicts = {'converged': 0, 'converged, at it': 0, 'not converged': 0,
            'not converged, away': 0}
ROW_KEYS = ['element', 'diameter_mm', 'length_mm', 'measured_mhz', 'model_mhz',
            'residual_mhz', 'studentized', 'robust_score', 'outlier', 'p1_without']


def model(d, l):
    L = l * 0.0010000000474974513
    D = d * 0.0010000000474974513
    return 149.864729 / ((1 - 0.0547) * L + math.sqrt(D) * 0.733 + 0.13405)


def field(rng, v, w=10):
    """v written into a w-column field in one of several ways."""
    style = rng.random()
    if style < 0.6:
        t = '%.3f' % v
    elif style < 0.7:
        t = '%d' % round(v * 1000)            # implied decimals
    elif style < 0.8:
        t = '%.4E' % v
    elif style < 0.85:
        t = ('%.2f' % v).replace('.', '. ', 1)  # a blank inside
    elif style < 0.9:
        t = '%.6f' % v
    else:
        t = repr(v)
    t = t[:w]
    return t.rjust(w) if rng.random() < 0.8 else t.ljust(w)


def mutate(rng, row):
    """One of the odd things a hand-edited line can hold."""
    i = rng.randrange(len(row) + 1)
    return rng.choice([
        row + '   notes after column 32',
        row[:i] + '\t' + row[i + 1:],
        row[:i] + '\x1a' + row[i:],
        row[:i] + '\r' + row[i + 1:],
        row[:i] + '\x00' + row[i + 1:],
        row.replace('E', rng.choice(['D', 'd', 'q', ''])),
        row[:22] + ('%.3f' % (float(row[22:32] or 0) / 100 if row[22:32].strip().replace('.', '', 1).isdigit() else 1)).rjust(8) + '+2',
        row[:2] + '.' + row[3:],
        row[:12],
    ])


def table(rng):
    kind = rng.random()
    n = rng.randint(0, 9)
    dias = [rng.choice([2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 25, 32, 0.6, 9.5, 9.49])
            for _ in range(rng.randint(1, 6))]
    noise = rng.choice([0.0, 0.05, 0.3, 3.0, 30.0])
    rows = []
    # Typing errors of 20 times the scatter, of either sign, in one or two
    # elements: the outlier test's case.
    planted = {}
    if 0.6 < kind <= 0.8 and 0 < noise <= 3 and n >= 3:
        for k in rng.sample(range(1, n + 1), rng.choice([1, 2])):
            planted[k] = rng.choice([-20, 20]) * noise
    for i in range(1, n + 1):
        d = float(rng.choice(dias))
        l = rng.uniform(100, 3000) if rng.random() < 0.9 else rng.uniform(1, 40000)
        f = model(d, l) + rng.gauss(0, noise) if noise else model(d, l)
        f += planted.get(i, 0.0)
        num = i
        if kind < 0.05 and i == n:
            num = i + 1                       # out of order
        rows.append('%2d' % num + field(rng, d) + field(rng, l) + field(rng, f))
    if kind > 0.95:
        rows.append(' 1' + ' ' * 10 + 'x')   # unreadable
    if 0.9 < kind <= 0.95:
        rows = [r[:2] + ' -3.0'.rjust(10) + r[12:] for r in rows]  # negative
    if 0.85 < kind <= 0.9 and rows:
        rows[0] = rows[0][:12] + '1.0E300'.rjust(10) + rows[0][22:]
    if 0.8 < kind <= 0.85:
        rows += ['%2d' % (n + 1 + j) + field(rng, 6) + field(rng, 500) + field(rng, 280)
                 for j in range(10 - n)]     # ten or more
    if rows and rng.random() < 0.3:
        rows[rng.randrange(len(rows))] = mutate(rng, rows[rng.randrange(len(rows))])
    if rng.random() < 0.5:
        rows.append(' 0')
    eol = rng.choice(['\n', '\r\n'])
    text = eol.join(rows) + (eol if rng.random() < 0.9 else '')
    return text.encode('latin-1')


def pole_table(rng):
    """A table whose fit starts far above its p1 and may step across the
    model's pole: one element of 100-200 mm, a p1 below zero but above minus
    that element's effective length at p1 = 0 (within 80 % of it, so that
    the element stays below about 6 GHz), the others longer."""
    n = rng.randint(2, 9)
    short = rng.randrange(n)
    dias = [rng.choice([2, 3, 4, 5, 6, 8, 10, 12, 16, 20]) for _ in range(rng.randint(1, 4))]
    rows = [(float(rng.choice(dias)), rng.uniform(100, 200) if i == short else rng.uniform(300, 3000))
            for i in range(n)]
    d, l = rows[short]
    e0 = 149.864729 / model(d, l) - 0.13405       # its effective length at p1 = 0
    p1 = -rng.uniform(0, 0.8) * e0
    noise = rng.choice([0.0, 0.001, 0.05, 0.3])
    lines = []
    for i, (d, l) in enumerate(rows, 1):
        f = 149.864729 / (149.864729 / model(d, l) - 0.13405 + p1)
        if noise:
            f += rng.gauss(0, noise)
        lines.append('%2d' % i + field(rng, d) + field(rng, l) + field(rng, f))
    lines.append(' 0')
    return ('\n'.join(lines) + '\n').encode('latin-1')


def typo(rng, text):
    """A number as typed wrong: its decimal point moved either way, two
    digits swapped, a digit dropped or doubled, or the field left blank."""
    kind = rng.randrange(6)
    digits = [i for i, c in enumerate(text) if c.isdigit()]
    if kind == 0 or kind == 1:
        v = float(text) * (10 if kind == 0 else 0.1)
        return '%.3f' % v
    if kind == 2 and len(digits) >= 2:
        k = rng.randrange(len(digits) - 1)
        a, b = digits[k], digits[k + 1]
        t = list(text)
        t[a], t[b] = t[b], t[a]
        return ''.join(t)
    if kind == 3 and len(digits) >= 2:
        k = rng.choice(digits)
        return text[:k] + text[k + 1:]
    if kind == 4:
        k = rng.choice(digits)
        return text[:k] + text[k] + text[k:]
    return '0.000'


def typo_table(rng):
    """Three to nine elements of the model with a little scatter, and one or
    two typing errors of any kind in a frequency, a length or a diameter:
    the fits of subsets whose rows pull p1 towards or beyond the model's
    pole, and the outlier rule on them."""
    n = rng.randint(3, 9)
    dias = [rng.choice([3, 4, 5, 6, 8, 10, 12, 16, 20]) for _ in range(rng.randint(1, 4))]
    noise = rng.choice([0.001, 0.05, 0.3])
    cells = []
    for _ in range(n):
        d = float(rng.choice(dias))
        l = rng.uniform(150, 3000)
        f = model(d, l) + rng.gauss(0, noise)
        cells.append(['%.3f' % d, '%.3f' % l, '%.3f' % f])
    for k in rng.sample(range(n), rng.choice([1, 1, 2])):
        col = rng.choice([0, 1, 2, 2, 2])
        cells[k][col] = typo(rng, cells[k][col])
    lines = ['%2d' % (i + 1) + ''.join(c.rjust(10)[:10] for c in row)
             for i, row in enumerate(cells)]
    lines.append(' 0')
    return ('\n'.join(lines) + '\n').encode('latin-1')


# Wine's trace: what to ask for, and how its lines begin ("0024:trace:seh:").
WINE_TRACE = '-all,+seh,+process'
TRACE_LINE = re.compile(rb'^[0-9a-f]{4,8}:(trace|warn|err|fixme):')
retried = []  # what each retried run left: status, trace file, faults


def split_trace(err):
    """Wine's trace lines and the program's own standard error."""
    trace, own = [], []
    for line in err.splitlines(keepends=True):
        (trace if TRACE_LINE.match(line) else own).append(line)
    return b''.join(trace), b''.join(own)


def faults_in(trace):
    """Exception codes in a trace that are faults, not the C++ exceptions by
    which a run ends (0x20474343) or Wine's own notices."""
    codes = re.findall(rb':seh:dispatch_exception code=([0-9a-f]+)', trace)
    return sorted({c.decode() for c in codes if int(c, 16) >= 0xc0000000})


def keep_trace(trace, status):
    """Keeps a run's trace in a file that outlives the check; its path."""
    fd, path = tempfile.mkstemp(prefix='elemfit-wine-trace-', suffix='.log',
                                dir=os.environ.get('ELEMFIT_TRACE_DIR') or None)
    with os.fdopen(fd, 'wb') as f:
        f.write(b'exit status %d\n' % status)
        f.write(trace)
    return path


def run_wrapped(cmd, cwd, env, problems, stdin=b'', reset=None):
    """Runs cmd (the wrapper and the binary, with arguments) in cwd; its
    CompletedProcess with the wrapper's trace taken out of standard error.
    Every run of elemfit prints something, on standard output or standard
    error. A wrapped run that printed nothing at all has been seen about
    once in several hundred under load, for the run and for --cut alike,
    never twice in a row: it is tried once more (after reset(), which puts
    back what the run may have left), with its status and trace shown, and
    a fault raised in it fails the table all the same."""
    wrapped = bool(os.environ.get('ELEMFIT_WRAPPER', '').split())
    wenv = dict(env)
    if wrapped:
        wenv['WINEDEBUG'] = WINE_TRACE

    def once():
        r = subprocess.run(cmd, input=stdin, cwd=cwd, capture_output=True,
                           env=wenv, timeout=60)
        trace, own = split_trace(r.stderr) if wrapped else (b'', r.stderr)
        r.stderr = own
        return r, trace

    r, trace = once()
    if wrapped and not r.stdout and not r.stderr:
        path = keep_trace(trace, r.returncode)
        faults = faults_in(trace)
        retried.append((r.returncode, path, faults))
        what = ' '.join([os.path.basename(c) for c in cmd[:2]] + cmd[2:3])
        print('note: %s printed nothing (exit status %d, 0x%08x); its '
              'trace is kept in %s; its last lines:'
              % (what, r.returncode, r.returncode & 0xffffffff, path))
        for line in trace.splitlines()[-20:]:
            print('    ' + line.decode('latin-1'))
        if faults:
            problems.append('the run that printed nothing raised %s' % ', '.join(faults))
        print('note: trying again', flush=True)
        if reset:
            reset()
        r, trace = once()
    return r


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def same_as_native(p, err, d, r, native_dir):
    """What differs between a run p in directory d, whose standard error
    without any wrapper's trace is err, and the native build's run r in
    native_dir: status, console, standard error and every file."""
    problems = []
    if p.returncode != r.returncode:
        problems.append('status %d, the native build %d' % (p.returncode, r.returncode))
    if p.stdout != r.stdout:
        problems.append('console differs from the native build:\n%r\n%r'
                        % (p.stdout[-300:], r.stdout[-300:]))
    if err != r.stderr:
        problems.append('standard error differs from the native build:\n%r\n%r'
                        % (err[-300:], r.stderr[-300:]))
    for name in sorted(set(os.listdir(d)) | set(os.listdir(native_dir))):
        a, b = os.path.join(d, name), os.path.join(native_dir, name)
        if not (os.path.isfile(a) and os.path.isfile(b)):
            problems.append('%s only in %s' % (name, 'this run' if os.path.exists(a)
                                                 else 'the native run'))
        elif name.upper().endswith('.PNG'):
            try:
                same = pngpixels.pixels(a) == pngpixels.pixels(b)
            except Exception as e:  # a file that does not decode differs
                same = read(a) == read(b)
                if not same:
                    problems.append('%s cannot be compared: %s' % (name, e))
            if not same:
                problems.append('%s pixels differ from the native build' % name)
        elif read(a) != read(b):
            problems.append('%s differs from the native build' % name)
    return problems


def significant(text):
    """The significant digits of a decimal number's text."""
    mant = text.lower().split('e')[0].replace('-', '').replace('.', '')
    return mant.strip('0')


def near(a, b, rel, absolute=0.0):
    return a is not None and b is not None and abs(a - b) <= rel * abs(b) + absolute


def check_report(d1, d2, problems):
    """FIT.JSON against FIT.JSON.ref (report_ref.py's values) and PARNEW.DAT."""
    want_text = read(os.path.join(d2, 'FIT.JSON.ref'))
    text = read(os.path.join(d1, 'FIT.JSON'))
    if want_text is None:
        if text is not None:
            problems.append('FIT.JSON written by a run that never reached the chart')
        return None
    if text is None:
        problems.append('no FIT.JSON after a run that reached the chart')
        return None
    want = json.loads(want_text)
    tokens = []

    def number(t):
        tokens.append(t)
        return float(t)

    def constant(t):
        raise ValueError('FIT.JSON holds ' + t)

    try:
        doc = json.loads(text.decode('ascii'), parse_float=number, parse_constant=constant)
    except ValueError as e:
        problems.append('FIT.JSON cannot be parsed: %s' % e)
        return None
    for t in tokens:
        if significant(t) != significant(repr(float(t))):
            problems.append('FIT.JSON: %s is not the shortest decimal of its value (%r)'
                            % (t, float(t)))
    if list(doc) != REPORT_KEYS:
        problems.append('FIT.JSON keys: %s' % list(doc))
        return None
    par = read(os.path.join(d1, 'PARNEW.DAT'))
    n = want['n']
    bad = []
    if doc['format'] != 1:
        bad.append('format %r, expected 1' % doc['format'])
    if doc['model'] != 'empirical' or doc['parameter_file'] != 'PARNEW.DAT':
        bad.append('model %r in %r, expected empirical in PARNEW.DAT'
                   % (doc['model'], doc['parameter_file']))
    if doc['elements'] != n or doc['degrees_of_freedom'] != max(n - 1, 0):
        bad.append('elements %r, degrees of freedom %r' % (doc['elements'], doc['degrees_of_freedom']))
    if par is None or len(par) != 168 or doc['p1'] != struct.unpack('<d', par[4:12])[0]:
        bad.append('p1 %r is not PARNEW.DAT\'s' % doc['p1'])
    if doc['parameters'] != want['parameters']:
        bad.append('parameters differ')
    if doc['iterations'] != want['iterations'] or doc['stopped_by'] != want['stopped_by']:
        bad.append('iterations %r, stopped by %r' % (doc['iterations'], doc['stopped_by']))
    bad += check_verdict(doc, want)
    for key, w in (('residual_sd_mhz', want['s']), ('p1_standard_error', want['se'])):
        if (doc[key] is None) != (w is None) or (w is not None and not near(doc[key], w, 1e-12)):
            bad.append('%s %r, expected %r' % (key, doc[key], w))
    if (doc['rms_mhz'] is None) != (want['rms'] is None) or (
            want['rms'] is not None and not near(doc['rms_mhz'], want['rms'], 1e-15)):
        bad.append('rms %r, expected %r' % (doc['rms_mhz'], want['rms']))
    ci = doc['p1_ci95']
    if (ci is None) != (want['ci'] is None) or (ci is not None and not all(
            near(ci[k], want['ci'][k], 0, 1e-12 * abs(want['ci'][k]) + 1e-9 * want['se'])
            for k in (0, 1))):
        bad.append('p1_ci95 %r, expected %r' % (ci, want['ci']))
    rows = doc['rows']
    if len(rows) != n:
        bad.append('%d rows for %d elements' % (len(rows), n))
        rows = []
    # The studentized residuals are compared where the scatter stands clear
    # of rounding. The fit of the others and elemfit's closed form agree at
    # the least-squares p1; the fit ends a little off it, and the reference
    # says how much that moves each value (its slack).
    scatter = want['s'] is not None and want['s'] > 1e-6 and n >= 3
    for i, row in enumerate(rows):
        d, l, m = want['rows'][i]
        if list(row) != ROW_KEYS:
            bad.append('row %d keys: %s' % (i + 1, list(row)))
            break
        got = (row['element'], row['diameter_mm'], row['length_mm'], row['measured_mhz'],
               row['model_mhz'], row['residual_mhz'])
        if got != (i + 1, d, l, m, want['model'][i], want['residual'][i]):
            bad.append('row %d: %r, expected %r' % (i + 1, got, (
                i + 1, d, l, m, want['model'][i], want['residual'][i])))
        t, wt = row['studentized'], want['studentized'][i]
        if n < 3 and (t is not None or row['outlier']):
            bad.append('row %d: studentized %r with fewer than 3 elements' % (i + 1, t))
        slack = want['slack'][i] if scatter else None
        # Where the slack exceeds the value itself, the fit ended too far
        # from the optimum for the closed form to be held to a value.
        if scatter and (wt is None) != (t is None) and not (
                wt is not None and slack is not None and slack > abs(wt)):
            bad.append('row %d: studentized %r, expected %r' % (i + 1, t, wt))
        elif scatter and wt is not None and t is not None and \
                not near(t, wt, 1e-9, 1e-9 + 2 * slack):
            bad.append('row %d: studentized %r, expected %r (slack %r)' % (i + 1, t, wt, slack))
        if row['outlier'] != (row['element'] in doc['outliers']):
            bad.append('row %d: outlier %r against the list %r' % (i + 1, row['outlier'], doc['outliers']))
        # The robust score, the flag where the score is not within the
        # tolerance of the cutoff, and the exact fit of the others.
        z, wz = row['robust_score'], want['robust_score'][i]
        zslack = want.get('robust_slack', [0.0] * n)[i]
        if (z is None) != (wz is None) or (z is not None and not near(z, wz, 1e-6, 1e-9 + zslack)):
            bad.append('row %d: robust score %r, expected %r' % (i + 1, z, wz))
        elif wz is not None and abs(abs(wz) - report_ref.CUTOFF[n]) > 1e-6 * abs(wz) and \
                row['outlier'] != want['robust_outlier'][i]:
            bad.append('row %d: outlier %r, expected %r' % (i + 1, row['outlier'],
                                                            want['robust_outlier'][i]))
        if wz is None and row['outlier']:
            bad.append('row %d: flagged without a robust score' % (i + 1))
        q, wq = row['p1_without'], want['p1_without'][i]
        if (q is None) != (wq is None) or (q is not None and not near(q, wq, 1e-9, 1e-12)):
            bad.append('row %d: p1 without it %r, expected %r' % (i + 1, q, wq))
    text = report_ref.outlier_test_text(want)
    near_cutoff = any(wz is not None and abs(abs(wz) - report_ref.CUTOFF[n]) <= 1e-6 * abs(wz)
                      for wz in want['robust_score'])
    if doc['outlier_test'] != text and not near_cutoff and not (
            text.startswith('with ') and doc['outlier_test'].startswith('with ')):
        bad.append('outlier_test %r, expected %r' % (doc['outlier_test'], text))
    elif text.startswith('with ') and doc['outlier_test'].startswith('with '):
        # The limit's last decimal may fall either way of a rounding edge.
        x = float(doc['outlier_test'].split(' above ')[1].split()[0])
        wx = float(text.split(' above ')[1].split()[0])
        if abs(x - wx) > 0.0011 + 1e-9 * abs(wx):
            bad.append('outlier_test %r, expected %r' % (doc['outlier_test'], text))
    bad += check_model(doc['model_check'], want)
    bad += check_without(doc, want)
    problems.extend('FIT.JSON: ' + b for b in bad)
    return want


def check_without(doc, want):
    """without_suspects against the reference's own fit of the elements
    that FIT.JSON does not flag (the flags are checked above)."""
    w = doc['without_suspects']
    p = want['parameters'][:3]
    ref = report_ref.without_suspects(p, want['rows'], doc['outliers'])
    if w is None or ref is None:
        return [] if w is None and ref is None else [
            'without_suspects %r, expected %r' % (w, ref)]
    if list(w) != WITHOUT_KEYS:
        return ['without_suspects keys: %s' % list(w)]
    bad = []
    if w['elements'] != ref['elements'] or w['degrees_of_freedom'] != ref['degrees_of_freedom']:
        bad.append('without_suspects leaves out %r (%r degrees of freedom), expected %r (%r)'
                   % (w['elements'], w['degrees_of_freedom'], ref['elements'],
                      ref['degrees_of_freedom']))
    se = ref['p1_standard_error']
    for key, rel, absolute in (('p1', 1e-9, 1e-12), ('residual_sd_mhz', 1e-6, 1e-9),
                               ('p1_standard_error', 1e-6, 1e-15)):
        if not near(w[key], ref[key], rel, absolute):
            bad.append('without_suspects %s %r, expected %r (standard error %r)'
                       % (key, w[key], ref[key], se))
    return bad


def same_verdict(got, want):
    """The reasons agree: the same words, and numbers within the rounding
    of two significant digits apart."""
    if NUMBER.sub('#', got) != NUMBER.sub('#', want):
        return False
    return all(near(float(a), float(b), 0.1)
               for a, b in zip(NUMBER.findall(got), NUMBER.findall(want)))


def check_model(got, want):
    """FIT.JSON's model_check against report_ref.model_check's: the same
    tests; each fitted value where the reference's profile sum is as low as
    at its own optimum, to the sums' rounding; F to the rounding of the sums
    it is made of; the critical values; the decisions and the outcome,
    except where F lies within that rounding of its critical value."""
    bad = []
    w = want['model_check']
    if list(got) != ['tests', 'outcome'] or \
            any(list(t) != CHECK_KEYS for t in got['tests']):
        return ['model_check keys: %r' % got]
    if [t['freed'] for t in got['tests']] != [t['freed'] for t in w['tests']]:
        return ['model_check tests %r, expected %r' % (got['tests'], w['tests'])]
    p = want['parameters'][:3]
    rows = want['rows']
    borderline = False
    for t, wt, slack in zip(got['tests'], w['tests'], w['f_slack']):
        if not near(t['critical'], wt['critical'], 1e-12):
            bad.append('model_check critical %r, expected %r' % (t['critical'], wt['critical']))
        if t['value'] is None and wt['value'] is not None and abs(wt['value']) > 1e3:
            # The reference's optimum lies where the freed term is a
            # thousand times any rod's (a table with a wild row): elemfit's
            # search does not reach that far and says the pair cannot be
            # fitted, which is no misfit it could report either way.
            borderline = True
            continue
        if (t['f'] is None) != (wt['f'] is None) or (t['value'] is None) != (wt['value'] is None):
            bad.append('model_check %r, expected %r' % (t, wt))
            continue
        if t['f'] is None:
            continue
        at = report_ref.freed_ssr(p, rows, t['freed'], t['value'])
        best = report_ref.freed_ssr(p, rows, t['freed'], wt['value'])
        if at is None or best is None or at > best + 1e-9 * best + 1e-24:
            bad.append('model_check %s = %r: sum %r, the reference\'s %r at %r'
                       % (t['freed'], t['value'], at, best, wt['value']))
        tol = 1e-6 * max(wt['f'], 1.0) + slack
        if abs(t['f'] - wt['f']) > tol:
            bad.append('model_check F %r, expected %r' % (t['f'], wt['f']))
        if abs(wt['f'] - wt['critical']) <= tol:
            borderline = True
        elif t['fires'] != wt['fires']:
            bad.append('model_check fires %r, expected %r' % (t, wt))
    if got['outcome'] != w['outcome'] and not borderline:
        bad.append('model_check outcome %r, expected %r' % (got['outcome'], w['outcome']))
    return bad


def check_verdict(doc, want):
    """FIT.JSON's verdict against report_ref.verdict's, and against the
    distance from the stationary point that the bisection found: a fit at
    it must be judged converged, a fit clearly away from it not."""
    bad = []
    got_c, got_v = doc['converged'], doc['verdict']
    if not isinstance(got_c, bool) or not isinstance(got_v, str):
        return ['converged %r, verdict %r' % (got_c, got_v)]
    if got_c != (got_v == ''):
        bad.append('converged %r with the verdict %r' % (got_c, got_v))
    if not want['borderline'] and (got_c != want['converged'] or
                                   not same_verdict(got_v, want['verdict'])):
        bad.append('converged %r, verdict %r; expected %r, %r'
                   % (got_c, got_v, want['converged'], want['verdict']))
    distance, se = want['distance'], want['se'] if want['se'] else 0.0
    at = distance is not None and distance <= 1e-4 * se + 1e-13
    away = distance is None or distance > 1e-2 * se + 1e-11
    if got_c:
        verdicts['converged'] += 1
        verdicts['converged, at it'] += at
        if away:
            bad.append('judged converged, but p1 lies %r m from the stationary point '
                       '(standard error %r)' % (distance, se))
    else:
        verdicts['not converged'] += 1
        verdicts['not converged, away'] += away
        if at:
            bad.append('judged not converged, but p1 lies %r m from the stationary '
                       'point (standard error %r)' % (distance, se))
    return bad


def cut_pairs(want):
    """Pairs of a target frequency and a diameter for --cut: a measured
    element, one between the table's ends and one beyond them."""
    if not want or not want['rows']:
        return [(145.0, 6.0)]
    rows = want['rows']
    fs = [r[2] for r in rows if r[2] > 0] or [145.0]
    ds = [r[0] for r in rows]
    return [(fs[0], ds[0]), ((min(fs) + max(fs)) / 2, min(ds)), (max(fs) * 1.5 + 1, 3.0)]


def fit_report(d1, p1):
    """FIT.JSON of the run when it belongs to the fit whose p1 is given."""
    text = read(os.path.join(d1, 'FIT.JSON'))
    try:
        doc = json.loads(text.decode('ascii'))
    except (AttributeError, ValueError):
        return None
    if not isinstance(doc, dict) or not isinstance(doc.get('p1'), float) or \
            struct.pack('<d', doc['p1']) != struct.pack('<d', p1):
        return None
    return doc


def fixed_away(v, decimals):
    """v with the given decimals, an exact tie of its binary value rounded
    away from zero, as elemfit prints every number a person reads."""
    q = decimal.Decimal(v).quantize(decimal.Decimal(1).scaleb(-decimals),
                                    rounding=decimal.ROUND_HALF_UP)
    return '%s' % q


def check_cut(cmd, d1, d2, want, env, problems):
    """elemfit --cut in the run's directory against report_ref.cut: refused
    for a fit that FIT.JSON says did not converge or that had no element,
    and for a length that prints as 0.00 mm or below; otherwise the lengths
    and intervals with status 5 when the fit could not be checked, 4 when
    FIT.JSON names outliers, else 0, and on standard error a line when the
    fit could not be checked, one naming the outliers and one for each row
    with an n/a (those beyond the table's reach saying so)."""
    par = read(os.path.join(d2, 'PARNEW.DAT.ref'))
    if par is None:
        return None
    p = struct.unpack('<3d', par[4:28])
    pairs = cut_pairs(want)
    before = sorted(os.listdir(d1))
    r = run_wrapped(cmd + ['--cut'] + [repr(v) for pair in pairs for v in pair],
                    d1, env, problems)
    bad = []
    if sorted(os.listdir(d1)) != before:
        bad.append('files changed: %s' % sorted(os.listdir(d1)))
    err = r.stderr.decode('latin-1').splitlines()
    doc = fit_report(d1, p[0])
    if doc is not None and (doc.get('elements') == 0 or doc.get('converged') is False):
        if r.returncode != 2 or r.stdout or len(err) != 1 or \
                not err[0].endswith('correct ELEMENT.DAT and run elemfit again'):
            bad.append('a fit that did not converge (%r): status %d, %r, %r'
                       % (doc.get('verdict'), r.returncode, r.stdout, err))
        problems.extend('--cut: ' + b for b in bad)
        return r
    stats = want if want and want['se'] is not None and doc is not None else None

    def zero(v):       # no length: at or below 0.00 mm as printed
        return v is not None and (not (v > 0) or fixed_away(v, 2) == '0.00')
    expected = [report_ref.cut(p, f, d, stats) for f, d in pairs]

    if any(not (e[0] > 0 and math.isfinite(e[0])) or any(zero(v) for v in e)
           for e in expected):
        if r.returncode != 2 or r.stdout or len(err) != 1:
            bad.append('a pair without a length: status %d, %r, %r' % (r.returncode, r.stdout, err))
        problems.extend('--cut: ' + b for b in bad)
        return r
    unchecked = 0 if doc is not None and doc.get('converged') is True else 1
    outliers = 1 if doc is not None and doc.get('outliers') else 0
    status = 5 if unchecked else 4 if outliers else 0
    # The fit without the suspects gives a second table, after a blank line
    # and the line that names them, when FIT.JSON holds it.
    w = doc.get('without_suspects') if doc is not None and not unchecked else None
    second = []
    if w is not None:
        pw = (w['p1'], p[1], p[2])
        kept = [row for i, row in enumerate(want['rows']) if i + 1 not in w['elements']]
        sw = None
        if w['p1_standard_error'] is not None and w['residual_sd_mhz'] is not None:
            sw = {'se': w['p1_standard_error'], 's': w['residual_sd_mhz'],
                  'n': w['degrees_of_freedom'] + 1, 'rows': kept}
        second = [report_ref.cut(pw, f, d, sw) for f, d in pairs]
        if any(not (e[0] > 0 and math.isfinite(e[0])) or any(zero(v) for v in e)
               for e in second):
            second = []   # no table from it; a line on standard error says so
    lines = r.stdout.decode('latin-1').split('\n')
    header = ['frequency_mhz', 'diameter_mm', 'length_mm', 'pi95_low_mm', 'pi95_high_mm',
              'trim_khz_per_mm']
    tables = [(p, expected, lines[1:len(pairs) + 1])]
    size = len(pairs) + 2
    if second:
        head = lines[len(pairs) + 1:len(pairs) + 4]
        if head != ['', '# without elements ' + report_ref.listed(w['elements']),
                    ' '.join(header)]:
            bad.append('the second table begins %r' % head)
        tables.append((pw, second, lines[len(pairs) + 4:2 * len(pairs) + 4]))
        size = 2 * len(pairs) + 5
    if r.returncode != status or len(lines) != size or lines[-1] != '' or \
            lines[0].split() != header:
        bad.append('status %d (expected %d), output %r' % (r.returncode, status, r.stdout))
        tables = []
    for q, rows_expected, printed_lines in tables:
        for (f, d), (length, low, high), line in zip(pairs, rows_expected, printed_lines):
            bad += check_cut_line(q, f, d, length, low, high, line)
    # One reason line for each row with an n/a: beyond the table's reach
    # (both ends), without statistics, or an end that does not exist.
    na = sum(1 for e in expected if e[1] is None or e[2] is None)
    na_without = sum(1 for e in second if e[1] is None or e[2] is None)
    if w is not None and not second:
        na_without = 1    # the line that says no table is given from it
    beyond = 0
    if doc is not None and want and want['rows']:
        beyond = sum(1 for f, d in pairs if not report_ref.reaches(want['rows'], f, d))
    err_without = [e for e in err if e.startswith('elemfit: without elements ')]
    err = [e for e in err if not e.startswith('elemfit: without elements ')]
    if len(err_without) != na_without:
        bad.append('standard error %r: expected %d lines for the fit without the suspects'
                   % (err_without, na_without))
    if len(err) != unchecked + outliers + na or \
            sum('could not be checked' in e for e in err) != unchecked or \
            sum(' n/a' in e for e in err) != na or \
            sum('nothing checks a length for' in e for e in err) != beyond or \
            sum('FIT.JSON names element' in e for e in err) != outliers:
        bad.append('standard error %r: expected %d unchecked, %d outlier and %d n/a lines, '
                   '%d of them beyond the table' % (err, unchecked, outliers, na, beyond))
    problems.extend('--cut: ' + b for b in bad)
    return r


def check_cut_line(p, f, d, length, low, high, line):
    """One line of --cut's table against the reference: the pair, the
    length, the interval's ends and the trim rate, -df/dL of the model
    written out, in kHz per mm."""
    cols = line.split()
    if len(cols) != 6 or cols[0] != fixed_away(f, 3) or cols[1] != fixed_away(d, 3):
        return ['line %r for %r MHz, %r mm' % (line, f, d)]
    bad = []
    printed = float(cols[2])
    slope = abs(report_ref.model(p, printed + 0.5, d) - report_ref.model(p, printed - 0.5, d))
    if not near(printed, length, 1e-12, 0.0051) or \
            abs(report_ref.model(p, printed, d) - f) > 0.0051 * slope + 1e-9 * f:
        bad.append('length %s for %r MHz on %r mm, expected %r' % (cols[2], f, d, length))
    for text, value in zip(cols[3:5], (low, high)):
        if (text == 'n/a') != (value is None) or (
                value is not None and not near(float(text), value, 1e-9, 0.0051)):
            bad.append('%s in %r, expected %r' % (text, line, value))
    trim = report_ref.trim_khz_per_mm(p, length, d)
    if not near(float(cols[5]), trim, 1e-9, 0.051):
        bad.append('trim rate %s in %r, expected %r' % (cols[5], line, trim))
    return bad


def check_warning(status, err, fit_json, problems):
    """The line on standard error for a fit that did not converge, once,
    with FIT.JSON's reason, and never status 0 (3, or the status of a
    diagnostic after the report, which the reference's status checks)."""
    try:
        doc = json.loads(fit_json) if fit_json else None
    except ValueError:
        return  # check_report says so
    lines = err.decode('latin-1').splitlines()
    warnings = [l for l in lines if 'did not reach the best p1' in l]
    if doc is None or doc.get('converged') is not False:
        if warnings or status == 3:
            problems.append('status %d and %r for a converged fit' % (status, warnings))
        return
    want = ('elemfit: the fit did not reach the best p1 (%s); do not use '
            'PARNEW.DAT or the lengths from it' % doc.get('verdict'))
    if warnings != [want] or status == 0:
        problems.append('status %d, standard error %r; expected the line %r'
                        % (status, lines, want))


def emptied(d):
    """Directory d with nothing in it: the directories of one table are
    emptied for the next rather than made anew, which costs far less on
    some file systems."""
    for name in os.listdir(d):
        path = os.path.join(d, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    return d


def put_table(d, data):
    """ELEMENT.DAT in directory d holding data."""
    with open(os.path.join(d, 'ELEMENT.DAT'), 'wb') as f:
        f.write(data)


def compare(binary, data, dirs):
    """The problems found on one table; dirs are three empty directories,
    for elemfit, the reference and the native build."""
    d1, d2, d3 = dirs
    try:
        for d in (d1, d2, d3):
            put_table(d, data)
        env = dict(os.environ)
        env.pop('DISPLAY', None)
        env.pop('WAYLAND_DISPLAY', None)
        wrapper = os.environ.get('ELEMFIT_WRAPPER', '').split()
        problems = []
        p = run_wrapped(wrapper + [binary], d1, env, problems, b'\n\n',
                        lambda: put_table(emptied(d1), data))
        err = p.stderr
        # The reference runs in this process: a Python start for each table
        # would cost more than the table.
        try:
            ref_status = elemfit_ref.reference(d2)
        except Exception as ex:  # a fault of the reference itself
            ref_status = None
            problems.append('the reference implementation failed: %r' % ex)
        out = p.stdout
        e = out.find(b'*ERR*')
        if e >= 0:
            out = out[:e + 11] + b'\r\n'
        want = read(os.path.join(d2, 'console.ref'))
        ref_json = read(os.path.join(d2, 'FIT.JSON.ref'))
        borderline = ref_json is not None and json.loads(ref_json)['borderline']
        if p.returncode != ref_status and not (
                borderline and {p.returncode, ref_status} == {0, 3}):
            problems.append('status %d, expected %r' % (p.returncode, ref_status))
        if out != want:
            problems.append('console differs:\n%r\n%r' % (out[-300:], want[-300:]))
        par = read(os.path.join(d2, 'PARNEW.DAT.ref'))
        if read(os.path.join(d1, 'PARNEW.DAT')) != par:
            problems.append('PARNEW.DAT differs')
        fit = read(os.path.join(d2, 'FIT.DAT.ref')) or b''
        if (read(os.path.join(d1, 'FIT.DAT')) or b'') != fit:
            problems.append('FIT.DAT differs: %r vs %r' % (read(os.path.join(d1, 'FIT.DAT')), fit))
        want = check_report(d1, d2, problems)
        check_warning(p.returncode, err, read(os.path.join(d1, 'FIT.JSON')), problems)
        cut = check_cut(wrapper + [binary], d1, d2, want, env, problems)
        native = os.environ.get('ELEMFIT_NATIVE')
        if native:
            r = subprocess.run([native], input=b'\n\n', cwd=d3, capture_output=True,
                               env=env, timeout=60)
            problems += same_as_native(p, err, d1, r, d3)
            if cut is not None:
                pairs = cut_pairs(want)
                rc = subprocess.run([native, '--cut'] + [repr(v) for pair in pairs for v in pair],
                                    cwd=d3, capture_output=True, env=env, timeout=60)
                if (rc.returncode, rc.stdout, rc.stderr) != (cut.returncode, cut.stdout, cut.stderr):
                    problems.append('--cut differs from the native build:\n%r\n%r'
                                    % (cut.stdout + cut.stderr, rc.stdout + rc.stderr))
        return problems
    finally:
        for d in dirs:
            emptied(d)


def compare_rod(binary, data, dirs):
    """The problems of the same table under --model rod: status, console,
    PARROD.DAT and FIT.DAT against elemfit_ref's rod law (same logarithm,
    same order of operations), no PARNEW.DAT, FIT.JSON naming the model and
    PARROD.DAT's p1; beside the native build's rod run when ELEMFIT_NATIVE
    is set. Its statistics and verdict are not recomputed here; its cut is
    checked on FIT.JSON's statistics (check_rod_cut)."""
    d1, d2, d3 = dirs
    try:
        for d in (d1, d2, d3):
            put_table(d, data)
        env = dict(os.environ)
        env.pop('DISPLAY', None)
        env.pop('WAYLAND_DISPLAY', None)
        wrapper = os.environ.get('ELEMFIT_WRAPPER', '').split()
        args = ['--model', 'rod']
        problems = []
        p = run_wrapped(wrapper + [binary] + args, d1, env, problems, b'\n\n',
                        lambda: put_table(emptied(d1), data))
        err = p.stderr
        try:
            ref_status = elemfit_ref.reference(d2, 'rod')
        except Exception as ex:  # a fault of the reference itself
            ref_status = -2
            problems.append('rod: the reference implementation failed: %r' % ex)
        if not (p.returncode == ref_status or (ref_status is None and p.returncode in (0, 3))):
            problems.append('rod: status %d, expected %r' % (p.returncode, ref_status))
        out = p.stdout
        e = out.find(b'*ERR*')
        if e >= 0:
            out = out[:e + 11] + b'\r\n'
        want = read(os.path.join(d2, 'console.ref'))
        if out != want:
            problems.append('rod: console differs:\n%r\n%r' % (out[-300:], want[-300:]))
        par = read(os.path.join(d1, 'PARROD.DAT'))
        if par != read(os.path.join(d2, 'PARROD.DAT.ref')):
            problems.append('rod: PARROD.DAT differs')
        if os.path.exists(os.path.join(d1, 'PARNEW.DAT')):
            problems.append('rod: PARNEW.DAT written')
        if (read(os.path.join(d1, 'FIT.DAT')) or b'') != (read(os.path.join(d2, 'FIT.DAT.ref')) or b''):
            problems.append('rod: FIT.DAT differs')
        doc = read(os.path.join(d1, 'FIT.JSON'))
        if doc is not None:
            doc = json.loads(doc)
            if doc.get('model') != 'rod' or doc.get('parameter_file') != 'PARROD.DAT' or \
                    par is None or doc.get('p1') != struct.unpack('<d', par[4:12])[0]:
                problems.append('rod: FIT.JSON %r in %r, p1 %r, is not PARROD.DAT\'s'
                                % (doc.get('model'), doc.get('parameter_file'), doc.get('p1')))
            problems += check_rod_cut(wrapper + [binary], d1, doc, env, problems)
        native = os.environ.get('ELEMFIT_NATIVE')
        if native:
            r = subprocess.run([native] + args, input=b'\n\n', cwd=d3, capture_output=True,
                               env=env, timeout=60)
            problems += ['rod: ' + x for x in same_as_native(p, err, d1, r, d3)]
        return problems
    finally:
        for d in dirs:
            emptied(d)


def check_rod_cut(cmd, d1, doc, env, problems):
    """elemfit --cut after a rod run against report_ref.rod_cut, for a fit
    that converged with no outlier and with its statistics (the rod fit's
    statistics are FIT.JSON's, not recomputed): the lengths, the interval
    where the rod rule gives one (the law's calibrated L/D; the table's
    frequencies when p1 is told from 0), one n/a line for each row without
    one, status 0."""
    if doc.get('converged') is not True or doc.get('outliers') or \
            doc.get('p1_standard_error') is None or not doc.get('residual_sd_mhz'):
        return []
    rows = [(r['diameter_mm'], r['length_mm'], r['measured_mhz']) for r in doc['rows']]
    stats = {'se': doc['p1_standard_error'], 's': doc['residual_sd_mhz'],
             'n': doc['elements'], 'rows': rows}
    fs = [r[2] for r in rows]
    pairs = [(fs[0], rows[0][0]), ((min(fs) + max(fs)) / 2, 25.0),
             (max(fs) * 1.5 + 1, 3.0), (min(fs) / 3, 0.3)]
    expected = [report_ref.rod_cut(doc['p1'], f, d, stats) for f, d in pairs]
    if any(e[0] is None or fixed_away(e[0], 2) == '0.00' for e in expected):
        return []
    r = run_wrapped(cmd + ['--cut'] + [repr(v) for pair in pairs for v in pair],
                    d1, env, problems)
    lines = r.stdout.decode('latin-1').split('\n')
    err = [e for e in r.stderr.decode('latin-1').splitlines() if ' n/a' in e]
    bad = []
    if r.returncode != 0 or len(lines) != len(pairs) + 2:
        return ['rod --cut: status %d, output %r' % (r.returncode, r.stdout)]
    for (f, d), (length, low, high), line in zip(pairs, expected, lines[1:]):
        cols = line.split()
        if len(cols) != 6 or not near(float(cols[2]), length, 1e-9, 0.0051):
            bad.append('rod --cut: line %r, expected the length %r' % (line, length))
            continue
        for text, value in zip(cols[3:5], (low, high)):
            if (text == 'n/a') != (value is None) or (
                    value is not None and not near(float(text), value, 1e-9, 0.0051)):
                bad.append('rod --cut: %s in %r, expected %r' % (text, line, value))
    na = sum(1 for e in expected if e[1] is None or e[2] is None)
    if len(err) != na:
        bad.append('rod --cut: n/a lines %r, expected %d' % (err, na))
    return bad


def main():
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    poles = random.Random('pole tables %d' % seed)  # every fourth table, on its own
    typos = random.Random('typo tables %d' % seed)  # every fourth, from the second
    failed = 0
    dirs = [tempfile.mkdtemp() for _ in range(3)]
    try:
        for i in range(count):
            data = (pole_table(poles) if i % 4 == 3 else
                    typo_table(typos) if i % 4 == 1 else table(rng))
            problems = compare(binary, data, dirs)
            if i % 2 == 0:
                problems += compare_rod(binary, data, dirs)
            if problems:
                failed += 1
                if failed <= 5:
                    print('table %d:\n%s' % (i, data.decode('latin-1')))
                    for p in problems:
                        print('  ' + p)
    finally:
        for d in dirs:
            shutil.rmtree(d)
    if retried:
        print('note: %d run(s) printed nothing and were tried again: %s'
              % (len(retried), '; '.join('status %d, trace %s%s'
                                         % (s, t, ', faults ' + ' '.join(f) if f else '')
                                         for s, t, f in retried)))
    print('verdicts: %d converged (%d of them at the stationary point of the sum of '
          'squares), %d not converged (%d of them away from it)'
          % tuple(verdicts[k] for k in ('converged', 'converged, at it', 'not converged',
                                        'not converged, away')))
    print('%d passed, %d failed' % (count - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
