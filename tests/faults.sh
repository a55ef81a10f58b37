#!/usr/bin/env bash
# Faults from outside, end to end: full devices, missing write permission, a
# working directory that cannot take a file, a closed, empty or binary
# keyboard, a directory or garbage as ELEMENT.DAT, and too little memory.
#
# Every case runs the built elemfit in a scratch directory and checks the
# console bytes up to the diagnostic's "*ERR* XX-NN " prefix (everything
# before it must be exactly what a sound run prints up to that point), the
# exit status, and that each file holds exactly what it held before the
# fault or what a sound run writes. No case may crash, hang or end by a
# signal.
#
# Usage: faults.sh ELEMFIT_BINARY SOURCE_DIR
# Cases that need an unprivileged user are skipped when no such user can be
# had; the memory cases are skipped for a binary built with AddressSanitizer,
# which reserves more address space than any limit leaves.

set -u
bin=$(realpath "${1:?usage: faults.sh ELEMFIT_BINARY SOURCE_DIR}")
src=$(realpath "${2:?usage: faults.sh ELEMFIT_BINARY SOURCE_DIR}")
unset DISPLAY WAYLAND_DISPLAY   # no chart window
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/elemfit-faults-XXXXXX")
chmod 755 "$work"
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
# A copy that the unprivileged user can reach wherever the build lies.
mkdir "$work/bin"
cp "$bin" "$work/bin/elemfit"
chmod 755 "$work/bin" "$work/bin/elemfit"
bin="$work/bin/elemfit"

passed=0 failed=0 skipped=0
problems=()   # what went wrong in the current case

problem() { problems+=("$*"); }

# Ends a case: PASS, or FAIL with every problem found.
verdict() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    printf '      %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
  problems=()
}

skip() {
  echo "SKIP: $1: $2"
  skipped=$((skipped + 1))
}

# The unprivileged user: nobody when running as root, else the caller, for
# whom permission bits already count.
as_user=()
user_ok=1
user_why=
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_user[@]}" test -x "$bin" 2>/dev/null; then
    user_ok=0
    user_why="user 65534 cannot run $bin (no setpriv, or $work lies in a closed directory)"
  elif ! "${as_user[@]}" test -x "$work" 2>/dev/null; then
    user_ok=0
    user_why="user 65534 cannot enter $work"
  fi
fi

# Runs elemfit in directory $1 with keyboard input from file $2 ("closed":
# none at all), as the unprivileged user when $3 is "user". The console goes
# to $1.out, standard error to $1.err, the exit status to $status.
status=0
launch() {
  local dir=$1 input=$2 cmd=("$bin")
  [ "${3:-}" = user ] && cmd=("${as_user[@]}" "$bin")
  if [ "$input" = closed ]; then
    (cd "$dir" && exec timeout -k 5 60 "${cmd[@]}" <&- >"$dir.out" 2>"$dir.err")
  else
    (cd "$dir" && exec timeout -k 5 60 "${cmd[@]}" <"$input" >"$dir.out" 2>"$dir.err")
  fi
  status=$?
}

# Every console line ends with CR LF.
check_crlf() {
  local out=$1
  [ -s "$out" ] || return 0
  [ "$(tail -c 1 "$out" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    problem "the console does not end with a line end"
  grep -aq $'[^\r]$\|^$' "$out" && problem "a console line without CR LF"
}

# The exit status is $1 and the console is exactly the bytes of file $2
# followed by "*ERR* $3 " and the diagnostic's lines.
expect_diagnostic() {
  local dir=$1 want_status=$2 before=$3 code=$4
  local want="$dir.want"
  { cat "$before"; printf '*ERR* %s ' "$code"; } >"$want"
  [ "$status" -eq "$want_status" ] ||
    problem "exit status $status, expected $want_status"
  if ! head -c "$(stat -c %s "$want")" "$dir.out" | cmp -s - "$want"; then
    problem "console differs from the expected bytes before '*ERR* $code ':"
    problem "$(tail -c 300 "$dir.out" | od -c | tail -n 6 | head -n 5)"
  fi
  check_crlf "$dir.out"
}

# Each argument NAME=WHAT: WHAT is a file whose bytes NAME must hold,
# "absent", "link:TARGET" (still a symbolic link to TARGET) or "dir".
expect_files() {
  local dir=$1 spec name what
  shift
  for spec in "$@"; do
    name=${spec%%=*}
    what=${spec#*=}
    case "$what" in
      absent) [ -e "$dir/$name" ] || [ -L "$dir/$name" ] &&
        problem "$name exists" ;;
      dir) [ -d "$dir/$name" ] || problem "$name is no longer a directory" ;;
      link:*) { [ -L "$dir/$name" ] &&
        [ "$(readlink "$dir/$name")" = "${what#link:}" ]; } ||
        problem "$name is no longer a link to ${what#link:}" ;;
      *) cmp -s "$dir/$name" "$what" ||
        problem "$name does not hold its expected bytes" ;;
    esac
  done
}

# A fresh scenario directory.
new_case() {
  local dir="$work/$1"
  rm -rf "$dir" "$dir.out" "$dir.err" "$dir.want"
  mkdir -p "$dir"
  echo "$dir"
}

# ---------------------------------------------------------------------------
# Reference runs: what a sound run prints and writes.

sample="$work/sample.dat"
cp "$src/examples/ELEMENT.DAT" "$sample"
printf '\n\n' >"$work/enter2"
printf 'old report\r\n' >"$work/old-fit"
printf 'old parameters' >"$work/old-par"

ref=$(new_case reference)
cp "$sample" "$ref/ELEMENT.DAT"
launch "$ref" "$work/enter2"
if [ "$status" -ne 0 ] || ! grep -aq '^RMS ERROR=' "$ref.out"; then
  echo "FAIL: elemfit does not complete a run on the sample table (status $status)"
  cat "$ref.out" "$ref.err" | tail -n 5
  echo "0 passed, 1 failed"
  exit 1
fi
press=$(grep -abo 'PRESS ENTER' "$ref.out" | head -n 1 | cut -d: -f1)
head -c "$press" "$ref.out" >"$work/before-press"            # the fit's lines
head -c "$((press + 13))" "$ref.out" >"$work/through-press"  # and PRESS ENTER
: >"$work/nothing"
ref_png=absent
[ -f "$ref/FIT.PNG" ] && ref_png="$ref/FIT.PNG"

# The first three elements only.
ref3=$(new_case reference3)
head -n 3 "$sample" >"$ref3/ELEMENT.DAT"
launch "$ref3" "$work/enter2"
[ "$status" -eq 0 ] || echo "note: the three-element reference run ended with status $status"

# ---------------------------------------------------------------------------
# Result files that cannot be written. Each row: case, user ("user" for the
# unprivileged one), how FIT.DAT and PARNEW.DAT are laid out, the diagnostic,
# the console before it, and what each file must hold afterwards.

result_file_cases=(
  "fit-on-full-device|me|fit=full par=none|IO-09|through-press|FIT.DAT=link:/dev/full PARNEW.DAT=$ref/PARNEW.DAT FIT.PNG=absent"
  "parameters-on-full-device|me|fit=old par=full|IO-09|before-press|PARNEW.DAT=link:/dev/full FIT.DAT=$work/old-fit"
  "both-read-only|user|fit=readonly par=readonly|IO-30|before-press|PARNEW.DAT=$work/old-par FIT.DAT=$work/old-fit"
  "fit-read-only|user|fit=readonly par=old|IO-30|through-press|PARNEW.DAT=$ref/PARNEW.DAT FIT.DAT=$work/old-fit FIT.PNG=absent"
)
for row in "${result_file_cases[@]}"; do
  IFS='|' read -r name who layout code before files <<<"$row"
  if [ "$who" = user ] && [ "$user_ok" -eq 0 ]; then
    skip "$name" "$user_why"
    continue
  fi
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  for item in $layout; do
    case "$item" in
      fit=*) f=FIT.DAT old="$work/old-fit" how=${item#fit=} ;;
      par=*) f=PARNEW.DAT old="$work/old-par" how=${item#par=} ;;
    esac
    case "$how" in
      full) ln -s /dev/full "$dir/$f" ;;
      old) cp "$old" "$dir/$f"; chmod 666 "$dir/$f" ;;
      readonly) cp "$old" "$dir/$f"; chmod 444 "$dir/$f" ;;
    esac
  done
  # The unprivileged user may create files in the directory but not write
  # the read-only ones, which stay root's.
  [ "$who" = user ] && chmod 777 "$dir"
  launch "$dir" "$work/enter2" "$who"
  expect_diagnostic "$dir" 1 "$work/$before" "$code"
  # shellcheck disable=SC2086
  expect_files "$dir" ELEMENT.DAT="$sample" $files
  verdict "$name"
done

# A working directory where ELEMENT.DAT is missing and cannot be created.
if [ "$user_ok" -eq 0 ]; then
  skip "element-table-cannot-be-created" "$user_why"
else
  dir=$(new_case element-table-cannot-be-created)
  chmod 555 "$dir"
  launch "$dir" "$work/enter2" user
  expect_diagnostic "$dir" 1 "$work/nothing" IO-09
  [ -z "$(ls -A "$dir")" ] || problem "files appeared: $(ls -A "$dir")"
  verdict element-table-cannot-be-created
fi

# ELEMENT.DAT that is a directory.
dir=$(new_case element-table-is-a-directory)
mkdir "$dir/ELEMENT.DAT"
cp "$work/old-fit" "$dir/FIT.DAT"
launch "$dir" "$work/enter2"
expect_diagnostic "$dir" 1 "$work/nothing" IO-09
expect_files "$dir" ELEMENT.DAT=dir FIT.DAT="$work/old-fit" PARNEW.DAT=absent
verdict element-table-is-a-directory

# ---------------------------------------------------------------------------
# The keyboard. Each row: case, input, diagnostic, console before it, and
# whether FIT.DAT (and the chart) were written before the fault.

printf '\x00\xff\xfe\x80binary\n\n' >"$work/kb-binary"
printf '\n\x80\x00\xff\x1b[A\n' >"$work/kb-binary-at-chart"
printf '\x1a\n\n' >"$work/kb-ctrl-z"
{ head -c 1048576 /dev/zero | tr '\0' 7; } >"$work/kb-long-line"
: >"$work/kb-empty"
keyboard_cases=(
  "keyboard-closed|closed|IO-09|old"
  "keyboard-empty|$work/kb-empty|IO-09|old"
  "keyboard-binary|$work/kb-binary|IO-07|old"
  "keyboard-ctrl-z|$work/kb-ctrl-z|IO-09|old"
  "keyboard-binary-at-chart|$work/kb-binary-at-chart|IO-07|new"
  "keyboard-one-long-line|$work/kb-long-line|IO-09|new"
)
for row in "${keyboard_cases[@]}"; do
  IFS='|' read -r name input code fit <<<"$row"
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  launch "$dir" "$input"
  expect_diagnostic "$dir" 1 "$work/through-press" "$code"
  if [ "$fit" = old ]; then
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$ref/PARNEW.DAT" \
      FIT.DAT="$work/old-fit" FIT.PNG=absent
  else
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$ref/PARNEW.DAT" \
      FIT.DAT="$ref/FIT.DAT" FIT.PNG="$ref_png"
  fi
  verdict "$name"
done

# ---------------------------------------------------------------------------
# Damaged element tables. Columns after 32 are never read, and a NUL in a
# number makes the record unreadable, which ends the table there: those
# runs must match the reference runs byte for byte.

# Bytes from a fixed seed, so a failure can be repeated.
random_bytes() {
  perl -e 'srand($ARGV[1]); my $left = $ARGV[0];
    while ($left > 0) { my $n = $left < 65536 ? $left : 65536;
      print pack("C*", map { int(rand(256)) } 1 .. $n); $left -= $n; }' "$1" "$2"
}

{
  head -n 1 "$sample" | tr -d '\n'
  head -c 1048576 /dev/zero | tr '\0' x
  printf '\r\n'
  tail -n +2 "$sample"
} >"$work/long-tail.dat"
{
  head -n 1 "$sample" | tr -d '\n'
  printf '\0\0\0\n'
  tail -n +2 "$sample"
} >"$work/nul-after-32.dat"
{
  head -n 3 "$sample"
  sed -n 4p "$sample" | sed 's/\./\x00/2'
  tail -n +5 "$sample"
} >"$work/nul-in-number.dat"
same_as_cases=(
  "element-line-of-1MB-beyond-column-32|long-tail.dat|$ref"
  "element-nul-beyond-column-32|nul-after-32.dat|$ref"
  "element-nul-in-a-number|nul-in-number.dat|$ref3"
)
for row in "${same_as_cases[@]}"; do
  IFS='|' read -r name table want <<<"$row"
  dir=$(new_case "$name")
  cp "$work/$table" "$dir/ELEMENT.DAT"
  launch "$dir" "$work/enter2"
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$want.out" || problem "console differs from the reference run"
  expect_files "$dir" ELEMENT.DAT="$work/$table" PARNEW.DAT="$want/PARNEW.DAT" \
    FIT.DAT="$want/FIT.DAT"
  verdict "$name"
done

# Garbage: the table ends silently (then the run goes on, and an empty table
# ends at the RMS step with KO-01) or is refused with one of the loader's
# messages and status 2 before any file is written.
random_bytes 10485760 1 >"$work/random-10MB.dat"
{ random_bytes 1048576 2 | tr -d '\n\032'; } >"$work/random-line.dat"
{ head -c 1048576 /dev/zero | tr '\0' 1; printf '\n'; } >"$work/digits-line.dat"
{ printf ' 1\0\0\0\0\0\0\0\0\0\0'; random_bytes 4096 3; } >"$work/nul-table.dat"
garbage_cases=(
  "element-10MB-of-random-bytes|random-10MB.dat"
  "element-one-random-line-of-1MB|random-line.dat"
  "element-one-line-of-1MB-of-digits|digits-line.dat"
  "element-nul-bytes|nul-table.dat"
)
refusals=$'^(Too many elements in ELEMENT.DAT!|TOO MANY ELEMENT DIAMETERS|Elements not in correct order in ELEMENT.DAT!|Element diameter out of range in ELEMENT.DAT!)\r$'
for row in "${garbage_cases[@]}"; do
  IFS='|' read -r name table <<<"$row"
  dir=$(new_case "$name")
  cp "$work/$table" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  launch "$dir" "$work/enter2"
  case "$status" in
    0) grep -aq '^RMS ERROR=' "$dir.out" || problem "status 0 without the RMS line" ;;
    1) grep -aq '^\*ERR\* [A-Z][A-Z]-[0-9][0-9] ' "$dir.out" ||
      problem "status 1 without a diagnostic" ;;
    2) [ "$(wc -l <"$dir.out")" -eq 1 ] && grep -Eaq "$refusals" "$dir.out" ||
      problem "status 2 without exactly one refusal line"
      expect_files "$dir" PARNEW.DAT=absent FIT.DAT="$work/old-fit" ;;
    124 | 137) problem "no end within 60 s" ;;
    *) problem "exit status $status" ;;
  esac
  check_crlf "$dir.out"
  expect_files "$dir" ELEMENT.DAT="$work/$table"
  if [ -e "$dir/PARNEW.DAT" ] && [ "$(stat -c %s "$dir/PARNEW.DAT")" -ne 168 ]; then
    problem "PARNEW.DAT is not 168 bytes"
  fi
  echo "      (status $status: $(grep -a -m 1 -E '^\*ERR\*|^RMS|^[A-Z]' "$dir.out" | tr -d '\r'))"
  verdict "$name"
done

# ---------------------------------------------------------------------------
# Too little memory. The limit on address space is raised in steps of 4 KB
# from just below where the program's own code first runs (below it the
# system's loader cannot map the libraries and says so, status 127) up to
# well past where runs complete. At every step
# elemfit fails to start cleanly, ends with MO-02 (or IO-09 "Cannot allocate
# memory" when an open fails for want of memory) before which it printed
# what a sound run prints, or completes the run. Never a signal.

# Runs elemfit in $1 with at most $2 KB of address space; only elemfit is
# limited, not timeout. (Below a few MB the kernel cannot even set up the
# process and kills it; the shell's notice of that is not wanted here.)
limited() {
  { (cd "$1" && exec timeout -k 5 60 bash -c 'ulimit -v "$1" && exec "$2"' \
    limited "$2" "$bin" <"$work/enter2" >"$1.out" 2>"$1.err"); } 2>/dev/null
  status=$?
}

# Prints how a run short of memory in $2 ended ($1 its status): complete
# (exactly the sound run's output), mo-02 (a memory diagnostic after exactly
# what the sound run prints up to there) or bad.
memory_outcome() {
  local at
  case "$1" in
    0) cmp -s "$2.out" "$ref.out" && { echo complete; return; } ;;
    1)
      if grep -aEq '^\*ERR\* (MO-02 |IO-09 .*Cannot allocate memory)' "$2.out"; then
        at=$(grep -abo '\*ERR\*' "$2.out" | head -n 1 | cut -d: -f1)
        cmp -s <(head -c "$at" "$2.out") <(head -c "$at" "$ref.out") &&
          { echo mo-02; return; }
      fi
      ;;
  esac
  echo bad
}

memory_case() {
  local dir lo kb top_kb seen_ok=0 tried=0 bad=0 kinds="" kind
  dir=$(new_case memory-limit)
  cp "$sample" "$dir/ELEMENT.DAT"
  # The lowest limit at which the loader reports instead of the kernel
  # killing the process image.
  lo=0
  for ((kb = 1024; kb <= 65536; kb += 128)); do
    rm -f "$dir"/PARNEW.DAT "$dir"/FIT.DAT "$dir"/FIT.PNG*
    limited "$dir" "$kb"
    if [ "$status" -eq 127 ] && grep -q 'error while loading shared libraries' "$dir.err"; then
      lo=$kb
      break
    fi
  done
  if [ "$lo" -eq 0 ]; then
    problem "no limit below 64 MB where the loader reports the failure"
    verdict memory-limit
    return
  fi
  # Coarse steps while only the loader fails, then 4 KB steps from just
  # before the program first runs.
  kb=$lo
  while [ "$kb" -le 65536 ]; do
    limited "$dir" "$kb"
    [ "$status" -eq 127 ] && [ ! -s "$dir.out" ] || break
    kb=$((kb + 64))
  done
  lo=$((kb - 64))
  top_kb=$((lo + 16384))
  for ((kb = lo; kb <= top_kb; kb += 4)); do
    rm -f "$dir"/PARNEW.DAT "$dir"/FIT.DAT "$dir"/FIT.PNG*
    limited "$dir" "$kb"
    tried=$((tried + 1))
    kind=$(memory_outcome "$status" "$dir")
    # The system's loader gives up before the program runs.
    [ "$status" -eq 127 ] && [ ! -s "$dir.out" ] && kind=loader
    for f in PARNEW.DAT FIT.DAT; do
      [ ! -e "$dir/$f" ] || cmp -s "$dir/$f" "$ref/$f" || kind=bad
    done
    if [ "$kind" = bad ]; then
      bad=$((bad + 1))
      [ "$bad" -le 5 ] && problem "limit ${kb} KB: status $status, console: $(tail -c 120 "$dir.out" | tr '\r\n' '  ')$(head -c 120 "$dir.err" | tr '\n' ' ')"
    fi
    case " $kinds " in *" $kind "*) ;; *) kinds="$kinds $kind" ;; esac
    if [ "$kind" = complete ]; then
      seen_ok=$((seen_ok + 1))
      # Well past the last failure: done.
      [ "$seen_ok" -ge 64 ] && break
    else
      seen_ok=0
    fi
  done
  [ "$bad" -le 5 ] || problem "... $bad limits in all"
  [ "$seen_ok" -gt 0 ] || problem "no run completed below $top_kb KB"
  echo "      ($tried limits from $lo KB, 4 KB apart; outcomes:$kinds)"
  verdict memory-limit
}

if grep -aq __asan_init "$bin"; then
  skip memory-limit "the binary is built with AddressSanitizer"
else
  memory_case
fi

# Memory that runs out in the middle of the run and stays out: every malloc
# after the first N fails (a small preloaded allocator), for each N from 0
# until the run no longer meets a failure. Only malloc fails, which every
# allocation of elemfit's own code and of the PNG library goes through; the
# window library is kept from loading (the run then goes on without a
# window, as on a system without it): it is not elemfit's code, and it does
# not survive a failing malloc itself. Each run ends with MO-02
# (everything before it as a sound run prints it) or completes; the files
# hold what a sound run writes (a result file may have been created empty
# and FIT.DAT may hold only its first records), and no temporary file is
# left behind.

exhausted_case() {
  local dir n bad=0 kinds="" kind f cc
  cc=$(command -v cc || command -v gcc || command -v clang) || {
    skip memory-exhausted-midway "no C compiler for the test allocator"
    return
  }
  cat >"$work/failmalloc.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
extern void *__libc_malloc(size_t);
static long calls, limit = -1;
void *malloc(size_t n) {
  if (limit < 0) {
    const char *e = getenv("FAIL_AFTER");
    limit = e ? atol(e) : 1L << 60;
  }
  return ++calls > limit ? NULL : __libc_malloc(n);
}
/* No window library: the run goes on without a window, as designed. */
void *dlopen(const char *name, int flags) {
  static void *(*real)(const char *, int);
  if (name && strstr(name, "SDL")) return NULL;
  if (!real) real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
  return real(name, flags);
}
C
  if ! "$cc" -shared -fPIC -O1 -o "$work/failmalloc.so" "$work/failmalloc.c" -ldl 2>"$work/failmalloc.err"; then
    skip memory-exhausted-midway "the test allocator does not build: $(head -n 1 "$work/failmalloc.err")"
    return
  fi
  dir=$(new_case memory-exhausted-midway)
  cp "$sample" "$dir/ELEMENT.DAT"
  for ((n = 0; n <= 50000; n++)); do
    rm -f "$dir"/PARNEW.DAT "$dir"/FIT.DAT "$dir"/FIT.PNG*
    { (cd "$dir" && FAIL_AFTER=$n LD_PRELOAD="$work/failmalloc.so" \
      exec timeout -k 5 60 "$bin" <"$work/enter2" >"$dir.out" 2>"$dir.err"); } 2>/dev/null
    status=$?
    kind=$(memory_outcome "$status" "$dir")
    # A result file is created empty when it is opened, before its record.
    [ ! -s "$dir/PARNEW.DAT" ] || cmp -s "$dir/PARNEW.DAT" "$ref/PARNEW.DAT" || kind=bad
    if [ -e "$dir/FIT.DAT" ]; then
      f=$(stat -c %s "$dir/FIT.DAT")
      { [ $((f % 34)) -eq 0 ] && cmp -s "$dir/FIT.DAT" <(head -c "$f" "$ref/FIT.DAT"); } || kind=bad
    fi
    [ ! -e "$dir/FIT.PNG" ] || cmp -s "$dir/FIT.PNG" "$ref_png" || kind=bad
    for f in "$dir"/FIT.PNG.*; do
      [ -e "$f" ] && { kind=bad; rm -f "$f"; }
    done
    if [ "$kind" = bad ]; then
      bad=$((bad + 1))
      [ "$bad" -le 5 ] && problem "failing after $n allocations: status $status, console: $(tail -c 100 "$dir.out" | tr '\r\n' '  ')$(head -c 100 "$dir.err" | tr '\n' ' ') files: $(ls "$dir" | tr '\n' ' ')"
    fi
    case " $kinds " in *" $kind "*) ;; *) kinds="$kinds $kind" ;; esac
    [ "$kind" = complete ] && break
  done
  [ "$bad" -le 5 ] || problem "... $bad runs in all"
  [ "$kind" = complete ] || problem "no run completed"
  echo "      ($((n + 1)) runs; outcomes:$kinds)"
  verdict memory-exhausted-midway
}

if grep -aq __asan_init "$bin"; then
  skip memory-exhausted-midway "the binary is built with AddressSanitizer"
else
  exhausted_case
fi

# ---------------------------------------------------------------------------
# The console itself on a full device: the run ends with status 1, no
# signal, and writes no file after the failed line.
dir=$(new_case console-on-full-device)
cp "$sample" "$dir/ELEMENT.DAT"
(cd "$dir" && exec timeout -k 5 60 "$bin" <"$work/enter2" >/dev/full 2>"$dir.err")
status=$?
[ "$status" -eq 1 ] || problem "exit status $status, expected 1"
expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent
verdict console-on-full-device

# ---------------------------------------------------------------------------
# Limits, signals and odd streams. Each case below is one function.

printf 'old picture' >"$work/old-png"

# Runs elemfit in $1 with keyboard input from file $2 and standard output
# and standard error on pipes (so a limit on elemfit does not meet them),
# collected in $1.out and $1.err; further arguments go before elemfit (a
# wrapper such as prlimit). The exit status goes to $status.
launch_piped() {
  local dir=$1 input=$2
  shift 2
  { { (cd "$dir" && exec timeout -k 5 60 "$@" "$bin" <"$input" 2>&1 >&3 3>&-)
      echo $? >"$dir.status"; } | cat >"$dir.err"; } 3>&1 | cat >"$dir.out"
  status=$(cat "$dir.status")
}

# No temporary picture is left in directory $1.
expect_no_temp() {
  local f
  for f in "$1"/*.PNG.* "$1"/*.png.* "$1"/*.SVG.* "$1"/*.svg.*; do
    [ -e "$f" ] && problem "temporary file left: ${f##*/}"
  done
}

# Standard error of case $1 is exactly one line, matching the pattern $2.
expect_one_err_line() {
  { [ "$(wc -l <"$1.err")" -eq 1 ] && grep -Eq "$2" "$1.err"; } ||
    problem "standard error is not one line matching '$2': $(head -c 300 "$1.err")"
}

# Standard error of case $1 is exactly as many lines as patterns follow, the
# n-th line matching the n-th pattern.
expect_err_lines() {
  local dir=$1 n=0 line
  shift
  local pats=("$@")
  while IFS= read -r line; do
    if [ "$n" -ge ${#pats[@]} ] || ! grep -Eq "${pats[$n]}" <<<"$line"; then
      problem "standard error line $((n + 1)) is unexpected: $(head -c 300 "$dir.err")"
      return
    fi
    n=$((n + 1))
  done <"$dir.err"
  [ "$n" -eq ${#pats[@]} ] ||
    problem "standard error has $n lines, expected ${#pats[@]}: $(head -c 300 "$dir.err")"
}

# A limit on the size of files (RLIMIT_FSIZE) that each file in turn meets:
# PARNEW.DAT (at its start and within its record), FIT.DAT at its sixth
# record, FIT.PNG, none. A write that meets it fails like one on a full
# disk (IO-09, status 1), the file keeps only whole records, and FIT.PNG,
# when it is the one, keeps its old bytes with one line on standard error
# while the run goes on. Never SIGXFSZ, never a temporary file left.
case_file_size_limit() {
  local rec=34 row name limit code before par fit png dir
  local cases=(
    "0|IO-09|before-press|nothing|old-fit|old-png"
    "100|IO-09|before-press|nothing|old-fit|old-png"
    "200|IO-09|through-press|ref|fit-prefix|old-png"
    "500|none|ref|ref|ref|old-png"
    "1048576|none|ref|ref|ref|ref"
  )
  head -c $((200 / rec * rec)) "$ref/FIT.DAT" >"$work/fit-prefix"
  for row in "${cases[@]}"; do
    IFS='|' read -r limit code before par fit png <<<"$row"
    name=file-size-limit-$limit
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    cp "$work/old-par" "$dir/PARNEW.DAT"
    cp "$work/old-fit" "$dir/FIT.DAT"
    cp "$work/old-png" "$dir/FIT.PNG"
    launch_piped "$dir" "$work/enter2" prlimit --fsize="$limit" --
    if [ "$par" = ref ]; then par="$ref/PARNEW.DAT"; else par="$work/$par"; fi
    if [ "$fit" = ref ]; then fit="$ref/FIT.DAT"; else fit="$work/$fit"; fi
    if [ "$png" = ref ]; then png="$ref_png"; else png="$work/$png"; fi
    if [ "$code" = none ]; then
      [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
      cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
      if [ "$png" = "$work/old-png" ]; then
        # FIT.SVG, larger than FIT.PNG, meets the limit as well.
        expect_err_lines "$dir" '^elemfit: FIT\.PNG not saved: .*File too large$' \
          '^elemfit: FIT\.SVG not saved: .*File too large$'
      elif [ -s "$dir.err" ]; then
        problem "standard error: $(head -c 200 "$dir.err")"
      fi
    else
      expect_diagnostic "$dir" 1 "$work/$before" "$code"
      grep -aq "^\*ERR\* $code .*File too large" "$dir.out" ||
        problem "the diagnostic does not name the limit"
    fi
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$par" FIT.DAT="$fit" FIT.PNG="$png"
    expect_no_temp "$dir"
    verdict "$name"
  done

  # The console itself on a file that meets the limit: status 1 and the
  # reason on standard error; no result file is written after it.
  name=file-size-limit-console
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  (cd "$dir" && exec timeout -k 5 60 prlimit --fsize=400 -- "$bin" \
    <"$work/enter2" >"$dir.out" 2>"$dir.err")
  status=$?
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  expect_one_err_line "$dir" '^elemfit: standard output: File too large$'
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent
  verdict "$name"
}

# Writes, once, the script that drives elemfit for the cases below and
# prints its path.
driver() {
  [ -f "$work/drive.py" ] || cat >"$work/drive.py" <<'EOF'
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
#   stdin-empty  standard input is a non-blocking pipe; each line of STDIN
#       is written only once elemfit has met EAGAIN on it once more.
#   stdout-closed-pipe [ARGS...]  standard output is a pipe whose reader
#       is gone; ARGS go to elemfit.
# Usage: drive.py DIR STDIN OUT ERR MODE ...  (elemfit is $ELEMFIT)
import ctypes, os, re, signal, subprocess, sys, time

binary = os.environ["ELEMFIT"]
d, stdin, out, err = (os.path.abspath(x) for x in sys.argv[1:5])
mode, rest = sys.argv[5], sys.argv[6:]
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
log = os.path.join(os.path.dirname(out), os.path.basename(d) + ".strace")
o, e = open(out, "wb"), open(err, "wb")

def default_signals():
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(s, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])

def start(cmd, **kw):
    kw.setdefault("stdin", open(stdin, "rb"))
    kw.setdefault("stdout", o)
    return subprocess.Popen(cmd, cwd=d, stderr=e, preexec_fn=default_signals,
                            **kw)

def traced(args):
    open(log, "w").close()
    return ["strace", "-f", "-qq", "-o", log] + args + ["--", binary]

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
    p = start(traced(trace) if trace else [binary])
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
elif mode == "stdout-full":
    r, w = os.pipe()
    os.set_blocking(w, False)
    filler = 0
    for size in (65536, 1):
        try:
            while True:
                filler += os.write(w, b"\0" * size)
        except BlockingIOError:
            pass
    p = start(traced(["-e", "trace=writev"]), stdout=w)
    os.close(w)
    met = wait_for(log, r"^\d+ +writev\(1,.*EAGAIN", 1, p)
    data = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        data += chunk
    o.write(data[filler:])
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
    p = start([binary] + rest, stdout=w)
    os.close(w)
    print(ended(p.pid))
EOF
  echo "$work/drive.py"
}

# Runs the driver on case directory $1 with keyboard file $2; the rest are
# the driver's mode and its arguments. How elemfit ended goes to $outcome.
drive() {
  local dir=$1 input=$2 script
  shift 2
  script=$(driver)
  outcome=$(ELEMFIT="$bin" ASAN_OPTIONS=$untraced_leaks \
    timeout -k 5 180 python3 "$script" \
    "$dir" "$input" "$dir.out" "$dir.err" "$@")
}

# A sanitized elemfit cannot look for leaks under strace (the leak checker
# itself needs ptrace); elsewhere its options stay as they are.
untraced_leaks=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# Whether the tools of the driven cases are there; skips case $1 if not.
can_drive() {
  command -v python3 >/dev/null || { skip "$1" "python3 is not installed"; return 1; }
  [ "${2:-}" = strace ] || return 0
  command -v strace >/dev/null || { skip "$1" "strace is not installed"; return 1; }
  strace -qq -o /dev/null true 2>/dev/null || { skip "$1" "strace cannot trace here"; return 1; }
}

# Console streams inherited in non-blocking mode: a full standard output and
# an empty keyboard mean "wait", not failure. elemfit is made to meet EAGAIN
# on the stream before the other side moves; the run is then the sound one.
case_non_blocking_console() {
  local row name mode dir
  for row in "non-blocking-full-stdout|stdout-full" "non-blocking-empty-stdin|stdin-empty"; do
    IFS='|' read -r name mode <<<"$row"
    can_drive "$name" strace || continue
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    drive "$dir" "$work/enter2" "$mode"
    [ "$outcome" = "exit 0" ] || problem "elemfit ended: $outcome, expected exit 0"
    cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
    [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")"
    expect_files "$dir" PARNEW.DAT="$ref/PARNEW.DAT" FIT.DAT="$ref/FIT.DAT" FIT.PNG="$ref_png"
    verdict "$name"
  done
}

# One keyboard line of 64 MB at the chart's wait, with and without the
# chart's window (on a virtual display): the line is taken in constant
# memory. The address space is limited to what a sound run takes at that
# wait plus 16 MB, far less than the line; a reader that kept the line whole
# would run out. The line starts with a digit, so the run completes.
case_long_line_at_chart_wait() {
  local row name dir pid peak i xvfb_pid='' display=''
  { printf '\n'; head -c 67108864 /dev/zero | tr '\0' 7; printf '\n'; } >"$work/kb-64MB-at-chart"
  for row in no-window window; do
    name=long-line-at-chart-wait-$row
    if grep -aq __asan_init "$bin"; then
      skip "$name" "the binary is built with AddressSanitizer"
      continue
    fi
    if [ "$row" = window ]; then
      if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
        skip "$name" "Xvfb or xwininfo is not installed"
        continue
      fi
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$work/display" 2>"$work/xvfb.log" &
      xvfb_pid=$!
      for ((i = 0; i < 200; i++)); do
        [ -s "$work/display" ] && break
        sleep 0.1
      done
      if [ ! -s "$work/display" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        skip "$name" "Xvfb did not start: $(head -c 200 "$work/xvfb.log")"
        continue
      fi
      display=":$(head -n 1 "$work/display")"
    fi
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    # What a sound run takes at the chart's wait (with the window shown).
    rm -f "$dir.in"
    mkfifo "$dir.in"
    exec 7<>"$dir.in"
    (cd "$dir" && DISPLAY=$display SDL_VIDEO_X11_XRANDR=0 exec "$bin" <"$dir.in" >"$dir.out" 2>"$dir.err") &
    pid=$!
    printf '\n' >&7
    for ((i = 0; i < 600; i++)); do
      if [ -s "$dir/FIT.PNG" ] && { [ "$row" = no-window ] ||
          DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"elemfit"'; }; then
        break
      fi
      sleep 0.1
    done
    peak=$(awk '/^VmPeak:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [ "$row" = window ] && [ "$i" -ge 600 ] && problem "the chart's window never showed"
    printf '\n' >&7
    exec 7>&-
    wait "$pid"
    rm -f "$dir/FIT.PNG" "$dir.in"
    if [ -z "$peak" ]; then
      problem "no memory figure of the sound run"
    else
      (cd "$dir" && DISPLAY=$display SDL_VIDEO_X11_XRANDR=0 exec timeout -k 5 120 \
        bash -c 'ulimit -v "$1" && exec "$2"' limited $((peak + 16384)) "$bin" \
        <"$work/kb-64MB-at-chart" >"$dir.out" 2>"$dir.err")
      status=$?
      [ "$status" -eq 0 ] || problem "exit status $status, expected 0 (limit $((peak + 16384)) KB)"
      cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run: $(tail -c 200 "$dir.out")"
      expect_files "$dir" PARNEW.DAT="$ref/PARNEW.DAT" FIT.DAT="$ref/FIT.DAT" FIT.PNG="$ref_png"
    fi
    if [ -n "$xvfb_pid" ]; then
      kill "$xvfb_pid" 2>/dev/null
      wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=''
    fi
    verdict "$name"
  done
  rm -f "$work/kb-64MB-at-chart"
}

# Closed console descriptors. They are kept taken, so no file lands on
# them, but a closed standard output is still closed: the first console
# record is a failed write (status 1, the reason on standard error when
# that is open). A closed standard error alone changes nothing.
case_closed_console() {
  local row name how want dir
  local cases=(
    "stdout-closed|out|1"
    "stdout-and-stderr-closed|out-err|1"
    "all-console-closed|all|1"
    "stderr-closed|err|0"
  )
  for row in "${cases[@]}"; do
    IFS='|' read -r name how want <<<"$row"
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    cp "$work/old-fit" "$dir/FIT.DAT"
    : >"$dir.err"
    case "$how" in
      out) (cd "$dir" && exec timeout -k 5 60 "$bin" <"$work/enter2" 2>"$dir.err" >&-) ;;
      out-err) (cd "$dir" && exec timeout -k 5 60 "$bin" <"$work/enter2" >&- 2>&-) ;;
      all) (cd "$dir" && exec timeout -k 5 60 "$bin" <&- >&- 2>&-) ;;
      err) (cd "$dir" && exec timeout -k 5 60 "$bin" <"$work/enter2" >"$dir.out" 2>&-) ;;
    esac
    status=$?
    [ "$status" -eq "$want" ] || problem "exit status $status, expected $want"
    if [ "$want" -eq 0 ]; then
      cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
      expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$ref/PARNEW.DAT" \
        FIT.DAT="$ref/FIT.DAT" FIT.PNG="$ref_png"
    else
      [ "$how" = out ] &&
        expect_one_err_line "$dir" '^elemfit: standard output: Bad file descriptor$'
      expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent \
        FIT.DAT="$work/old-fit" FIT.PNG=absent
    fi
    verdict "$name"
  done
}

# /dev/null cannot be opened (strace makes the open fail) while a console
# descriptor is closed: elemfit stops at once with status 1 and a message
# on standard error, before it opens any file (ELEMENT.DAT is not even
# created). With every descriptor open /dev/null is not needed at all.
case_no_dev_null() {
  local row name how want dir
  local cases=(
    "no-dev-null-stdin-closed|in|1"
    "no-dev-null-stdout-closed|out|1"
    "no-dev-null-stderr-closed|err|1"
    "no-dev-null-all-open|none|0"
  )
  for row in "${cases[@]}"; do
    IFS='|' read -r name how want <<<"$row"
    can_drive "$name" strace || continue
    dir=$(new_case "$name")
    [ "$how" = none ] && cp "$sample" "$dir/ELEMENT.DAT"
    local st=(env ASAN_OPTIONS="$untraced_leaks"
      timeout -k 5 60 strace -qq -o "$dir.strace" -P /dev/null
      -e trace=openat -e inject=openat:error=ENOENT -- "$bin")
    : >"$dir.out"
    : >"$dir.err"
    case "$how" in
      in) (cd "$dir" && exec "${st[@]}" <&- >"$dir.out" 2>"$dir.err") ;;
      out) (cd "$dir" && exec "${st[@]}" <"$work/enter2" >&- 2>"$dir.err") ;;
      err) (cd "$dir" && exec "${st[@]}" <"$work/enter2" >"$dir.out" 2>&-) ;;
      none) (cd "$dir" && exec "${st[@]}" <"$work/enter2" >"$dir.out" 2>"$dir.err") ;;
    esac
    status=$?
    [ "$status" -eq "$want" ] || problem "exit status $status, expected $want"
    if [ "$want" -eq 0 ]; then
      cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
      expect_files "$dir" PARNEW.DAT="$ref/PARNEW.DAT" FIT.DAT="$ref/FIT.DAT"
    else
      [ -z "$(ls -A "$dir")" ] || problem "files appeared: $(ls -A "$dir")"
      [ -s "$dir.out" ] && problem "standard output: $(head -c 200 "$dir.out")"
      [ "$how" = err ] ||
        expect_one_err_line "$dir" "^elemfit: descriptor [0-9] is closed and cannot be filled: /dev/null: No such file or directory$"
      grep -q 'INJECTED' "$dir.strace" || problem "the open of /dev/null was not made to fail"
    fi
    verdict "$name"
  done
}

# A signal that ends the run (SIGINT, SIGTERM, SIGHUP) arriving while a
# record is written and the file cut behind it, or while FIT.PNG is saved,
# takes effect just after: elemfit ends by that signal with every file whole
# and no temporary file left. strace holds elemfit inside the window (a
# delay after the record's write, or after the picture's temporary file is
# made) until the signal has been sent. Each old file is longer than what
# the run writes, and the window is at a file's first record, so a missing
# cut would show.
case_signal_during_write() {
  local row name sig call when want_par want_fit want_png dir
  local delay="delay_exit=60000000"
  head -c 400 /dev/zero | tr '\0' o >"$work/old-long"
  head -c 34 "$ref/FIT.DAT" >"$work/fit-one-record"
  local cases=(
    "signal-in-parameter-record|TERM|pwrite64|1|ref|old-long|old-long"
    "signal-in-report-record|INT|pwrite64|2|ref|fit-one-record|old-long"
    "signal-in-picture-save|HUP|fchmod|1|ref|ref|ref"
  )
  for row in "${cases[@]}"; do
    IFS='|' read -r name sig call when want_par want_fit want_png <<<"$row"
    can_drive "$name" strace || continue
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    for f in PARNEW.DAT FIT.DAT FIT.PNG; do cp "$work/old-long" "$dir/$f"; done
    drive "$dir" "$work/enter2" signal "$sig" "^[0-9]+ +$call\(.*\(DELAYED\)" \
      -e trace="$call" -e inject="$call:$delay:when=$when"
    [ "$outcome" = "signal $sig" ] || problem "elemfit ended: $outcome, expected signal $sig"
    if [ "$want_par" = ref ]; then want_par="$ref/PARNEW.DAT"; else want_par="$work/$want_par"; fi
    if [ "$want_fit" = ref ]; then want_fit="$ref/FIT.DAT"; else want_fit="$work/$want_fit"; fi
    if [ "$want_png" = ref ]; then want_png="$ref_png"; else want_png="$work/$want_png"; fi
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$want_par" \
      FIT.DAT="$want_fit" FIT.PNG="$want_png"
    expect_no_temp "$dir"
    verdict "$name"
  done
}

# A signal while elemfit waits for the keyboard ends the run at once, as
# always: nothing holds it back there.
case_signal_during_wait() {
  local sig name dir
  for sig in INT TERM HUP; do
    name=signal-during-wait-$sig
    can_drive "$name" || continue
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    cp "$work/old-fit" "$dir/FIT.DAT"
    rm -f "$dir.in"
    mkfifo "$dir.in"
    exec 7<>"$dir.in"   # a keyboard that stays open and silent
    drive "$dir" "$dir.in" signal "$sig" '^PRESS ENTER'
    exec 7>&-
    rm -f "$dir.in"
    [ "$outcome" = "signal $sig" ] || problem "elemfit ended: $outcome, expected signal $sig"
    cmp -s "$dir.out" "$work/through-press" || problem "console differs from a sound run's up to PRESS ENTER"
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$ref/PARNEW.DAT" \
      FIT.DAT="$work/old-fit" FIT.PNG=absent
    verdict "$name"
  done
}

# FIT.PNG is treated like the other result files: one that may not be
# written is left alone (one line on standard error, the run goes on), and a
# symbolic link is followed, its target replaced (the temporary file made
# beside the target) and the link kept.
case_picture_read_only_or_linked() {
  local row name who layout err files dir
  local cases=(
    "picture-read-only|user|readonly|Permission denied|FIT.PNG=$work/old-png"
    "picture-link|me|link|-|FIT.PNG=link:pics/chart.png pics/chart.png=$ref_png"
    "picture-dangling-link|me|dangling|-|FIT.PNG=link:pics/chart.png pics/chart.png=$ref_png"
    "picture-link-chain|me|chain|-|FIT.PNG=link:chain.png chain.png=link:pics/chart.png pics/chart.png=$ref_png"
    "picture-link-to-read-only|user|link-readonly|Permission denied|FIT.PNG=link:pics/chart.png pics/chart.png=$work/old-png"
  )
  for row in "${cases[@]}"; do
    IFS='|' read -r name who layout err files <<<"$row"
    if [ "$who" = user ] && [ "$user_ok" -eq 0 ]; then
      skip "$name" "$user_why"
      continue
    fi
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    mkdir "$dir/pics"
    case "$layout" in
      readonly) cp "$work/old-png" "$dir/FIT.PNG"; chmod 444 "$dir/FIT.PNG" ;;
      link) cp "$work/old-png" "$dir/pics/chart.png"; ln -s pics/chart.png "$dir/FIT.PNG" ;;
      dangling) ln -s pics/chart.png "$dir/FIT.PNG" ;;
      chain) cp "$work/old-png" "$dir/pics/chart.png"
        ln -s pics/chart.png "$dir/chain.png"; ln -s chain.png "$dir/FIT.PNG" ;;
      link-readonly) cp "$work/old-png" "$dir/pics/chart.png"
        chmod 444 "$dir/pics/chart.png"; ln -s pics/chart.png "$dir/FIT.PNG" ;;
    esac
    if [ "$who" = user ]; then
      chmod 777 "$dir" "$dir/pics"
      touch "$dir/PARNEW.DAT" "$dir/FIT.DAT"
      chmod 666 "$dir/PARNEW.DAT" "$dir/FIT.DAT"
    fi
    launch "$dir" "$work/enter2" "$who"
    [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
    cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
    if [ "$err" = - ]; then
      [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")"
    else
      expect_one_err_line "$dir" "^elemfit: FIT\.PNG not saved: .*$err$"
    fi
    # shellcheck disable=SC2086
    expect_files "$dir" PARNEW.DAT="$ref/PARNEW.DAT" FIT.DAT="$ref/FIT.DAT" $files
    expect_no_temp "$dir"
    expect_no_temp "$dir/pics"
    verdict "$name"
  done
}

# --help, --version or a run whose standard output is a pipe nobody reads:
# status 1 with the reason on standard error, never SIGPIPE.
case_closed_pipe() {
  local row name args dir
  for row in "help-into-closed-pipe|--help" "version-into-closed-pipe|--version" "run-into-closed-pipe|"; do
    IFS='|' read -r name args <<<"$row"
    can_drive "$name" || continue
    dir=$(new_case "$name")
    cp "$sample" "$dir/ELEMENT.DAT"
    # shellcheck disable=SC2086
    drive "$dir" "$work/enter2" stdout-closed-pipe $args
    [ "$outcome" = "exit 1" ] || problem "elemfit ended: $outcome, expected exit 1"
    expect_one_err_line "$dir" '^elemfit: standard output: Broken pipe$'
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent
    verdict "$name"
  done
}

case_file_size_limit
case_non_blocking_console
case_long_line_at_chart_wait
case_closed_console
case_no_dev_null
case_signal_during_write
case_signal_during_wait
case_picture_read_only_or_linked
case_closed_pipe

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
