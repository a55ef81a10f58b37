#!/usr/bin/env python3
# The memory sweeps of tests/faults.sh, each run checked here, in one
# process, instead of by a handful of commands per run.
#
#   run   elemfit on the table in DIR, Enter twice from STDIN, with every
#         malloc failing from the N-th on, for N = 0, 1, 2, ... up to the run
#         that fails nothing. Each run ends with status 1 and MO-02 (or IO-09
#         "Cannot allocate memory"), before which the console is exactly what
#         the sound run REF printed, or completes with exactly REF's console.
#         PARNEW.DAT is absent, empty or REF's; FIT.DAT is absent or REF's
#         first whole records; FIT.PNG, FIT.SVG and FIT.JSON are absent or
#         REF's, and no temporary one is left.
#   cut   elemfit --cut ARGS on REF's results copied to DIR, with malloc
#         failing as above. Each run prints exactly WANT.out and WANT.err (a
#         sound run's) with status 0, or nothing on standard output and
#         "elemfit: memory exhausted" last on standard error with status 1;
#         the directory lists the same files, modes, sizes and times, and
#         ELEMENT.DAT, PARNEW.DAT and FIT.JSON keep REF's bytes.
#   limit elemfit on the table in DIR, Enter twice from STDIN, with its
#         address space limited, in steps of 4 KB from just below where its
#         own code first runs (below it the system's loader cannot map the
#         libraries and says so, status 127) until 64 limits in a row
#         complete the run. Each run fails to start that way, or ends as a
#         run of "run" does, except that PARNEW.DAT and FIT.DAT are absent
#         or REF's.
#
# In the first two, one run of elemfit does the whole sweep: the failing
# allocator (failmalloc.c, preloaded with FAIL_SWEEP) forks before each
# malloc a child that fails it and every later one, in a copy of the working
# directory, and reports how the child ended on a pipe. Each child is
# checked here as its line arrives, its files are removed and that is said
# on a second pipe; at the end the sound run itself must complete. A run
# with FAIL_AFTER=N would do exactly what child N does.
#
# Never a signal. Prints "problem: TEXT" for each problem (the first five
# bad runs by name, then their count) and last a line of what was seen.
#
# Usage: memsweep.py run ALLOCATOR ELEMFIT DIR REF STDIN
#        memsweep.py cut ALLOCATOR ELEMFIT DIR REF WANT ARGS...
#        memsweep.py limit - ELEMFIT DIR REF STDIN
# REF.out is the sound run's console; DIR.out and DIR.err take the console
# of the runs in DIR; the children's cases are made in DIR.sweep.
import os, re, resource, select, shutil, signal, subprocess, sys

mode, allocator, elemfit, d, ref = sys.argv[1:6]
rest = sys.argv[6:]
STEP = 65  # seconds without a run ending: elemfit hangs (a child gets SIGALRM at 60)
PICTURES = ("FIT.PNG", "FIT.SVG", "FIT.JSON")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


ref_out = read(ref + ".out")
ref_files = {f: read(os.path.join(ref, f))
             for f in ("PARNEW.DAT", "FIT.DAT", "ELEMENT.DAT") + PICTURES}
problems = []


def how(status):
    return f"signal {-status}" if status < 0 else f"status {status}"


def flat(b, cr=True):
    s = b.decode("latin-1").replace("\n", " ")
    return s.replace("\r", " ") if cr else s


def memory_outcome(status, out):
    """complete (exactly the sound run's console), mo-02 (a memory
    diagnostic after exactly what the sound run prints up to there) or bad."""
    if status == 0:
        return "complete" if out == ref_out else "bad"
    if status == 1 and re.search(rb"(?m)^\*ERR\* (MO-02 |IO-09 .*Cannot allocate memory)", out):
        at = out.find(b"*ERR*")
        if len(ref_out) >= at and out[:at] == ref_out[:at]:
            return "mo-02"
    return "bad"


def pictures_sound(case, names):
    """A picture left is the sound run's, and no temporary picture is left."""
    return (all(read(os.path.join(case, f)) in (None, ref_files[f]) for f in PICTURES) and
            not any(re.match(r"FIT\.(PNG|SVG|JSON)\.", n) for n in names))


def run_kind(status, case, out, err):
    kind = memory_outcome(status, out)
    # A result file is created empty when it is opened, before its record.
    par = read(os.path.join(case, "PARNEW.DAT"))
    if par and par != ref_files["PARNEW.DAT"]:
        kind = "bad"
    fit = read(os.path.join(case, "FIT.DAT"))
    if fit is not None and (len(fit) % 34 or ref_files["FIT.DAT"][:len(fit)] != fit):
        kind = "bad"
    names = sorted(os.listdir(case))
    if not pictures_sound(case, names):
        kind = "bad"
    message = (f"{how(status)}, console: {flat(out[-100:])}{flat(err[:100], cr=False)}"
               f" files: {' '.join(names)} ")
    return kind, message


def listing(path):
    """What ls -l shows of each entry of a directory, and more exactly."""
    entries = []
    for n in sorted(os.listdir(path)):
        p = os.path.join(path, n)
        st = os.lstat(p)
        entries.append((n, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, st.st_size,
                        st.st_mtime_ns, os.readlink(p) if os.path.islink(p) else ""))
    return entries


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


class Tally:
    """The outcomes seen, in order, and the bad runs (the first five named)."""

    def __init__(self, what):
        self.what, self.bad, self.kinds = what, 0, []

    def add(self, kind, name, message):
        if kind == "bad":
            self.bad += 1
            if self.bad <= 5:
                problems.append(f"{name}: {message}")
        if kind not in self.kinds:
            self.kinds.append(kind)

    def end(self):
        if self.bad > 5:
            problems.append(f"... {self.bad} {self.what} in all")

    def outcomes(self):
        return "outcomes: " + " ".join(self.kinds)


def empty(case):
    """Removes what a child left, but not its directory, which is used again."""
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


def forked_sweep(kind_of, args, stdin):
    """The sweep of failing mallocs, forked from one run (see above)."""
    sweep = d + ".sweep"
    tally = Tally("runs")
    shutil.rmtree(sweep, ignore_errors=True)
    os.mkdir(sweep)
    r, w = os.pipe()        # how each child ended
    ack_r, ack = os.pipe()  # its case is checked and removed
    env = dict(os.environ, LD_PRELOAD=allocator, FAIL_SWEEP=sweep, FAIL_SWEEP_FD=str(w),
               FAIL_SWEEP_ACK=str(ack_r))
    env.pop("FAIL_AFTER", None)
    with open(stdin, "rb") as i, open(d + ".out", "wb") as o, open(d + ".err", "wb") as e:
        proc = subprocess.Popen([elemfit] + args, cwd=d, env=env, stdin=i, stdout=o, stderr=e,
                                pass_fds=(w, ack_r), start_new_session=True)
    os.close(w)
    os.close(ack_r)
    runs = 0

    def follow(pipe):
        """Checks each child as its line arrives; False when elemfit hangs."""
        nonlocal runs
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
                if n != runs:
                    problems.append(f"the run failing after {runs} allocations is missing")
                runs = n + 1
                case = os.path.join(sweep, str(n % 2))
                kind, message = kind_of(value if ended == b"exit" else -value, case,
                                        read(case + ".out") or b"", read(case + ".err") or b"")
                tally.add(kind, f"failing after {n} allocations", message)
                empty(case)
                try:
                    os.write(ack, b".")
                except BrokenPipeError:
                    pass  # elemfit has ended; its own run is checked below

    hung = True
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
        problems.append(f"no run ended within {STEP} seconds after {runs} allocations")
        kind = "bad"
    else:
        kind, message = kind_of(status, d, read(d + ".out"), read(d + ".err"))
        tally.add(kind, f"failing after {runs} allocations", message)
    tally.end()
    if kind != "complete":
        problems.append("no run completed")
    return f"({runs + 1} runs; {tally.outcomes()})"


def limited(kb, stdin):
    """Runs elemfit in DIR with at most kb KB of address space (only elemfit:
    the limit is set in the child just before it starts elemfit); its status."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kb * 1024, kb * 1024))
    with open(stdin, "rb") as i, open(d + ".out", "wb") as o, open(d + ".err", "wb") as e:
        try:
            return subprocess.run([elemfit], cwd=d, stdin=i, stdout=o, stderr=e,
                                  preexec_fn=limit, timeout=60).returncode
        except subprocess.TimeoutExpired:
            return 124
        except OSError as ex:  # elemfit could not even be started
            e.write(f"cannot start elemfit: {ex}\n".encode())
            return 126


def remove_results():
    for n in os.listdir(d):
        if n in ("PARNEW.DAT", "FIT.DAT") or re.match(r"FIT\.(PNG|SVG|JSON)", n):
            os.remove(os.path.join(d, n))


def limit_sweep(stdin):
    """The sweep of address-space limits (see above)."""
    # The lowest limit at which the loader reports instead of the kernel
    # killing the process image.
    lo = 0
    for kb in range(1024, 65537, 128):
        remove_results()
        if limited(kb, stdin) == 127 and \
                b"error while loading shared libraries" in read(d + ".err"):
            lo = kb
            break
    if lo == 0:
        problems.append("no limit below 64 MB where the loader reports the failure")
        return ""
    # Coarse steps while only the loader fails, then 4 KB steps from just
    # before the program first runs.
    kb = lo
    while kb <= 65536:
        if limited(kb, stdin) != 127 or read(d + ".out"):
            break
        kb += 64
    lo = kb - 64
    top = lo + 16384
    tally, tried, seen_ok = Tally("limits"), 0, 0
    for kb in range(lo, top + 1, 4):
        remove_results()
        status = limited(kb, stdin)
        tried += 1
        out, err = read(d + ".out"), read(d + ".err")
        kind = memory_outcome(status, out)
        # The system's loader gives up before the program runs.
        if status == 127 and not out:
            kind = "loader"
        names = sorted(os.listdir(d))
        if any(read(os.path.join(d, f)) not in (None, ref_files[f])
               for f in ("PARNEW.DAT", "FIT.DAT")) or not pictures_sound(d, names):
            kind = "bad"
        tally.add(kind, f"limit {kb} KB",
                  f"{how(status)}, console: {flat(out[-120:])}{flat(err[:120], cr=False)}"
                  f" files: {' '.join(names)} ")
        if kind == "complete":
            seen_ok += 1
            # Well past the last failure: done.
            if seen_ok >= 64:
                break
        else:
            seen_ok = 0
    tally.end()
    if seen_ok == 0:
        problems.append(f"no run completed below {top} KB")
    return f"({tried} limits from {lo} KB, 4 KB apart; {tally.outcomes()})"


if mode == "cut":
    want, args = rest[0], rest[1:]
    want_out, want_err = read(want + ".out"), read(want + ".err")
    want_files = listing(d)
    seen = forked_sweep(cut_kind, args, "/dev/null")
elif mode == "run":
    seen = forked_sweep(run_kind, [], rest[0])
else:
    seen = limit_sweep(rest[0])
for p in problems:
    print("problem: " + p)
print(seen)
