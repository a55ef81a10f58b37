#!/usr/bin/env python3
# The memory sweeps of tests/faults.sh: elemfit with every malloc failing
# from the N-th on, for N = 0, 1, 2, ... up to the run that fails nothing.
#
# One run of elemfit does the whole sweep: the failing allocator
# (failmalloc.c, preloaded with FAIL_SWEEP) forks before each malloc a child
# that fails it and every later one, in a copy of the working directory, and
# reports how the child ended on a pipe. This driver checks each child's
# exit status, console, standard error and files as its line arrives, then
# removes them and says so on a second pipe, and at the end checks the sound
# run itself, which must complete. The checks are those a run of its own with FAIL_AFTER=N would
# get, as MODE says:
#
#   run   elemfit on the table in DIR, Enter twice from STDIN. Each run ends
#         with status 1 and MO-02 (or IO-09 "Cannot allocate memory"),
#         before which the console is exactly what the sound run REF printed,
#         or completes with exactly REF's console. PARNEW.DAT is absent,
#         empty or REF's; FIT.DAT is absent or REF's first whole records;
#         FIT.PNG, FIT.SVG and FIT.JSON are absent or REF's, and no
#         temporary one is left.
#   cut   elemfit --cut ARGS on REF's results copied to DIR. Each run prints
#         exactly WANT.out and WANT.err (a sound run's) with status 0, or
#         nothing on standard output and "elemfit: memory exhausted" last on
#         standard error with status 1; the directory lists the same files,
#         modes, sizes and times, and ELEMENT.DAT, PARNEW.DAT and FIT.JSON
#         keep REF's bytes.
#
# Never a signal. Prints "problem: TEXT" for each problem (the first five bad
# runs by name, then their count) and last "(N runs; outcomes: ...)".
#
# Usage: failsweep.py run ALLOCATOR ELEMFIT DIR REF STDIN
#        failsweep.py cut ALLOCATOR ELEMFIT DIR REF WANT ARGS...
# REF.out is the sound run's console; DIR.out and DIR.err take the sound
# run's console here; the children's cases are made in DIR.sweep.
import os, re, select, shutil, signal, subprocess, sys, time

mode, allocator, elemfit, d, ref = sys.argv[1:6]
rest = sys.argv[6:]
sweep = d + ".sweep"
STEP = 65  # seconds without a run ending: elemfit hangs (a child gets SIGALRM at 60)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def size(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None


ref_out = read(ref + ".out")
ref_files = {f: read(os.path.join(ref, f))
             for f in ("PARNEW.DAT", "FIT.DAT", "FIT.PNG", "FIT.SVG", "FIT.JSON", "ELEMENT.DAT")}


def how(status):
    return f"signal {-status}" if status < 0 else f"status {status}"


def flat(b, cr=True):
    s = b.decode("latin-1").replace("\n", " ")
    return s.replace("\r", " ") if cr else s


def run_kind(status, case, out, err):
    kind = "bad"
    if status == 0:
        if out == ref_out:
            kind = "complete"
    elif status == 1:
        if re.search(rb"(?m)^\*ERR\* (MO-02 |IO-09 .*Cannot allocate memory)", out):
            at = out.find(b"*ERR*")
            if len(ref_out) >= at and out[:at] == ref_out[:at]:
                kind = "mo-02"
    # A result file is created empty when it is opened, before its record.
    par = read(os.path.join(case, "PARNEW.DAT"))
    if par and par != ref_files["PARNEW.DAT"]:
        kind = "bad"
    fit = read(os.path.join(case, "FIT.DAT"))
    if fit is not None and (len(fit) % 34 or ref_files["FIT.DAT"][:len(fit)] != fit):
        kind = "bad"
    # A picture left is the sound run's, and no temporary picture is left.
    for f in ("FIT.PNG", "FIT.SVG", "FIT.JSON"):
        b = read(os.path.join(case, f))
        if b is not None and b != ref_files[f]:
            kind = "bad"
    names = sorted(os.listdir(case))
    if any(re.match(r"FIT\.(PNG|SVG|JSON)\.", n) for n in names):
        kind = "bad"
    message = (f"{how(status)}, console: {flat(out[-100:])}{flat(err[:100], cr=False)}"
               f" files: {' '.join(names)} ")
    return kind, message


def listing(path):
    """What ls -l shows of each entry of a directory, and more exactly."""
    entries = []
    for n in sorted(os.listdir(path)):
        st = os.lstat(os.path.join(path, n))
        link = os.readlink(os.path.join(path, n)) if os.path.islink(os.path.join(path, n)) else ""
        entries.append((n, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, st.st_size,
                        st.st_mtime_ns, link))
    return entries


if mode == "cut":
    want, args = rest[0], rest[1:]
    want_out, want_err = read(want + ".out"), read(want + ".err")
    want_files = listing(d)
    stdin = "/dev/null"
else:
    args, stdin = [], rest[0]


def cut_kind(status, case, out, err):
    kind = "bad"
    if status == 0:
        if out == want_out and err == want_err:
            kind = "complete"
    elif status == 1:
        tail = err[:-1] if err.endswith(b"\n") else err
        if not out and tail.rsplit(b"\n", 1)[-1] == b"elemfit: memory exhausted":
            kind = "memory"
    if listing(case) != want_files:
        kind = "bad"
    for f in ("ELEMENT.DAT", "PARNEW.DAT", "FIT.JSON"):
        if read(os.path.join(case, f)) != ref_files[f]:
            kind = "bad"
    message = f"{how(status)}, output: {flat(out[:100], cr=False)} {flat(err[:200], cr=False)}"
    return kind, message


kind_of = cut_kind if mode == "cut" else run_kind
bad, kinds, runs = 0, [], 0
problems = []


def check(n, status, case, out, err):
    global bad, runs
    kind, message = kind_of(status, case, out, err)
    runs += 1
    if kind == "bad":
        bad += 1
        if bad <= 5:
            problems.append(f"failing after {n} allocations: {message}")
    if kind not in kinds:
        kinds.append(kind)
    return kind


shutil.rmtree(sweep, ignore_errors=True)
os.mkdir(sweep)
r, w = os.pipe()          # how each child ended
ack_r, ack = os.pipe()    # its case is checked and removed
env = dict(os.environ, LD_PRELOAD=allocator, FAIL_SWEEP=sweep, FAIL_SWEEP_FD=str(w),
           FAIL_SWEEP_ACK=str(ack_r))
env.pop("FAIL_AFTER", None)
with open(stdin, "rb") as i, open(d + ".out", "wb") as o, open(d + ".err", "wb") as e:
    proc = subprocess.Popen([elemfit] + args, cwd=d, env=env, stdin=i, stdout=o, stderr=e,
                            pass_fds=(w, ack_r), start_new_session=True)
os.close(w)
os.close(ack_r)

def follow(pipe):
    """Checks each child as its line arrives; False when elemfit hangs."""
    global expect
    buf = b""
    while True:
        ready, _, _ = select.select([pipe], [], [], STEP)
        if not ready:
            return False
        chunk = pipe.read(65536)
        if not chunk:
            return True
        buf += chunk
        *lines, buf = buf.split(b"\n")
        for line in lines:
            m = re.fullmatch(rb"(\d+) (exit|signal) (\d+)", line)
            if not m:
                problems.append(f"the failing allocator says: {flat(line)}")
                continue
            n, ended, value = int(m[1]), m[2], int(m[3])
            if n != expect:
                problems.append(f"the run failing after {expect} allocations is missing")
                expect = n
            expect += 1
            case = os.path.join(sweep, str(n % 2))
            check(n, value if ended == b"exit" else -value, case,
                  read(case + ".out") or b"", read(case + ".err") or b"")
            empty(case)
            try:
                os.write(ack, b".")
            except BrokenPipeError:
                pass  # elemfit has ended; its own run is checked below


def empty(case):
    """Removes what case left, but not its directory, which is used again."""
    for suffix in (".out", ".err"):
        if os.path.exists(case + suffix):
            os.remove(case + suffix)
    if os.path.isdir(case):
        for n in os.listdir(case):
            p = os.path.join(case, n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)


expect, hung = 0, True
try:
    with os.fdopen(r, "rb", buffering=0) as pipe:
        hung = not follow(pipe)
finally:
    # A hang, or this driver failed: the sweep ends here.
    if proc.poll() is None and hung:
        os.killpg(proc.pid, signal.SIGKILL)
    os.close(ack)
status = proc.wait()
if hung:
    problems.append(f"no run ended within {STEP} seconds after {expect} allocations")
    kind = "bad"
else:
    kind = check(expect, status, d, read(d + ".out"), read(d + ".err"))
if bad > 5:
    problems.append(f"... {bad} runs in all")
if kind != "complete":
    problems.append("no run completed")
for p in problems:
    print("problem: " + p)
print(f"({runs} runs; outcomes: {' '.join(kinds)})")
