#!/usr/bin/env python3
# Drives elemfit for the fault scenarios that need a process held in place
# or a stream in an odd state (tests/faults.sh).
#
# Runs elemfit in DIR with its keyboard from the file STDIN (or a pipe, see
# MODE), standard output into OUT and standard error into ERR, and prints
# how it ended: "signal NAME", "exit N", "never" (the awaited line never
# came) or "hang" (elemfit did not end within a minute).
#
# MODE is one of
#   signal SIG REGEX [STRACE_ARGS...]  sends SIG once a line of OUT, or with
#       strace arguments a line of strace's log, matches REGEX. An injected
#       delay holds elemfit in place until then; strace is then killed,
#       which lets elemfit go on at once. This process takes elemfit over
#       (as subreaper) to learn how it ended.
#   stdout-full  standard output is a non-blocking pipe, full when elemfit
#       starts and read only once elemfit has met EAGAIN on it.
#   stderr-full  the same for standard error.
#   stdin-empty  standard input is a non-blocking pipe; each line of STDIN
#       is written only once elemfit has met EAGAIN on it once more.
#   stdout-closed-pipe [ARGS...]  standard output is a pipe whose reader
#       is gone; ARGS go to elemfit.
# Usage: faults_drive.py DIR STDIN OUT ERR MODE ...  (elemfit is $ELEMFIT,
# run under $ELEMFIT_WRAPPER when that names an emulator, which strace then
# traces in elemfit's place)
import ctypes, os, re, resource, signal, subprocess, sys, time

binary = os.environ["ELEMFIT"]
elemfit = os.environ.get("ELEMFIT_WRAPPER", "").split() + [binary]
d, stdin, out, err = (os.path.abspath(x) for x in sys.argv[1:5])
mode, rest = sys.argv[5], sys.argv[6:]
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
log = os.path.join(os.path.dirname(out), os.path.basename(d) + ".strace")
o, e = open(out, "wb"), open(err, "wb")

def default_signals():
    # Every signal that elemfit may be sent takes its default action, and
    # one that dumps core (QUIT, XCPU) leaves no core file behind.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE,
              signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
              signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGIO,
              signal.SIGPWR, signal.SIGRTMIN, signal.SIGRTMAX):
        signal.signal(s, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

def start(cmd, **kw):
    kw.setdefault("stdin", open(stdin, "rb"))
    kw.setdefault("stdout", o)
    kw.setdefault("stderr", e)
    return subprocess.Popen(cmd, cwd=d, preexec_fn=default_signals, **kw)

def traced(args):
    open(log, "w").close()
    return ["strace", "-f", "-qq", "-o", log] + args + ["--"] + elemfit

def wait_for(path, regex, count, proc):
    # The count-th line of path that matches; None when proc ends first.
    # The minute is a guard against a hang, not a measurement.
    for _ in range(6000):
        with open(path, "rb") as f:
            lines = [l for l in f.read().decode("latin-1").splitlines()
                     if re.search(regex, l)]
        if len(lines) >= count:
            return lines[count - 1]
        if proc.poll() is not None:
            return None
        time.sleep(0.01)
    return None

def ended(pid):
    for _ in range(6000):
        got, status = os.waitpid(pid, os.WNOHANG)
        if got == pid:
            if os.WIFSIGNALED(status):
                return "signal " + signal.Signals(os.WTERMSIG(status)).name[3:]
            return "exit %d" % os.WEXITSTATUS(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return "hang"

if mode == "signal":
    sig, regex, trace = getattr(signal, "SIG" + rest[0]), rest[1], rest[2:]
    p = start(traced(trace) if trace else elemfit)
    line = wait_for(log if trace else out, regex, 1, p)
    if not line:
        p.kill()
        p.wait()
        print("never")
        sys.exit()
    pid = int(line.split()[0]) if trace else p.pid
    os.kill(pid, sig)
    if trace:
        p.kill()
        p.wait()
    print(ended(pid))
elif mode in ("stdout-full", "stderr-full"):
    r, w = os.pipe()
    os.set_blocking(w, False)
    filler = 0
    for size in (65536, 1):
        try:
            while True:
                filler += os.write(w, b"\0" * size)
        except BlockingIOError:
            pass
    if mode == "stdout-full":
        p = start(traced(["-e", "trace=writev"]), stdout=w)
        met = wait_for(log, r"^\d+ +writev\(1,.*EAGAIN", 1, p)
    else:
        p = start(traced(["-e", "trace=write"]), stderr=w)
        met = wait_for(log, r"^\d+ +write\(2,.*EAGAIN", 1, p)
    os.close(w)
    # A second's pause, as a reader that comes late would make.
    time.sleep(1)
    data = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        data += chunk
    (o if mode == "stdout-full" else e).write(data[filler:])
    print(ended(p.pid) if met else "never")
elif mode == "stdin-empty":
    r, w = os.pipe()
    os.set_blocking(r, False)
    p = start(traced(["-e", "trace=read"]), stdin=r)
    os.close(r)
    met = True
    for n, line in enumerate(open(stdin, "rb").read().splitlines(True), 1):
        met = met and wait_for(log, r"^\d+ +read\(0,.*EAGAIN", n, p)
        try:
            os.write(w, line)
        except OSError:
            pass
    os.close(w)
    print(ended(p.pid) if met else "never")
elif mode == "stdout-closed-pipe":
    r, w = os.pipe()
    os.close(r)
    p = start(elemfit + rest, stdout=w)
    os.close(w)
    print(ended(p.pid))
