#!/usr/bin/env python3
"""The prompt at the chart's wait, on a pseudo-terminal and without one.

elemfit runs on the sample table with standard output in a file. When its
standard input and standard error are both the same pseudo-terminal, one line
on the terminal must say where the chart went and that Enter goes on, and it
must come while elemfit is still waiting. When only one of the two is a
terminal, nothing at all may appear on standard error. Standard output is the
checked-in console of the sample in every case. With Xvfb installed, a run
with a window on a virtual display gets the window's prompt instead. A fit
that did not converge puts its warning before the prompt and exits with 3.

Usage: prompt_test.py ELEMFIT_BINARY SOURCE_DIR
ELEMFIT_WRAPPER, when set, is a command put before the binary (an emulator).
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile

failures = []
LIMIT = 120  # seconds before a run that never asks is given up
WRAPPER = os.environ.get("ELEMFIT_WRAPPER", "").split()


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def read_until(fd, text, proc):
    """Reads the terminal until text shows, the process ends or the limit."""
    got = b""
    waited = 0.0
    while text not in got and waited < LIMIT:
        r, _, _ = select.select([fd], [], [], 0.2)
        waited += 0.2
        if r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        elif proc.poll() is not None:
            break
    return got


def drain(fd):
    got = b""
    while True:
        r, _, _ = select.select([fd], [], [], 0.2)
        if not r:
            return got
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def notes(terminal_bytes):
    """The elemfit lines among the terminal's bytes (echo left aside)."""
    text = terminal_bytes.decode("utf-8", "replace").replace("\r", "")
    return [l for l in text.split("\n") if l.startswith("elemfit: ")]


def finish(proc, name):
    """Waits for elemfit to end; one that does not is killed and reported."""
    try:
        proc.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        check(False, name + ": did not end")


def scratch(src, make_dirs=(), table=None):
    d = tempfile.mkdtemp(prefix="elemfit-prompt-")
    if table is None:
        shutil.copy(os.path.join(src, "examples", "ELEMENT.DAT"), d)
    else:
        with open(os.path.join(d, "ELEMENT.DAT"), "w") as f:
            f.write(table)
    for name in make_dirs:
        os.makedirs(os.path.join(d, name, "keep"))
    return d


def env_without_display(extra=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(extra or {})
    return env


def run_on_terminal(binary, src, name, want_prompt, make_dirs=(), env=None,
                    table=None, status=0):
    """stdin and stderr on one pseudo-terminal; returns nothing. Without a
    table of its own the run is the sample's, whose console it checks."""
    d = scratch(src, make_dirs, table)
    master, slave = pty.openpty()
    out = open(os.path.join(d, "out"), "wb")
    proc = subprocess.Popen(WRAPPER + [binary], cwd=d, stdin=slave, stdout=out,
                            stderr=slave, env=env or env_without_display(),
                            start_new_session=True)
    os.close(slave)
    os.write(master, b"\n")  # answers PRESS ENTER
    seen = read_until(master, b"to go on", proc)
    check(proc.poll() is None, name + ": still waiting after the prompt")
    os.write(master, b"\n")  # answers the chart's wait
    finish(proc, name)
    seen += drain(master)
    os.close(master)
    out.close()
    check(proc.returncode == status, name + ": status %r" % proc.returncode)
    console = open(os.path.join(d, "out"), "rb").read()
    if table is None:
        check(console == golden(src),
              name + ": standard output is the sample's console")
    else:
        check(b"\r\nRMS ERROR=" in console, name + ": a complete run")
    check(notes(seen) == want_prompt,
          name + ": terminal shows %r" % notes(seen))
    shutil.rmtree(d, ignore_errors=True)


def run_half_terminal(binary, src, name, stdin_tty):
    """Only one of stdin and stderr is the terminal: no prompt at all."""
    d = scratch(src)
    master, slave = pty.openpty()
    out = open(os.path.join(d, "out"), "wb")
    err = open(os.path.join(d, "err"), "wb")
    if stdin_tty:
        proc = subprocess.Popen(WRAPPER + [binary], cwd=d, stdin=slave, stdout=out,
                                stderr=err, env=env_without_display(),
                                start_new_session=True)
        os.write(master, b"\n\n")
    else:
        proc = subprocess.Popen(WRAPPER + [binary], cwd=d, stdin=subprocess.PIPE,
                                stdout=out, stderr=slave,
                                env=env_without_display(),
                                start_new_session=True)
        proc.stdin.write(b"\n\n")
        proc.stdin.close()
    os.close(slave)
    finish(proc, name)
    seen = drain(master)
    os.close(master)
    out.close()
    err.close()
    check(proc.returncode == 0, name + ": status %r" % proc.returncode)
    check(open(os.path.join(d, "out"), "rb").read() == golden(src),
          name + ": standard output is the sample's console")
    check(open(os.path.join(d, "err"), "rb").read() == b"",
          name + ": nothing on standard error")
    check(notes(seen) == [], name + ": terminal shows %r" % notes(seen))
    shutil.rmtree(d, ignore_errors=True)


def golden(src):
    return open(os.path.join(src, "tests", "golden", "sample.console"),
                "rb").read()


def with_xvfb(binary, src):
    """The window's prompt, on a virtual display."""
    if not shutil.which("Xvfb"):
        print("Xvfb missing: window prompt not tried")
        return
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    try:
        if number.strip():
            env = env_without_display({"DISPLAY": ":" +
                                       number.strip().decode()})
            # Under AddressSanitizer, the libraries that the window library
            # loads and unloads again leave allocations that cannot be named;
            # leaks are not looked for in this run (as in the window test).
            if "ASAN_OPTIONS" in env:
                env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace(
                    "detect_leaks=1", "detect_leaks=0")
            run_on_terminal(binary, src, "window",
                            ["elemfit: chart shown in a window; press Enter "
                             "here or in the window to go on"], env=env)
        else:
            print("Xvfb did not start: window prompt not tried")
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    binary = os.path.abspath(sys.argv[1])
    src = os.path.abspath(sys.argv[2])
    run_on_terminal(binary, src, "terminal",
                    ["elemfit: chart saved as FIT.PNG and FIT.SVG; press "
                     "Enter to go on"])
    run_on_terminal(binary, src, "nothing saved",
                    ["elemfit: FIT.PNG not saved: cannot replace FIT.PNG: "
                     "Is a directory",
                     "elemfit: FIT.SVG not saved: cannot replace FIT.SVG: "
                     "Is a directory",
                     "elemfit: the chart could not be saved; press Enter to "
                     "go on"],
                    make_dirs=("FIT.PNG", "FIT.SVG"))
    # A fit that did not converge (an element of negative length keeps a
    # negative model frequency): its warning comes after the note on
    # FIT.PNG and before the prompt, and the run ends with status 3.
    run_on_terminal(binary, src, "not converged",
                    ["elemfit: FIT.PNG shows 0 of 2 elements; 1 and 2 lie "
                     "outside its range (FIT.SVG shows them all)",
                     "elemfit: the fit did not reach the best p1 (the model "
                     "frequency of element 2 is zero or below); do not use "
                     "PARNEW.DAT or the lengths from it",
                     "elemfit: chart saved as FIT.PNG and FIT.SVG; press "
                     "Enter to go on"],
                    table=" 1     6.000  1000.000   130.000\n"
                          " 2     6.000  -600.000   300.000\n",
                    status=3)
    run_half_terminal(binary, src, "keyboard on a terminal", True)
    run_half_terminal(binary, src, "standard error on a terminal", False)
    with_xvfb(binary, src)
    for f in failures:
        print("FAIL:", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
