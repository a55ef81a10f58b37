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

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
