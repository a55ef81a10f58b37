#!/usr/bin/env python3
"""Whole-process CPU time of two commands, run alternately and paired.

Runs command A and command B in turn (A B A B ...), each as a whole process
started with posix_spawn, and takes each one's user + system CPU time from
the kernel's accounting of the finished child (wait4). Every A is paired with
the B that follows it; the report gives each command's median (and min, max)
and the median of the pair ratios A/B, so a drift in the machine's speed
during the run touches both sides of a pair alike.

  paired_cpu.py [options] 'COMMAND A' 'COMMAND B'
  paired_cpu.py [options] --elemfit PATH

Each command is one string split as a shell splits words, but run without a
shell. Standard output and standard error go to /dev/null unless --keep is
given; standard input is /dev/null unless --stdin-a/--stdin-b name a file.

--elemfit PATH pairs the whole headless run of the sample table against
`PATH --version`: a scratch directory gets a copy of examples/ELEMENT.DAT and
a file with the two empty answer lines, and elemfit runs there alone, reading
its answers from that file, with DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER
removed from its environment. The first run's output files are checked
against the golden files of the sample before anything is counted.
"""

import argparse
import os
import shlex
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def run_once(argv, cwd, stdin_path, out_path, env):
    """Runs argv once; returns (user + sys seconds, exit status)."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, stdin_path or os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, out_path or os.devnull,
         os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644),
        (os.POSIX_SPAWN_DUP2, 1, 2),
    ]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions)
    finally:
        os.chdir(old)
    _, status, usage = os.wait4(pid, 0)
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def summary(values, unit_scale, unit):
    return "%9.3f %s  (min %.3f, max %.3f)" % (
        statistics.median(values) * unit_scale, unit,
        min(values) * unit_scale, max(values) * unit_scale)


def sample_setup(elemfit, work):
    shutil.copy(os.path.join(SOURCE, "examples", "ELEMENT.DAT"), work)
    answers = os.path.join(work, "answers")
    with open(answers, "w") as f:
        f.write("\n\n")
    # One run, checked against the golden files, before anything counts.
    out = os.path.join(work, "first.out")
    env = headless_env()
    _, code = run_once([elemfit], work, answers, out, env)
    golden = os.path.join(SOURCE, "tests", "golden")
    checks = [("first.out", "sample.console"), ("FIT.DAT", "sample.FIT.DAT"),
              ("PARNEW.DAT", "sample.PARNEW.DAT")]
    for mine, ref in checks:
        with open(os.path.join(work, mine), "rb") as a, \
                open(os.path.join(golden, ref), "rb") as b:
            if a.read() != b.read():
                sys.exit("paired_cpu: %s of the sample differs from %s" %
                         (mine, ref))
    if code != 0:
        sys.exit("paired_cpu: the sample run ended with status %d" % code)
    os.remove(out)
    return answers


def headless_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def main():
    p = argparse.ArgumentParser(
        description="Paired whole-process CPU times of two commands.")
    p.add_argument("commands", nargs="*", metavar="COMMAND")
    p.add_argument("--elemfit", metavar="PATH",
                   help="the sample's headless run against PATH --version")
    p.add_argument("-n", "--runs", type=int, default=200,
                   help="counted pairs (default 200)")
    p.add_argument("--warmup", type=int, default=10,
                   help="pairs run first and not counted (default 10)")
    p.add_argument("--cwd", default=None, help="working directory of both")
    p.add_argument("--stdin-a", default=None)
    p.add_argument("--stdin-b", default=None)
    p.add_argument("--keep", metavar="FILE", default=None,
                   help="append both commands' output to FILE")
    args = p.parse_args()

    env = dict(os.environ)
    scratch = None
    if args.elemfit:
        if args.commands:
            p.error("give either --elemfit or two commands")
        elemfit = os.path.abspath(args.elemfit)
        scratch = tempfile.mkdtemp(prefix="elemfit-bench-")
        args.cwd = scratch
        args.stdin_a = sample_setup(elemfit, scratch)
        env = headless_env()
        cmd_a, cmd_b = [elemfit], [elemfit, "--version"]
    elif len(args.commands) == 2:
        cmd_a, cmd_b = (shlex.split(c) for c in args.commands)
    else:
        p.error("give two commands, or --elemfit PATH")
    cwd = os.path.abspath(args.cwd or os.getcwd())
    stdin_a = args.stdin_a and os.path.abspath(args.stdin_a)
    stdin_b = args.stdin_b and os.path.abspath(args.stdin_b)

    a_times, b_times, ratios, codes = [], [], [], set()
    try:
        for i in range(args.warmup + args.runs):
            ta, ca = run_once(cmd_a, cwd, stdin_a, args.keep, env)
            tb, cb = run_once(cmd_b, cwd, stdin_b, args.keep, env)
            codes.add((ca, cb))
            if i < args.warmup:
                continue
            a_times.append(ta)
            b_times.append(tb)
            if tb > 0:
                ratios.append(ta / tb)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)

    print("A: %s" % shlex.join(cmd_a) +
          ("  < %s" % os.path.basename(stdin_a) if stdin_a else ""))
    print("B: %s" % shlex.join(cmd_b))
    print("%d pairs after %d warm-up pairs; exit statuses (A, B): %s" %
          (args.runs, args.warmup, sorted(codes)))
    print("CPU A (user+sys) median %s" % summary(a_times, 1e3, "ms"))
    print("CPU B (user+sys) median %s" % summary(b_times, 1e3, "ms"))
    if ratios:
        q = statistics.quantiles(ratios, n=4)
        print("ratio A/B, pair by pair: median %.2f  (quartiles %.2f, %.2f;"
              " %d pairs with B at 0 left out)" %
              (statistics.median(ratios), q[0], q[2],
               len(a_times) - len(ratios)))


if __name__ == "__main__":
    main()
