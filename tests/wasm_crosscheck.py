#!/usr/bin/env python3
"""The WebAssembly build beside the native one on generated tables.

Usage: wasm_crosscheck.py NATIVE_ELEMFIT ELEMFIT_JS [COUNT] [SEED]

Makes COUNT tables (default 1000, seed 1) of every kind the cross-check
makes (tests/reference/crosscheck.py: its table generator, and every fourth
table one that tempts the fit across the model's pole); every other table
is run once more with --model rod, the rod law whose logarithm is the
project's own. The native elemfit runs each in a scratch directory, its
two waits answered by Enter, then `elemfit --cut` a few times (the pairs of
tools/compare-outputs) in a directory that holds only the fit's parameter
file (PARNEW.DAT or PARROD.DAT) and FIT.JSON.
tests/wasm_crosscheck.js runs the same under node with elemfit.js and
web/elemfit-run.js: one compiled module, a fresh instance for every run,
the keyboard answering every wait with Enter, each cut given the wasm fit's
own PARNEW.DAT and FIT.JSON, as the page does.

Compared byte for byte: the exit status, standard output, standard error,
PARNEW.DAT, FIT.DAT, FIT.SVG, FIT.JSON (every file but FIT.PNG) and each
cut's status, output, error and files; FIT.PNG as the picture that the wasm
run hands out (colour indices and palette) against the native file's
pixels. Prints the first differences and a summary; exit status 1 when any
table differs.
"""
import importlib.machinery
import importlib.util
import json
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, 'reference'))
import crosscheck  # noqa: E402

_loader = importlib.machinery.SourceFileLoader(
    'compare_outputs', os.path.join(TOP, 'tools', 'compare-outputs'))
_spec = importlib.util.spec_from_loader('compare_outputs', _loader)
compare_outputs = importlib.util.module_from_spec(_spec)
_loader.exec_module(compare_outputs)


# The files a cut is given: the fit's parameters and its report.
CUT_FILES = ('PARNEW.DAT', 'PARROD.DAT', 'FIT.JSON')


def native(job):
    binary, root, index, data, seed, fit_args = job
    rng = random.Random(seed)
    t = os.path.join(root, 't%d' % index)
    run = os.path.join(t, 'native')
    os.makedirs(run)
    with open(os.path.join(t, 'ELEMENT.DAT'), 'wb') as f:
        f.write(data)
    shutil.copy(os.path.join(t, 'ELEMENT.DAT'), run)
    r = subprocess.run([binary] + fit_args, input=b'\n\n', cwd=run, capture_output=True,
                       env=compare_outputs.env(), timeout=120)
    result = {'status': r.returncode, 'stdout': r.stdout, 'stderr': r.stderr,
              'files': compare_outputs.files(run), 'cuts': []}
    cuts = compare_outputs.cut_args(run, rng)
    for k, args in enumerate(cuts):
        d = os.path.join(t, 'native-cut%d' % k)
        os.makedirs(d)
        for name in CUT_FILES:
            if os.path.exists(os.path.join(run, name)):
                shutil.copy(os.path.join(run, name), d)
        c = subprocess.run([binary, '--cut'] + args, cwd=d, capture_output=True,
                           env=compare_outputs.env(), timeout=120)
        result['cuts'].append((c.returncode, c.stdout, c.stderr,
                               compare_outputs.files(d)))
    job = {'element': os.path.join(t, 'ELEMENT.DAT'), 'args': fit_args,
           'png': os.path.join(run, 'FIT.PNG'), 'cuts': cuts,
           'out': os.path.join(t, 'wasm')}
    return index, data, job, result


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def wasm_result(out, prefix):
    status = read(os.path.join(out, prefix + 'status')).decode()
    files_dir = os.path.join(out, prefix + 'files')
    return (status, read(os.path.join(out, prefix + 'stdout')),
            read(os.path.join(out, prefix + 'stderr')),
            compare_outputs.files(files_dir))


def differences(job, result):
    problems = []
    status, out, err, files = wasm_result(job['out'], '')
    for what, x, y in (('exit status', str(result['status']), status),
                       ('standard output', result['stdout'], out),
                       ('standard error', result['stderr'], err)):
        if x != y:
            problems.append('%s differs: %r / %r' % (what, x[-300:], y[-300:]))
    want = dict(result['files'])
    want.pop('FIT.PNG', None)
    for name in sorted(set(want) | set(files)):
        if want.get(name) != files.get(name):
            problems.append('%s differs (%s / %s bytes)' % (
                name, len(want[name]) if name in want else 'no file',
                len(files[name]) if name in files else 'no file'))
    picture = read(os.path.join(job['out'], 'picture')).decode()
    if picture != 'same':
        problems.append('FIT.PNG: ' + picture)
    for k, (c_status, c_out, c_err, c_files) in enumerate(result['cuts']):
        w = wasm_result(job['out'], 'cut%d.' % k)
        if (str(c_status), c_out, c_err, c_files) != w:
            problems.append('--cut %s differs: %r / %r' % (
                ' '.join(job['cuts'][k]), (c_status, c_out, c_err),
                w[:3]))
    return problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    module = os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    rng = random.Random(seed)
    poles = random.Random('pole tables %d' % seed)
    root = tempfile.mkdtemp(prefix='elemfit-wasm-')
    try:
        work = []
        for i in range(count):
            data = crosscheck.pole_table(poles) if i % 4 == 3 else crosscheck.table(rng)
            work.append((binary, root, len(work), data, rng.random(), []))
            if i % 2 == 0:
                work.append((binary, root, len(work), data, rng.random(),
                             ['--model', 'rod']))
        start = time.monotonic()
        with multiprocessing.Pool(2) as pool:
            ran = sorted(pool.imap_unordered(native, work, 8))
        native_s = time.monotonic() - start
        # Two node processes, each with its half of the tables.
        halves = [[r[2] for r in ran[h::2]] for h in range(2)]
        start = time.monotonic()
        procs = []
        for h, jobs in enumerate(halves):
            path = os.path.join(root, 'jobs%d.json' % h)
            with open(path, 'w') as f:
                json.dump(jobs, f)
            procs.append(subprocess.Popen(
                ['node', os.path.join(HERE, 'wasm_crosscheck.js'), module,
                 os.path.join(TOP, 'web', 'elemfit-run.js'), path]))
        if any(p.wait() != 0 for p in procs):
            print('wasm_crosscheck.js failed')
            return 1
        wasm_s = time.monotonic() - start
        failed = 0
        statuses = {}
        cuts = 0
        for index, data, job, result in ran:
            statuses[result['status']] = statuses.get(result['status'], 0) + 1
            cuts += len(job['cuts'])
            problems = differences(job, result)
            if problems:
                failed += 1
                if failed <= 5:
                    print('table %d:\n%s' % (index, data.decode('latin-1')))
                    for p in problems:
                        print('  ' + p)
        rods = sum(1 for w in work if w[5])
        print('%d tables (%d of them also under the rod law), %d --cut runs; exit '
              'statuses %s; native %.0f s, wasm %.0f s' % (
            count, rods, cuts, ', '.join('%d: %d' % kv for kv in sorted(statuses.items())),
            native_s, wasm_s))
        print('%d same, %d differ' % (len(work) - failed, failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
