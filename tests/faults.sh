#!/usr/bin/env bash
# Faults from outside, end to end: full devices, missing write permission, a
# working directory that cannot take a file, a closed, empty or binary
# keyboard, a directory, a FIFO or garbage as ELEMENT.DAT, a Ctrl-Z with a
# long tail, too little memory, file size limits, odd console streams,
# signals in the middle of a write, and pictures that are read-only, links,
# directories, devices, FIFOs or the console's own file.
#
# Every scenario runs the built elemfit in a scratch directory and checks the
# console bytes up to the diagnostic's "*ERR* XX-NN " prefix (everything
# before it must be exactly what a sound run prints up to that point), the
# exit status, and that each file holds exactly what it held before the
# fault or what a sound run writes. No scenario may crash, hang or end by a
# signal other than one it sends.
#
# Usage: faults.sh ELEMFIT_BINARY SOURCE_DIR SCENARIO [ALLOCATOR]
#        faults.sh --list
# runs one scenario, or lists them all, one a line, each followed by its
# labels ("slow" for the memory sweeps). ALLOCATOR is the failing allocator
# built from failmalloc.c; the scenario that needs it is skipped without it.
# ELEMFIT_WRAPPER, when set, is the emulator that runs a binary built for
# another architecture (qemu-user); it is put before elemfit in every run.
# Each scenario makes its own scratch directory and its own reference run,
# so any number of them may run at once.
#
# Exit status 0 when the scenario holds, 1 when it does not, 77 when it is
# skipped: scenarios that need an unprivileged user when no such user can be
# had, the memory scenarios for a binary built with AddressSanitizer (which
# reserves more address space than any limit leaves), and those whose tools
# (strace, python3, Xvfb) are missing. Under an emulator the scenarios that
# limit or measure the process's memory, or preload the failing allocator,
# are skipped: they would meet the emulator, not elemfit. strace does run
# there: it traces the emulator, which makes elemfit's system calls as its
# own.

set -u
export LC_ALL=C
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---------------------------------------------------------------------------
# The scenarios. Each is registered with its name, its labels and the
# command that runs it; tables of related scenarios register one per row,
# whose first field is the name.

names=()
declare -A run_of=() labels_of=()

# scenario NAME LABELS COMMAND...
scenario() {
  local name=$1 labels=$2
  shift 2
  names+=("$name")
  labels_of[$name]=$labels
  local cmd
  printf -v cmd '%q ' "$@"
  run_of[$name]=$cmd
}

# scenarios_of FUNCTION LABELS ROW...: one scenario per row, named by its
# first field, run as FUNCTION ROW.
scenarios_of() {
  local fn=$1 labels=$2 row
  shift 2
  for row in "$@"; do
    scenario "${row%%|*}" "$labels" "$fn" "$row"
  done
}

# In the tables below, a file whose bytes are expected is written
# ref:NAME (what the sound run on the sample wrote), ref3:NAME (the same on
# its first three elements) or work:NAME (a file the scenario made
# beforehand, such as old-fit, the old FIT.DAT).

# Result files that cannot be written. Each row: scenario, user ("user" for
# the unprivileged one), how FIT.DAT and PARNEW.DAT are laid out, the
# diagnostic, the console before it, and what each file must hold afterwards.
scenarios_of result_file_case "" \
  "fit-on-full-device|me|fit=full par=none|IO-09|through-press|FIT.DAT=link:/dev/full PARNEW.DAT=ref:PARNEW.DAT FIT.PNG=absent FIT.SVG=absent" \
  "parameters-on-full-device|me|fit=old par=full|IO-09|before-press|PARNEW.DAT=link:/dev/full FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent" \
  "both-read-only|user|fit=readonly par=readonly|IO-30|before-press|PARNEW.DAT=work:old-par FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent" \
  "fit-read-only|user|fit=readonly par=old|IO-30|through-press|PARNEW.DAT=ref:PARNEW.DAT FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent"
scenario element-table-cannot-be-created "" element_table_cannot_be_created
scenario element-table-is-a-directory "" element_table_is_a_directory
scenario element-table-is-a-fifo "" element_table_is_a_fifo

# The keyboard. Each row: scenario, input, diagnostic, and whether FIT.DAT
# and the pictures were written before the fault.
scenarios_of keyboard_case "" \
  "keyboard-closed|closed|IO-09|old" \
  "keyboard-empty|empty|IO-09|old" \
  "keyboard-binary|binary|IO-07|old" \
  "keyboard-ctrl-z|ctrl-z|IO-09|old" \
  "keyboard-binary-at-chart|binary-at-chart|IO-07|new" \
  "keyboard-one-long-line|long-line|IO-09|new" \
  "keyboard-dev-zero|dev-zero|IO-09|old" \
  "keyboard-blank-line-past-1MiB|blanks-past-limit|IO-09|old" \
  "keyboard-line-past-1MiB-at-chart|past-limit-at-chart|IO-09|new"

# Damaged element tables that must run exactly as a reference run does.
# Each row: scenario, table, the reference run.
scenarios_of same_as_case "" \
  "element-line-of-1MB-beyond-column-32|long-tail|ref" \
  "element-nul-beyond-column-32|nul-after-32|ref" \
  "element-nul-in-a-number|nul-in-number|ref3"

# Garbage as the element table. Each row: scenario, table.
scenarios_of garbage_case "" \
  "element-10MB-of-random-bytes|random-10MB" \
  "element-one-random-line-of-1MB|random-line" \
  "element-one-line-of-1MB-of-digits|digits-line" \
  "element-nul-bytes|nul-table"

# Element tables without an end to their first lines. Each row: scenario,
# table. Each run reads at most one line's limit (1 MiB) and a read's chunk
# past it, and ends within seconds.
scenarios_of endless_table "" \
  "element-table-is-dev-zero|dev-zero" \
  "element-table-sparse-4GiB|sparse" \
  "element-line-past-1MiB|past-limit"

# A Ctrl-Z with a long tail behind it. Each row: scenario, tail, whether the
# note is written. The look-ahead is counted in bytes read.
scenarios_of ctrl_z_tail "" \
  "ctrl-z-then-4GiB-of-nul|nul|note" \
  "ctrl-z-then-blanks-past-the-look-ahead|blanks|none"

scenario memory-limit slow memory_limit
scenario memory-exhausted-midway slow memory_exhausted_midway
scenario cut-memory-exhausted-midway slow cut_memory_exhausted_midway
scenario console-on-full-device "" console_on_full_device

# File size limits. Each row: scenario, limit in bytes, diagnostic ("none":
# the run completes), console before it, and what PARNEW.DAT, FIT.DAT and
# the pictures must hold afterwards.
scenarios_of file_size_limit "" \
  "file-size-limit-0|0|IO-09|before-press|work:old-par|work:old-fit|old" \
  "file-size-limit-100|100|IO-09|before-press|work:nothing|work:old-fit|old" \
  "file-size-limit-200|200|IO-09|through-press|ref:PARNEW.DAT|work:fit-prefix|old" \
  "file-size-limit-500|500|none|-|ref:PARNEW.DAT|ref:FIT.DAT|old" \
  "file-size-limit-1048576|1048576|none|-|ref:PARNEW.DAT|ref:FIT.DAT|ref"
scenario file-size-limit-console "" file_size_limit_console

scenarios_of non_blocking_console "" \
  "non-blocking-full-stdout|stdout-full" \
  "non-blocking-empty-stdin|stdin-empty"
scenario non-blocking-full-stderr "" non_blocking_full_stderr
scenarios_of long_line_at_chart_wait slow \
  "long-line-at-chart-wait-no-window|no-window" \
  "long-line-at-chart-wait-window|window"

# Closed console descriptors. Each row: scenario, which are closed, status.
scenarios_of closed_console "" \
  "stdout-closed|out|1" \
  "stdout-and-stderr-closed|out-err|1" \
  "all-console-closed|all|1" \
  "stderr-closed|err|0"

# /dev/null that cannot be opened. Each row: scenario, which console
# descriptor is closed, status.
scenarios_of no_dev_null "" \
  "no-dev-null-stdin-closed|in|1" \
  "no-dev-null-stdout-closed|out|1" \
  "no-dev-null-stderr-closed|err|1" \
  "no-dev-null-all-open|none|0"

# Signals inside a write. Each row: scenario, signal, the call that holds
# elemfit, at which of its calls, and what PARNEW.DAT, FIT.DAT, FIT.PNG and
# FIT.SVG must hold afterwards (ref: the sound run's; else a file made
# beforehand). Every file held old-long before the run.
scenarios_of signal_during_write "" \
  "signal-in-parameter-record|TERM|pwrite64|1|ref|old-long|old-long|old-long" \
  "signal-in-report-record|INT|pwrite64|2|ref|fit-one-record|old-long|old-long" \
  "signal-in-png-save|HUP|fchmod|1|ref|ref|ref|old-long" \
  "signal-in-svg-save|TERM|fchmod|2|ref|ref|ref|ref"
# Every other signal that ends a run from outside, each at a record's write
# and cut and at a picture's save.
for sig in QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR RTMIN RTMAX; do
  scenarios_of signal_during_write "" \
    "signal-in-report-record-$sig|$sig|pwrite64|2|ref|fit-one-record|old-long|old-long" \
    "signal-in-png-save-$sig|$sig|fchmod|1|ref|ref|ref|old-long"
done
unset sig
scenarios_of signal_during_wait "" \
  "signal-during-wait-INT|INT" \
  "signal-during-wait-TERM|TERM" \
  "signal-during-wait-HUP|HUP"

# The pictures and the fit report, each like the other result files. Each
# row: scenario, the file, who runs elemfit, how the file is laid out, and
# the end of the one line on standard error ("-": none).
for pic in PNG SVG JSON; do
  p=${pic,,}
  scenarios_of picture_case "" \
    "$p-read-only|FIT.$pic|user|read-only|Permission denied" \
    "$p-link|FIT.$pic|me|link|-" \
    "$p-dangling-link|FIT.$pic|me|dangling-link|-" \
    "$p-link-chain|FIT.$pic|me|link-chain|-" \
    "$p-link-to-read-only|FIT.$pic|user|link-to-read-only|Permission denied" \
    "$p-is-a-directory|FIT.$pic|me|directory|Is a directory" \
    "$p-link-to-device|FIT.$pic|me|link-to-device|a character device, not a regular file" \
    "$p-is-a-fifo|FIT.$pic|me|fifo|a FIFO, not a regular file" \
    "$p-link-to-stdout|FIT.$pic|me|link-to-stdout|it is standard output" \
    "$p-keeps-its-mode|FIT.$pic|me|mode-600|-"
done
unset pic p
scenarios_of pictures_in_read_only_directory "" \
  "pictures-in-read-only-directory|none" \
  "old-pictures-in-read-only-directory|old"

scenarios_of closed_pipe "" \
  "help-into-closed-pipe|--help" \
  "version-into-closed-pipe|--version" \
  "run-into-closed-pipe|"

# A result file that is the console's own file: reached by a hard link of
# the file a standard stream goes to, or by the link /dev/stdin, /dev/stdout
# or /dev/stderr. Each row: scenario, the file, the stream, how it is
# reached, the console before the diagnostic.
scenarios_of console_file_case "" \
  "parameters-link-to-stdout|PARNEW.DAT|output|link|before-press" \
  "parameters-hard-link-of-stdin|PARNEW.DAT|input|hard-link|before-press" \
  "fit-hard-link-of-stdout|FIT.DAT|output|hard-link|through-press" \
  "fit-link-to-stderr|FIT.DAT|error|link|through-press"
scenario second-run-in-one-directory "" second_run_in_one_directory
scenario second-run-in-an-unlistable-directory "" second_run_in_an_unlistable_directory
scenario cut-after-an-empty-table "" cut_after_an_empty_table

# A table that ends early: at a line whose element number is blank or 0
# with element lines behind it. Each row: scenario, how.
scenarios_of table_ends_early "" \
  "element-number-blank-then-elements|blank-number" \
  "element-0-in-a-fifo-whose-writer-stays|fifo" \
  "element-0-then-4GiB-of-nul|nul-tail"

if [ "${1:-}" = --list ]; then
  for name in "${names[@]}"; do
    echo "$name${labels_of[$name]:+ ${labels_of[$name]}}"
  done
  exit 0
fi

usage="usage: faults.sh ELEMFIT_BINARY SOURCE_DIR SCENARIO [ALLOCATOR] | faults.sh --list"
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "$usage" >&2
  exit 2
fi
name=$3
if [ -z "${run_of[$name]+set}" ]; then
  echo "faults.sh: no scenario '$name' (faults.sh --list names them)" >&2
  exit 2
fi
bin=$(realpath "$1")
src=$(realpath "$2")
allocator=${4:+$(realpath "$4")}
unset DISPLAY WAYLAND_DISPLAY   # no chart window

# ---------------------------------------------------------------------------
# The scenario's scratch directory and verdict.

work=$(mktemp -d "${TMPDIR:-/tmp}/elemfit-faults-XXXXXX")
chmod 755 "$work"
xvfb_pid=''
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  chmod -R u+rwX "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A copy that the unprivileged user can reach wherever the build lies.
mkdir "$work/bin"
cp "$bin" "$work/bin/elemfit"
chmod 755 "$work/bin" "$work/bin/elemfit"
bin="$work/bin/elemfit"
# The command that starts elemfit: the emulator, if any, and the binary.
read -ra elemfit <<<"${ELEMFIT_WRAPPER:-}"
elemfit+=("$bin")

problems=()   # what went wrong

problem() { problems+=("$*"); }

# Ends the scenario: PASS, or FAIL with every problem found.
verdict() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS: $name"
    exit 0
  fi
  echo "FAIL: $name"
  printf '      %s\n' "${problems[@]}"
  exit 1
}

skip() {
  echo "SKIP: $name: $1"
  exit 77
}

# Skips the scenario under an emulator, which $1 says why.
skip_under_emulator() {
  [ -z "${ELEMFIT_WRAPPER:-}" ] || skip "under the emulator $ELEMFIT_WRAPPER $1"
}

# Skips the scenario for a binary built with AddressSanitizer.
skip_under_asan() {
  grep -aq __asan_init "$bin" && skip "the binary is built with AddressSanitizer"
  return 0
}

# The unprivileged user: nobody when running as root, else the caller, for
# whom permission bits already count. Skips the scenario when there is none.
as_user=()
need_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${as_user[@]}" test -x "$bin" 2>/dev/null ||
    skip "user 65534 cannot run $bin (no setpriv, or $work lies in a closed directory)"
  "${as_user[@]}" test -x "$work" 2>/dev/null ||
    skip "user 65534 cannot enter $work"
}

# Runs elemfit in directory $1 with keyboard input from file $2 ("closed":
# none at all), as the unprivileged user when $3 is "user". The console goes
# to $1.out, standard error to $1.err, the exit status to $status.
status=0
launch() {
  local dir=$1 input=$2 cmd=("${elemfit[@]}")
  [ "${3:-}" = user ] && cmd=("${as_user[@]}" "${elemfit[@]}")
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

# The exit status is $2 and the console is exactly the bytes of file $3
# (before-press, through-press or nothing, see below) followed by
# "*ERR* $4 " and the diagnostic's lines.
expect_diagnostic() {
  local dir=$1 want_status=$2 before=$3 code=$4
  local want="$dir.want"
  { cat "$work/$before"; printf '*ERR* %s ' "$code"; } >"$want"
  [ "$status" -eq "$want_status" ] ||
    problem "exit status $status, expected $want_status"
  if ! head -c "$(stat -c %s "$want")" "$dir.out" | cmp -s - "$want"; then
    problem "console differs from the expected bytes before '*ERR* $code ':"
    problem "$(tail -c 300 "$dir.out" | od -c | tail -n 6 | head -n 5)"
  fi
  check_crlf "$dir.out"
}

# The path of an expected file: ref:NAME, ref3:NAME, work:NAME or a path.
expected() {
  case "$1" in
    ref:*) echo "$ref/${1#ref:}" ;;
    ref3:*) echo "$ref3/${1#ref3:}" ;;
    work:*) echo "$work/${1#work:}" ;;
    *) echo "$1" ;;
  esac
}

# Each argument NAME=WHAT: WHAT is an expected file (see above) whose bytes
# NAME must hold, "absent", "link:TARGET" (still a symbolic link to TARGET),
# "dir", "fifo" or "chardev".
expect_files() {
  local dir=$1 spec file what
  shift
  for spec in "$@"; do
    file=${spec%%=*}
    what=${spec#*=}
    case "$what" in
      absent) [ -e "$dir/$file" ] || [ -L "$dir/$file" ] &&
        problem "$file exists" ;;
      dir) [ -d "$dir/$file" ] || problem "$file is no longer a directory" ;;
      fifo) { [ -p "$dir/$file" ] && [ ! -L "$dir/$file" ]; } ||
        problem "$file is no longer a FIFO" ;;
      chardev) { [ -c "$dir/$file" ] && [ ! -L "$dir/$file" ]; } ||
        problem "$file is no longer a character device" ;;
      link:*) { [ -L "$dir/$file" ] &&
        [ "$(readlink "$dir/$file")" = "${what#link:}" ]; } ||
        problem "$file is no longer a link to ${what#link:}" ;;
      *) cmp -s "$dir/$file" "$(expected "$what")" ||
        problem "$file does not hold its expected bytes" ;;
    esac
  done
}

# No temporary picture is left in directory $1.
expect_no_temp() {
  local f
  for f in "$1"/*.PNG.* "$1"/*.png.* "$1"/*.SVG.* "$1"/*.svg.* "$1"/*.JSON.*; do
    [ -e "$f" ] && problem "temporary file left: ${f##*/}"
  done
}

# Standard error of case directory $1 is exactly one line, matching the
# pattern $2.
expect_one_err_line() {
  { [ "$(wc -l <"$1.err")" -eq 1 ] && grep -Eq "$2" "$1.err"; } ||
    problem "standard error is not one line matching '$2': $(head -c 300 "$1.err")"
}

# Standard error of case directory $1 is exactly as many lines as patterns
# follow, the n-th line matching the n-th pattern.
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

# A build for another architecture (ELEMFIT_WRAPPER) must do on bad input
# exactly what the native build ELEMFIT_NATIVE does. native_twin copies case
# directory $1 before its run; same_as_native then runs the native build in
# the copy with keyboard file $2 ("closed": none) and compares the exit status, console,
# standard error and every file, pictures pixel for pixel. Both do nothing
# without ELEMFIT_NATIVE.
native_twin() {
  [ -n "${ELEMFIT_NATIVE:-}" ] || return 0
  rm -rf "$1.native"
  cp -a "$1" "$1.native"
}
same_as_native() {
  [ -n "${ELEMFIT_NATIVE:-}" ] || return 0
  local dir=$1 twin=$1.native input=$2 native_status f a b
  if [ "$input" = closed ]; then
    (cd "$twin" && exec timeout -k 5 60 "$ELEMFIT_NATIVE" <&- >"$twin.out" 2>"$twin.err")
  else
    (cd "$twin" && exec timeout -k 5 60 "$ELEMFIT_NATIVE" <"$input" >"$twin.out" 2>"$twin.err")
  fi
  native_status=$?
  [ "$status" -eq "$native_status" ] ||
    problem "exit status $status, the native build's $native_status"
  cmp -s "$dir.out" "$twin.out" || problem "console differs from the native build's"
  cmp -s "$dir.err" "$twin.err" || problem "standard error differs from the native build's"
  for f in $( (cd "$dir" && find . -type f; cd "$twin" && find . -type f) | sort -u); do
    a=$dir/$f b=$twin/$f
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
      problem "${f#./} is left by only one of this build and the native one"
    elif [[ "$f" == *.PNG ]]; then
      python3 "$here/pngpixels.py" "$a" "$b" ||
        problem "${f#./} pixels differ from the native build's"
    else
      cmp -s "$a" "$b" || problem "${f#./} differs from the native build's"
    fi
  done
}

# A fresh directory for a run.
new_case() {
  local dir="$work/$1"
  rm -rf "$dir" "$dir.out" "$dir.err" "$dir.want"
  mkdir -p "$dir"
  echo "$dir"
}

# ---------------------------------------------------------------------------
# The sound runs and the files the scenarios start from.

sample="$work/sample.dat"
cp "$src/examples/ELEMENT.DAT" "$sample"
printf '\n\n' >"$work/enter2"
printf 'old report\r\n' >"$work/old-fit"
printf 'old parameters' >"$work/old-par"
printf 'old picture' >"$work/old-png"
printf 'old annotated picture' >"$work/old-svg"
printf '{"old": "report"}' >"$work/old-json"
: >"$work/nothing"

ref=$(new_case reference)
cp "$sample" "$ref/ELEMENT.DAT"
launch "$ref" "$work/enter2"
if [ "$status" -ne 0 ] || ! grep -aq '^RMS ERROR=' "$ref.out" ||
    [ ! -f "$ref/FIT.PNG" ] || [ ! -f "$ref/FIT.SVG" ]; then
  problem "elemfit does not complete a run on the sample table (status $status)"
  problem "$(cat "$ref.out" "$ref.err" | tail -n 5)"
  verdict
fi
press=$(grep -abo 'PRESS ENTER' "$ref.out" | head -n 1 | cut -d: -f1)
head -c "$press" "$ref.out" >"$work/before-press"            # the fit's lines
head -c "$((press + 13))" "$ref.out" >"$work/through-press"  # and PRESS ENTER

# The sound run on the first three elements only, for the scenarios that
# compare with it.
ref3=$work/reference3
reference3() {
  ref3=$(new_case reference3)
  head -n 3 "$sample" >"$ref3/ELEMENT.DAT"
  launch "$ref3" "$work/enter2"
  [ "$status" -eq 0 ] || echo "note: the three-element reference run ended with status $status"
}

# Bytes from a fixed seed, so a failure can be repeated.
random_bytes() {
  perl -e 'srand($ARGV[1]); my $left = $ARGV[0];
    while ($left > 0) { my $n = $left < 65536 ? $left : 65536;
      print pack("C*", map { int(rand(256)) } 1 .. $n); $left -= $n; }' "$1" "$2"
}

# ---------------------------------------------------------------------------
# Result files and the element table.

result_file_case() {
  local name who layout code before files dir item f old how
  IFS='|' read -r name who layout code before files <<<"$1"
  [ "$who" = user ] && need_user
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
  expect_diagnostic "$dir" 1 "$before" "$code"
  # shellcheck disable=SC2086
  expect_files "$dir" ELEMENT.DAT="$sample" $files
  expect_no_temp "$dir"
  verdict
}

# A working directory where ELEMENT.DAT is missing and cannot be created.
element_table_cannot_be_created() {
  local dir
  need_user
  dir=$(new_case element-table-cannot-be-created)
  chmod 555 "$dir"
  launch "$dir" "$work/enter2" user
  expect_diagnostic "$dir" 1 nothing IO-09
  [ -z "$(ls -A "$dir")" ] || problem "files appeared: $(ls -A "$dir")"
  verdict
}

# ELEMENT.DAT that is a directory.
element_table_is_a_directory() {
  local dir
  dir=$(new_case element-table-is-a-directory)
  mkdir "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  launch "$dir" "$work/enter2"
  expect_diagnostic "$dir" 1 nothing IO-09
  expect_files "$dir" ELEMENT.DAT=dir FIT.DAT=work:old-fit PARNEW.DAT=absent
  verdict
}

# ELEMENT.DAT that is a FIFO, fed the sample's first three lines (no line
# numbered 0 behind them) by a writer that then ends: the writer's end is
# the end of the table, and the run is exactly the run on those lines as a
# file. The FIFO stays one.
element_table_is_a_fifo() {
  local dir writer
  reference3
  dir=$(new_case element-table-is-a-fifo)
  mkfifo "$dir/ELEMENT.DAT"
  timeout 60 cp "$ref3/ELEMENT.DAT" "$dir/ELEMENT.DAT" &
  writer=$!
  launch "$dir" "$work/enter2"
  wait "$writer" || problem "the writer did not finish: status $?"
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$ref3.out" || problem "console differs from the three-element run"
  [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")"
  [ -p "$dir/ELEMENT.DAT" ] || problem "ELEMENT.DAT is no longer a FIFO"
  expect_files "$dir" PARNEW.DAT=ref3:PARNEW.DAT FIT.DAT=ref3:FIT.DAT \
    FIT.PNG=ref3:FIT.PNG FIT.SVG=ref3:FIT.SVG
  verdict
}

# ---------------------------------------------------------------------------
# The keyboard: the diagnostic comes after exactly what a sound run prints
# through PRESS ENTER; the files written before the fault are the sound
# run's and the rest keep their old bytes.

keyboard_case() {
  local name kind code fit dir input="$work/keyboard"
  IFS='|' read -r name kind code fit <<<"$1"
  case "$kind" in
    closed) input=closed ;;
    empty) : >"$input" ;;
    binary) printf '\x00\xff\xfe\x80binary\n\n' >"$input" ;;
    ctrl-z) printf '\x1a\n\n' >"$input" ;;
    binary-at-chart) printf '\n\x80\x00\xff\x1b[A\n' >"$input" ;;
    long-line) { head -c 1048576 /dev/zero | tr '\0' 7; } >"$input" ;;
    # Endless: the line is cut after 1 MiB, which ends the input.
    dev-zero) input=/dev/zero ;;
    blanks-past-limit) { head -c 1048577 /dev/zero | tr '\0' ' '; printf '\n\n'; } >"$input" ;;
    past-limit-at-chart) { printf '\n'; head -c 1048577 /dev/zero | tr '\0' 7; printf '\n'; } >"$input" ;;
  esac
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  native_twin "$dir"
  launch "$dir" "$input"
  same_as_native "$dir" "$input"
  expect_diagnostic "$dir" 1 through-press "$code"
  if [ "$fit" = old ]; then
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
      FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent
  else
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
      FIT.DAT=ref:FIT.DAT FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG
  fi
  verdict
}

# ---------------------------------------------------------------------------
# Damaged element tables. Columns after 32 are never read, and a NUL in a
# number makes the record unreadable, which ends the table there: those
# runs must match the reference runs byte for byte.

same_as_case() {
  local name table want dir first t="$work/table"
  IFS='|' read -r name table want <<<"$1"
  case "$table" in
    long-tail) {
      # The longest line there may be: 1 MiB with its CR.
      first=$(head -n 1 "$sample")
      printf '%s' "$first"
      head -c $((1048576 - ${#first} - 1)) /dev/zero | tr '\0' x
      printf '\r\n'
      tail -n +2 "$sample"
    } >"$t" ;;
    nul-after-32) {
      head -n 1 "$sample" | tr -d '\n'
      printf '\0\0\0\n'
      tail -n +2 "$sample"
    } >"$t" ;;
    nul-in-number) {
      head -n 3 "$sample"
      sed -n 4p "$sample" | sed 's/\./\x00/2'
      tail -n +5 "$sample"
    } >"$t" ;;
  esac
  local want_run=$ref
  [ "$want" = ref3 ] && reference3 && want_run=$ref3
  dir=$(new_case "$name")
  cp "$t" "$dir/ELEMENT.DAT"
  native_twin "$dir"
  launch "$dir" "$work/enter2"
  same_as_native "$dir" "$work/enter2"
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$want_run.out" ||
    problem "console differs from the reference run"
  expect_files "$dir" ELEMENT.DAT="$t" PARNEW.DAT="$want:PARNEW.DAT" \
    FIT.DAT="$want:FIT.DAT" FIT.PNG="$want:FIT.PNG" FIT.SVG="$want:FIT.SVG"
  verdict
}

# Garbage: the table ends silently (then the run goes on, and an empty table
# ends at the RMS step with KO-01, a fit that did not converge with status 3)
# or is refused with one of the loader's messages and status 2 before any
# file is written.
garbage_case() {
  local name table dir t="$work/table"
  local refusals=$'^(Too many elements in ELEMENT.DAT!|TOO MANY ELEMENT DIAMETERS|Elements not in correct order in ELEMENT.DAT!|Element diameter out of range in ELEMENT.DAT!)\r$'
  IFS='|' read -r name table <<<"$1"
  case "$table" in
    random-10MB) random_bytes 10485760 1 >"$t" ;;
    random-line) { random_bytes 1048576 2 | tr -d '\n\032'; } >"$t" ;;
    digits-line) { head -c 1048576 /dev/zero | tr '\0' 1; printf '\n'; } >"$t" ;;
    nul-table) { printf ' 1\0\0\0\0\0\0\0\0\0\0'; random_bytes 4096 3; } >"$t" ;;
  esac
  dir=$(new_case "$name")
  cp "$t" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  native_twin "$dir"
  launch "$dir" "$work/enter2"
  same_as_native "$dir" "$work/enter2"
  case "$status" in
    0) grep -aq '^RMS ERROR=' "$dir.out" || problem "status 0 without the RMS line" ;;
    1) grep -aq '^\*ERR\* [A-Z][A-Z]-[0-9][0-9] ' "$dir.out" ||
      problem "status 1 without a diagnostic" ;;
    2) [ "$(wc -l <"$dir.out")" -eq 1 ] && grep -Eaq "$refusals" "$dir.out" ||
      problem "status 2 without exactly one refusal line"
      expect_files "$dir" PARNEW.DAT=absent FIT.DAT=work:old-fit ;;
    3) grep -aq '^RMS ERROR=' "$dir.out" &&
      grep -q '^elemfit: the fit did not reach the best p1 (' "$dir.err" ||
      problem "status 3 without the RMS line and the line on the fit" ;;
    124 | 137) problem "no end within 60 s" ;;
    *) problem "exit status $status" ;;
  esac
  check_crlf "$dir.out"
  expect_files "$dir" ELEMENT.DAT="$t"
  if [ -e "$dir/PARNEW.DAT" ] && [ "$(stat -c %s "$dir/PARNEW.DAT")" -ne 168 ]; then
    problem "PARNEW.DAT is not 168 bytes"
  fi
  expect_no_temp "$dir"
  echo "      (status $status: $(grep -a -m 1 -E '^\*ERR\*|^RMS|^[A-Z]' "$dir.out" | tr -d '\r'))"
  verdict
}

# A table of three elements ended by a Ctrl-Z on line 4, behind which stand
# 4 GiB of NUL bytes (a sparse file), or 1 MiB of blanks and then an element
# line. Whether to note lines lost behind the Ctrl-Z is decided at the first
# byte that is not a blank, CR or LF, and never more than 64 KiB behind the
# Ctrl-Z are read: NULs are text (the note), the blanks fill the look-ahead
# (no note). strace counts the bytes read from ELEMENT.DAT. The run is the
# three-element run.
endless_table() {
  local name table dir t traced read_bytes most=$((1048576 + 16384 + 4096))
  IFS='|' read -r name table <<<"$1"
  need_driver strace
  reference3
  dir=$(new_case "$name")
  t="$dir/ELEMENT.DAT"
  case "$table" in
    dev-zero) ln -s /dev/zero "$t" ;;
    sparse) truncate -s 4G "$t" ;;
    past-limit) {
      head -n 3 "$sample"
      sed -n 4p "$sample" | tr -d '\n'
      head -c 1048576 /dev/zero | tr '\0' ' '
      printf '\r\n'
      tail -n +5 "$sample"
    } >"$t" ;;
  esac
  # strace names a file by where its links lead.
  traced=$(readlink -f "$t")
  (cd "$dir" && exec env ASAN_OPTIONS="$untraced_leaks" timeout -k 5 20 \
    strace -f -qq -o "$dir.strace" -e trace=read -P "$traced" -- "${elemfit[@]}" \
    <"$work/enter2" >"$dir.out" 2>"$dir.err")
  status=$?
  case "$table" in
    past-limit)
      [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
      cmp -s "$dir.out" "$ref3.out" || problem "console differs from the three-element run"
      expect_one_err_line "$dir" '^elemfit: ELEMENT\.DAT line 4: a line longer than 1 MiB \(1048576 characters\); the table ends before it, and the rest of the file was not read \(3 elements loaded\)$'
      expect_files "$dir" PARNEW.DAT=ref3:PARNEW.DAT FIT.DAT=ref3:FIT.DAT ;;
    *)
      # The first character already makes line 1 unreadable: an empty table.
      [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
      grep -aq '^\*ERR\* KO-01 ' "$dir.out" || problem "no KO-01: $(tail -c 200 "$dir.out")"
      head -n 1 "$dir.err" | grep -q '^elemfit: ELEMENT\.DAT line 1: the element number field cannot be read; the table ends before it (0 elements loaded)$' ||
        problem "standard error: $(head -c 300 "$dir.err")" ;;
  esac
  read_bytes=$(sed -nE 's/^([0-9]+ +)?read\(.*= ([0-9]+)$/\2/p' "$dir.strace" | awk '{ s += $1 } END { print s + 0 }')
  [ "$read_bytes" -gt 0 ] || problem "strace saw no read of ELEMENT.DAT"
  [ "$read_bytes" -le "$most" ] ||
    problem "$read_bytes bytes of ELEMENT.DAT read, at most $most expected"
  verdict
}

ctrl_z_tail() {
  local name tail note dir t read_bytes most
  IFS='|' read -r name tail note <<<"$1"
  need_driver strace
  reference3
  dir=$(new_case "$name")
  t="$dir/ELEMENT.DAT"
  { head -n 3 "$sample"; printf '\x1a\r\n'; } >"$t"
  case "$tail" in
    nul) truncate -s +4G "$t"; most=16384 ;;
    blanks) { head -c 1048576 /dev/zero | tr '\0' ' '; sed -n 4p "$sample"; } >>"$t"
      most=$(($(head -n 3 "$sample" | wc -c) + 1 + 65536)) ;;
  esac
  (cd "$dir" && exec env ASAN_OPTIONS="$untraced_leaks" timeout -k 5 60 \
    strace -f -qq -o "$dir.strace" -e trace=read -P "$t" -- "${elemfit[@]}" \
    <"$work/enter2" >"$dir.out" 2>"$dir.err")
  status=$?
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$ref3.out" || problem "console differs from the three-element run"
  if [ "$note" = note ]; then
    expect_one_err_line "$dir" '^elemfit: ELEMENT\.DAT line 4: a Ctrl-Z \(end-of-file mark\) ends the file there; the lines after it were not read \(3 elements loaded\)$'
  elif [ -s "$dir.err" ]; then
    problem "standard error: $(head -c 200 "$dir.err")"
  fi
  read_bytes=$(sed -nE 's/^([0-9]+ +)?read\(.*= ([0-9]+)$/\2/p' "$dir.strace" | awk '{ s += $1 } END { print s + 0 }')
  [ "$read_bytes" -gt 0 ] || problem "strace saw no read of ELEMENT.DAT"
  [ "$read_bytes" -le "$most" ] ||
    problem "$read_bytes bytes of ELEMENT.DAT read, at most $most expected"
  expect_files "$dir" PARNEW.DAT=ref3:PARNEW.DAT FIT.DAT=ref3:FIT.DAT \
    FIT.PNG=ref3:FIT.PNG FIT.SVG=ref3:FIT.SVG
  rm -f "$t"
  echo "      ($read_bytes bytes read)"
  verdict
}

# ---------------------------------------------------------------------------
# Too little memory.

# The memory sweeps run thousands of runs each; memsweep.py makes and checks
# them in one process (see there for what each run must do). Each runs one
# sweep, MODE DIR REF ..., and its problems become the scenario's.
memory_sweep() {
  local mode=$1 dir=$2 line rc
  shift 2
  command -v python3 >/dev/null || skip "python3 is not installed"
  timeout -k 5 900 python3 "$here/memsweep.py" "$mode" "${allocator:--}" "$bin" "$dir" "$@" \
    >"$dir.sweep-log"
  rc=$?
  while IFS= read -r line; do
    case "$line" in
      "problem: "*) problem "${line#problem: }" ;;
      *) echo "      $line" ;;
    esac
  done <"$dir.sweep-log"
  [ "$rc" -eq 0 ] || problem "memsweep.py ended with status $rc"
  verdict
}

# Skips a memory sweep where the failing allocator cannot be had or would
# meet something other than elemfit.
need_failing_allocator() {
  skip_under_asan
  skip_under_emulator "the failing allocator would be preloaded into the emulator"
  [ -n "$allocator" ] || skip "no failing allocator given"
  [ -f "$allocator" ] || skip "the failing allocator $allocator is not built"
}

# elemfit --cut on the sample's results with every allocation failing from
# the N-th on, N = 0, 1, 2, ... until it completes (one run of elemfit forks
# each failing run before its malloc): each run either prints the lengths
# and notes of a sound one (status 0) or nothing on standard output and
# "memory exhausted" last on standard error (status 1). Never a signal, and
# no file changes.
cut_memory_exhausted_midway() {
  local dir want
  need_failing_allocator
  dir=$(new_case cut-memory-exhausted-midway)
  cp "$ref/ELEMENT.DAT" "$ref/PARNEW.DAT" "$ref/FIT.JSON" "$dir/"
  want=$work/cut-want
  (cd "$dir" && exec "$bin" --cut 145 6 28 6 >"$want.out" 2>"$want.err")
  memory_sweep cut "$dir" "$ref" "$want" --cut 145 6 28 6
}

# The limit on address space is raised in steps of 4 KB from just below
# where the program's own code first runs (below it the system's loader
# cannot map the libraries and says so, status 127) up to well past where
# runs complete. At every step elemfit fails to start cleanly, ends with
# MO-02 (or IO-09 "Cannot allocate memory" when an open fails for want of
# memory) before which it printed what a sound run prints, or completes the
# run; the files it leaves are the sound run's, and no temporary picture.
# Never a signal. Only elemfit is limited, not the driver.
memory_limit() {
  local dir
  skip_under_asan
  skip_under_emulator "the address-space limit would be the emulator's"
  dir=$(new_case memory-limit)
  cp "$sample" "$dir/ELEMENT.DAT"
  memory_sweep limit "$dir" "$ref" "$work/enter2"
}

# Memory that runs out in the middle of the run and stays out: every malloc
# after the first N fails (the preloaded allocator of failmalloc.c), for
# each N from 0 until the run no longer meets a failure: one run of elemfit
# forks each failing run before its malloc. Only malloc fails, which every
# allocation of elemfit's own code and of the PNG library goes through; the
# window library is kept from loading. Each run ends with MO-02 (everything
# before it as a sound run prints it) or completes; the files hold what a
# sound run writes (a result file may have been created empty and FIT.DAT
# may hold only its first records), and no temporary file is left behind.
memory_exhausted_midway() {
  local dir
  need_failing_allocator
  dir=$(new_case memory-exhausted-midway)
  cp "$sample" "$dir/ELEMENT.DAT"
  memory_sweep run "$dir" "$ref" "$work/enter2"
}

# ---------------------------------------------------------------------------
# The console itself on a full device: the run ends with status 1, no
# signal, and writes no file after the failed line.
console_on_full_device() {
  local dir
  dir=$(new_case console-on-full-device)
  cp "$sample" "$dir/ELEMENT.DAT"
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" >/dev/full 2>"$dir.err")
  status=$?
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent \
    FIT.PNG=absent FIT.SVG=absent
  verdict
}

# ---------------------------------------------------------------------------
# Limits, signals and odd streams.

# Runs elemfit in $1 with keyboard input from file $2 and standard output
# and standard error on pipes (so a limit on elemfit does not meet them),
# collected in $1.out and $1.err; further arguments go before elemfit (a
# wrapper such as prlimit). The exit status goes to $status.
launch_piped() {
  local dir=$1 input=$2
  shift 2
  { { (cd "$dir" && exec timeout -k 5 60 "$@" "${elemfit[@]}" <"$input" 2>&1 >&3 3>&-)
      echo $? >"$dir.status"; } | cat >"$dir.err"; } 3>&1 | cat >"$dir.out"
  status=$(cat "$dir.status")
}

# A limit on the size of files (RLIMIT_FSIZE) that each file in turn meets:
# PARNEW.DAT (at its start and within its record), FIT.DAT at its sixth
# record, the pictures, none. A write that meets it fails like one on a full
# disk (IO-09, status 1), the file keeps only whole records (and its old
# contents when not even the first byte could be written: limit 0), and the
# pictures, when they are the ones, keep their old bytes with one line each
# on standard error while the run goes on. Never SIGXFSZ, never a temporary
# file left.
file_size_limit() {
  local rec=34 name limit code before par fit pics dir png svg
  IFS='|' read -r name limit code before par fit pics <<<"$1"
  head -c $((200 / rec * rec)) "$ref/FIT.DAT" >"$work/fit-prefix"
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  cp "$work/old-par" "$dir/PARNEW.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  cp "$work/old-png" "$dir/FIT.PNG"
  cp "$work/old-svg" "$dir/FIT.SVG"
  launch_piped "$dir" "$work/enter2" prlimit --fsize="$limit" --
  if [ "$pics" = ref ]; then
    png=ref:FIT.PNG svg=ref:FIT.SVG
  else
    png=work:old-png svg=work:old-svg
  fi
  if [ "$code" = none ]; then
    [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
    cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
    if [ "$pics" = old ]; then
      expect_err_lines "$dir" '^elemfit: FIT\.PNG not saved: .*File too large$' \
        '^elemfit: FIT\.SVG not saved: .*File too large$' \
        '^elemfit: FIT\.JSON not saved: .*File too large$'
    elif [ -s "$dir.err" ]; then
      problem "standard error: $(head -c 200 "$dir.err")"
    fi
  else
    expect_diagnostic "$dir" 1 "$before" "$code"
    grep -aq "^\*ERR\* $code .*File too large" "$dir.out" ||
      problem "the diagnostic does not name the limit"
  fi
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$par" FIT.DAT="$fit" \
    FIT.PNG="$png" FIT.SVG="$svg"
  expect_no_temp "$dir"
  verdict
}

# The console itself on a file that meets the limit: status 1 and the
# reason on standard error; no result file is written after it.
file_size_limit_console() {
  local dir
  dir=$(new_case file-size-limit-console)
  cp "$sample" "$dir/ELEMENT.DAT"
  (cd "$dir" && exec timeout -k 5 60 prlimit --fsize=400 -- "${elemfit[@]}" \
    <"$work/enter2" >"$dir.out" 2>"$dir.err")
  status=$?
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  expect_one_err_line "$dir" '^elemfit: standard output: File too large$'
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent
  verdict
}

# A sanitized elemfit cannot look for leaks under strace (the leak checker
# itself needs ptrace); elsewhere its options stay as they are.
untraced_leaks=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# Runs faults_drive.py on case directory $1 with keyboard file $2; the rest
# are the driver's mode and its arguments. How elemfit ended goes to
# $outcome.
drive() {
  local dir=$1 input=$2
  shift 2
  outcome=$(ELEMFIT="$bin" ASAN_OPTIONS=$untraced_leaks \
    timeout -k 5 180 python3 "$here/faults_drive.py" \
    "$dir" "$input" "$dir.out" "$dir.err" "$@")
}

# Skips the scenario when the driver cannot run, or with $1 "strace", when
# strace is missing or cannot trace here.
need_driver() {
  command -v python3 >/dev/null || skip "python3 is not installed"
  [ "${1:-}" = strace ] || return 0
  command -v strace >/dev/null || skip "strace is not installed"
  strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
}

# Console streams inherited in non-blocking mode: a full standard output and
# an empty keyboard mean "wait", not failure. elemfit is made to meet EAGAIN
# on the stream before the other side moves; the run is then the sound one.
non_blocking_console() {
  local name mode dir
  IFS='|' read -r name mode <<<"$1"
  need_driver strace
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  drive "$dir" "$work/enter2" "$mode"
  [ "$outcome" = "exit 0" ] || problem "elemfit ended: $outcome, expected exit 0"
  cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
  [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")"
  expect_files "$dir" PARNEW.DAT=ref:PARNEW.DAT FIT.DAT=ref:FIT.DAT \
    FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG
  verdict
}

# Standard error inherited non-blocking and full: the note on a table cut
# short waits until the stream is read, as a console record does, instead of
# being lost. The table is the sample's with a tab in line 4's length.
non_blocking_full_stderr() {
  local dir t="$work/table"
  need_driver strace
  reference3
  { head -n 3 "$sample"; sed -n 4p "$sample" | sed 's/ \([0-9]\)/\t\1/3'; tail -n +5 "$sample"; } >"$t"
  dir=$(new_case non-blocking-full-stderr)
  cp "$t" "$dir/ELEMENT.DAT"
  drive "$dir" "$work/enter2" stderr-full
  [ "$outcome" = "exit 0" ] || problem "elemfit ended: $outcome, expected exit 0"
  cmp -s "$dir.out" "$ref3.out" || problem "console differs from the three-element run"
  expect_one_err_line "$dir" '^elemfit: ELEMENT\.DAT line 4: a tab in the length field; the table ends before it \(3 elements loaded\)$'
  expect_files "$dir" PARNEW.DAT=ref3:PARNEW.DAT FIT.DAT=ref3:FIT.DAT \
    FIT.PNG=ref3:FIT.PNG FIT.SVG=ref3:FIT.SVG
  verdict
}

# One keyboard line of 64 MB at the chart's wait, with and without the
# chart's window (on a virtual display): the line is cut after 1 MiB, which
# ends the input there (IO-09), and is taken in constant memory. The address
# space is limited to what a sound run takes at that wait plus 32 MB, half
# the line; a reader that kept the line whole, or read it to its end before
# cutting it, would run out or take long.
long_line_at_chart_wait() {
  local name row dir pid peak i display=''
  IFS='|' read -r name row <<<"$1"
  skip_under_asan
  skip_under_emulator "the address-space limit and the peak would be the emulator's"
  if [ "$row" = window ]; then
    if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
      skip "Xvfb or xwininfo is not installed"
    fi
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for ((i = 0; i < 200; i++)); do
      [ -s "$work/display" ] && break
      sleep 0.1
    done
    [ -s "$work/display" ] || skip "Xvfb did not start: $(head -c 200 "$work/xvfb.log")"
    display=":$(head -n 1 "$work/display")"
  fi
  { printf '\n'; head -c 67108864 /dev/zero | tr '\0' 7; printf '\n'; } >"$work/kb-64MB-at-chart"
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
    if [ -s "$dir/FIT.PNG" ] && [ -s "$dir/FIT.SVG" ] && { [ "$row" = no-window ] ||
        DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"elemfit:'; }; then
      break
    fi
    sleep 0.1
  done
  # The window's library may still start threads (each with its stack in the
  # address space) just after the window shows: let it settle first.
  sleep 1
  peak=$(awk '/^VmPeak:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  [ "$row" = window ] && [ "$i" -ge 600 ] && problem "the chart's window never showed"
  printf '\n' >&7
  exec 7>&-
  wait "$pid"
  rm -f "$dir/FIT.PNG" "$dir/FIT.SVG" "$dir.in"
  if [ -z "$peak" ]; then
    problem "no memory figure of the sound run"
  else
    (cd "$dir" && DISPLAY=$display SDL_VIDEO_X11_XRANDR=0 exec timeout -k 5 120 \
      bash -c 'ulimit -v "$1" && exec "$2"' limited $((peak + 32768)) "$bin" \
      <"$work/kb-64MB-at-chart" >"$dir.out" 2>"$dir.err")
    status=$?
    [ "$status" -eq 1 ] ||
      problem "limit $((peak + 32768)) KB: $(tail -c 300 "$dir.err")"
    expect_diagnostic "$dir" 1 through-press IO-09
    expect_files "$dir" PARNEW.DAT=ref:PARNEW.DAT FIT.DAT=ref:FIT.DAT \
      FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG
  fi
  verdict
}

# Closed console descriptors. They are kept taken, so no file lands on
# them, but a closed standard output is still closed: the first console
# record is a failed write (status 1, the reason on standard error when
# that is open). A closed standard error alone changes nothing.
closed_console() {
  local name how want dir
  IFS='|' read -r name how want <<<"$1"
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  : >"$dir.err"
  case "$how" in
    out) (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" 2>"$dir.err" >&-) ;;
    out-err) (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" >&- 2>&-) ;;
    all) (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <&- >&- 2>&-) ;;
    err) (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" >"$dir.out" 2>&-) ;;
  esac
  status=$?
  [ "$status" -eq "$want" ] || problem "exit status $status, expected $want"
  if [ "$want" -eq 0 ]; then
    cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
      FIT.DAT=ref:FIT.DAT FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG
  else
    [ "$how" = out ] &&
      expect_one_err_line "$dir" '^elemfit: standard output: Bad file descriptor$'
    expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent \
      FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent
  fi
  verdict
}

# /dev/null cannot be opened (strace makes the open fail) while a console
# descriptor is closed: elemfit stops at once with status 1 and a message
# on standard error, before it opens any file (ELEMENT.DAT is not even
# created). With every descriptor open /dev/null is not needed at all.
no_dev_null() {
  local name how want dir st
  IFS='|' read -r name how want <<<"$1"
  need_driver strace
  dir=$(new_case "$name")
  [ "$how" = none ] && cp "$sample" "$dir/ELEMENT.DAT"
  st=(env ASAN_OPTIONS="$untraced_leaks"
    timeout -k 5 60 strace -qq -o "$dir.strace" -P /dev/null
    -e trace=openat -e inject=openat:error=ENOENT -- "${elemfit[@]}")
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
    expect_files "$dir" PARNEW.DAT=ref:PARNEW.DAT FIT.DAT=ref:FIT.DAT
  else
    [ -z "$(ls -A "$dir")" ] || problem "files appeared: $(ls -A "$dir")"
    [ -s "$dir.out" ] && problem "standard output: $(head -c 200 "$dir.out")"
    [ "$how" = err ] ||
      expect_one_err_line "$dir" "^elemfit: descriptor [0-9] is closed and cannot be filled: /dev/null: No such file or directory$"
    grep -q 'INJECTED' "$dir.strace" || problem "the open of /dev/null was not made to fail"
  fi
  verdict
}

# A signal that ends the run (SIGINT, SIGTERM, SIGHUP) arriving while a
# record is written and the file cut behind it, or while a picture is saved,
# takes effect just after: elemfit ends by that signal with every file whole
# and no temporary file left. strace holds elemfit inside the window (a
# delay after the record's write, or after the picture's temporary file is
# made: the first fchmod is FIT.PNG's, the second FIT.SVG's) until the
# signal has been sent. Each old file is longer than what the run writes,
# and the window is at a file's first record, so a missing cut would show.
signal_during_write() {
  local name sig call when par fit png svg dir f
  local delay="delay_exit=60000000"
  IFS='|' read -r name sig call when par fit png svg <<<"$1"
  # qemu-user keeps the lowest real-time signals of the host for itself and
  # hands the program another signal for the one sent to it.
  [ "$sig" != RTMIN ] ||
    skip_under_emulator "the host's lowest real-time signal is the emulator's own"
  need_driver strace
  head -c 400 /dev/zero | tr '\0' o >"$work/old-long"
  head -c 34 "$ref/FIT.DAT" >"$work/fit-one-record"
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  for f in PARNEW.DAT FIT.DAT FIT.PNG FIT.SVG; do cp "$work/old-long" "$dir/$f"; done
  drive "$dir" "$work/enter2" signal "$sig" "^[0-9]+ +$call\(.*\(DELAYED\)" \
    -e trace="$call" -e inject="$call:$delay:when=$when"
  [ "$outcome" = "signal $sig" ] || problem "elemfit ended: $outcome, expected signal $sig"
  if [ "$par" = ref ]; then par=ref:PARNEW.DAT; else par=work:$par; fi
  if [ "$fit" = ref ]; then fit=ref:FIT.DAT; else fit=work:$fit; fi
  if [ "$png" = ref ]; then png=ref:FIT.PNG; else png=work:$png; fi
  if [ "$svg" = ref ]; then svg=ref:FIT.SVG; else svg=work:$svg; fi
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT="$par" FIT.DAT="$fit" \
    FIT.PNG="$png" FIT.SVG="$svg"
  expect_no_temp "$dir"
  verdict
}

# A signal while elemfit waits for the keyboard ends the run at once, as
# always: nothing holds it back there.
signal_during_wait() {
  local name sig dir
  IFS='|' read -r name sig <<<"$1"
  need_driver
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
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
    FIT.DAT=work:old-fit FIT.PNG=absent FIT.SVG=absent
  verdict
}

# FIT.PNG and FIT.SVG are treated like the other result files: one that may
# not be written is left alone (one line on standard error, the run goes
# on), and a symbolic link is followed, its target replaced (the temporary
# file made beside the target) and the link kept. Only a regular file is
# replaced: a picture that is a directory stays one, with its contents, and
# one that is (or leads to) a device, a FIFO or the file that standard
# output goes to stays as it is, without blocking. The device is a null
# device made in the scratch directory (root only), so that the system's
# own is safe whatever happens. A replaced picture keeps its mode (600 under
# umask 022) and, where it may be set, its group. The other picture, the
# console and the other files are those of a sound run.
picture_case() {
  local name pic who layout err dir ext other old files=() group=
  IFS='|' read -r name pic who layout err <<<"$1"
  [ "$who" = user ] && need_user
  ext=${pic#FIT.}
  ext=${ext,,}
  old=work:old-$ext
  if [ "$pic" = FIT.PNG ]; then other=FIT.SVG; else other=FIT.PNG; fi
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  mkdir "$dir/pics"
  case "$layout" in
    read-only) cp "$work/old-$ext" "$dir/$pic"; chmod 444 "$dir/$pic"
      files=("$pic=$old") ;;
    link) cp "$work/old-$ext" "$dir/pics/chart.$ext"
      ln -s "pics/chart.$ext" "$dir/$pic"
      files=("$pic=link:pics/chart.$ext" "pics/chart.$ext=ref:$pic") ;;
    dangling-link) ln -s "pics/chart.$ext" "$dir/$pic"
      files=("$pic=link:pics/chart.$ext" "pics/chart.$ext=ref:$pic") ;;
    link-chain) cp "$work/old-$ext" "$dir/pics/chart.$ext"
      ln -s "pics/chart.$ext" "$dir/chain.$ext"; ln -s "chain.$ext" "$dir/$pic"
      files=("$pic=link:chain.$ext" "chain.$ext=link:pics/chart.$ext"
        "pics/chart.$ext=ref:$pic") ;;
    link-to-read-only) cp "$work/old-$ext" "$dir/pics/chart.$ext"
      chmod 444 "$dir/pics/chart.$ext"; ln -s "pics/chart.$ext" "$dir/$pic"
      files=("$pic=link:pics/chart.$ext" "pics/chart.$ext=$old") ;;
    directory) mkdir "$dir/$pic"; cp "$work/old-$ext" "$dir/$pic/kept"
      files=("$pic=dir" "$pic/kept=$old") ;;
    link-to-device) mknod "$dir/pics/null" c 1 3 2>/dev/null ||
        skip "no device node can be made here (not root)"
      ln -s pics/null "$dir/$pic"
      files=("$pic=link:pics/null" "pics/null=chardev") ;;
    fifo) mkfifo "$dir/$pic"; files=("$pic=fifo") ;;
    link-to-stdout) ln -s /dev/stdout "$dir/$pic"
      files=("$pic=link:/dev/stdout") ;;
    mode-600) cp "$work/old-$ext" "$dir/$pic"; chmod 600 "$dir/$pic"
      chgrp 65534 "$dir/$pic" 2>/dev/null && group=65534
      umask 022
      files=("$pic=ref:$pic") ;;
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
    expect_one_err_line "$dir" "^elemfit: ${pic/./\\.} not saved: .*$err$"
  fi
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
    FIT.DAT=ref:FIT.DAT "$other=ref:$other" "${files[@]}"
  if [ "$layout" = mode-600 ]; then
    [ "$(stat -c %a "$dir/$pic")" = 600 ] ||
      problem "$pic has mode $(stat -c %a "$dir/$pic"), expected 600"
    [ -z "$group" ] || [ "$(stat -c %g "$dir/$pic")" = "$group" ] ||
      problem "$pic has group $(stat -c %g "$dir/$pic"), expected $group"
  fi
  expect_no_temp "$dir"
  expect_no_temp "$dir/pics"
  verdict
}

# A working directory that the unprivileged user may not write, holding
# result files that it may: neither picture can be made (one line on
# standard error each), and the run goes on with the console and the other
# files of a sound run. Old pictures keep their bytes; no file appears.
pictures_in_read_only_directory() {
  local name old dir png=absent svg=absent
  IFS='|' read -r name old <<<"$1"
  need_user
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  touch "$dir/PARNEW.DAT" "$dir/FIT.DAT"
  chmod 666 "$dir/PARNEW.DAT" "$dir/FIT.DAT"
  if [ "$old" = old ]; then
    cp "$work/old-png" "$dir/FIT.PNG"
    cp "$work/old-svg" "$dir/FIT.SVG"
    chmod 666 "$dir/FIT.PNG" "$dir/FIT.SVG"
    png=work:old-png svg=work:old-svg
  fi
  ls -A "$dir" >"$work/before-run"
  chmod 555 "$dir"
  launch "$dir" "$work/enter2" user
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$ref.out" || problem "console differs from the reference run"
  expect_err_lines "$dir" '^elemfit: FIT\.PNG not saved: .*Permission denied$' \
    '^elemfit: FIT\.SVG not saved: .*Permission denied$' \
    '^elemfit: FIT\.JSON not saved: .*Permission denied$'
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
    FIT.DAT=ref:FIT.DAT FIT.PNG="$png" FIT.SVG="$svg"
  ls -A "$dir" | cmp -s - "$work/before-run" ||
    problem "files appeared: $(ls -A "$dir" | tr '\n' ' ')"
  verdict
}

# --help, --version or a run whose standard output is a pipe nobody reads:
# status 1 with the reason on standard error, never SIGPIPE.
closed_pipe() {
  local name args dir
  IFS='|' read -r name args <<<"$1"
  need_driver
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  # shellcheck disable=SC2086
  drive "$dir" "$work/enter2" stdout-closed-pipe $args
  [ "$outcome" = "exit 1" ] || problem "elemfit ended: $outcome, expected exit 1"
  expect_one_err_line "$dir" '^elemfit: standard output: Broken pipe$'
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=absent FIT.DAT=absent
  verdict
}

# A record is never written into the file that a standard stream goes to:
# the run ends with IO-09 before writing a byte there, and that file holds
# what it held (the keyboard's lines, standard error's nothing) or exactly
# the console's bytes. The files written before keep their bytes.
console_file_case() {
  local name file stream how before dir target dev other
  IFS='|' read -r name file stream how before <<<"$1"
  dir=$(new_case "$name")
  cp "$sample" "$dir/ELEMENT.DAT"
  cp "$work/old-fit" "$dir/FIT.DAT"
  cp "$work/enter2" "$dir.in"
  : >"$dir.out"
  : >"$dir.err"
  case "$stream" in
    input) target=$dir.in dev=/dev/stdin ;;
    output) target=$dir.out dev=/dev/stdout ;;
    error) target=$dir.err dev=/dev/stderr ;;
  esac
  rm -f "$dir/$file"
  if [ "$how" = link ]; then
    ln -s "$dev" "$dir/$file"
  else
    ln "$target" "$dir/$file"
  fi
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$dir.in" >>"$dir.out" 2>>"$dir.err")
  status=$?
  expect_diagnostic "$dir" 1 "$before" IO-09
  grep -aq "^\*ERR\* IO-09 $file: the file is this run's own standard $stream"$'\r$' "$dir.out" ||
    problem "no diagnostic that $file is standard $stream: $(grep -a ERR "$dir.out")"
  [ "$(tr -dc '\000' <"$dir.out" | wc -c)" -eq 0 ] || problem "the console holds NUL bytes"
  tail -c +"$(($(stat -c %s "$work/$before") + 1))" "$dir.out" | tail -n +2 |
    grep -Eavq $'^  (at|called from) [^\r]*\r$' &&
    problem "the console holds more than the lines before the diagnostic and its own"
  cmp -s "$dir.in" "$work/enter2" || problem "the keyboard's file was changed"
  [ -s "$dir.err" ] && problem "standard error holds: $(head -c 300 "$dir.err" | od -c | head -n 3)"
  if [ "$how" = link ]; then
    expect_files "$dir" "$file=link:$dev"
  else
    [ "$dir/$file" -ef "$target" ] || problem "$file is no longer a link of standard $stream's file"
  fi
  if [ "$file" = PARNEW.DAT ]; then other=FIT.DAT=work:old-fit
  else other=PARNEW.DAT=ref:PARNEW.DAT; fi
  expect_files "$dir" ELEMENT.DAT="$sample" "$other" FIT.PNG=absent \
    FIT.SVG=absent FIT.JSON=absent
  verdict
}

# A run started while another waits at PRESS ENTER in the same directory
# ends at once, with status 1 and one line on standard error, having changed
# no file: not even a missing ELEMENT.DAT is created. --cut, which only
# reads, answers meanwhile, with status 5: there is no FIT.JSON yet. The first run then completes as a sound run.
second_run_in_one_directory() {
  local dir first_status i snap_before snap_after
  dir=$(new_case second-run-in-one-directory)
  cp "$sample" "$dir/ELEMENT.DAT"
  rm -f "$dir.in"
  mkfifo "$dir.in"
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$dir.in" >"$dir.out" 2>"$dir.err") &
  local first=$!
  exec 7<>"$dir.in"   # never waits for the reader
  for ((i = 0; i < 300; i++)); do
    grep -aq '^PRESS ENTER' "$dir.out" && break
    sleep 0.1
  done
  grep -aq '^PRESS ENTER' "$dir.out" || problem "the first run did not reach PRESS ENTER"
  snapshot() {
    (cd "$dir" && find . -printf '%p %s %T@ %m\n' | sort && cat ./* 2>/dev/null | cksum)
  }
  # ELEMENT.DAT is closed during the wait; the second run must not create it.
  mv "$dir/ELEMENT.DAT" "$work/moved.dat"
  snap_before=$(snapshot)
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" >"$dir.second.out" 2>"$dir.second.err")
  status=$?
  snap_after=$(snapshot)
  [ "$status" -eq 1 ] || problem "the second run ended with status $status, expected 1"
  [ -s "$dir.second.out" ] && problem "the second run wrote on standard output: $(head -c 200 "$dir.second.out")"
  [ "$(cat "$dir.second.err")" = "elemfit: another elemfit run is working in this directory" ] &&
    [ "$(wc -l <"$dir.second.err")" -eq 1 ] ||
    problem "the second run's standard error is not the one line: $(head -c 300 "$dir.second.err")"
  [ "$snap_before" = "$snap_after" ] || problem "the second run changed the directory:" \
    "$(diff <(echo "$snap_before") <(echo "$snap_after") | head -n 6)"
  mv "$work/moved.dat" "$dir/ELEMENT.DAT"
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" --cut 145 6 >"$dir.cut.out" 2>"$dir.cut.err")
  # FIT.JSON is written only after the wait: the lengths are unchecked (5).
  [ $? -eq 5 ] && grep -aq '^ *145\.000 ' "$dir.cut.out" ||
    problem "--cut did not answer while the run waits: $(head -c 300 "$dir.cut.out" "$dir.cut.err")"
  printf '\n\n' >&7
  exec 7>&-
  wait "$first"
  first_status=$?
  rm -f "$dir.in"
  [ "$first_status" -eq 0 ] || problem "the first run ended with status $first_status"
  cmp -s "$dir.out" "$ref.out" || problem "the first run's console differs from a sound run's"
  cmp -s "$dir.err" "$ref.err" || problem "the first run's standard error differs from a sound run's"
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
    FIT.DAT=ref:FIT.DAT FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG FIT.JSON=ref:FIT.JSON
  verdict
}

# The same in a directory its user may write but not read (mode 0300), where
# the directory itself cannot be opened to lock it: the runs, as the
# unprivileged user, lock .elemfit.lock instead, which the first creates
# empty and leaves in place; the second ends at once, changing nothing else.
second_run_in_an_unlistable_directory() {
  local dir first first_status i
  need_user
  dir=$(new_case second-run-in-an-unlistable-directory)
  cp "$sample" "$dir/ELEMENT.DAT"
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$dir"
  chmod 300 "$dir"
  rm -f "$dir.in"
  mkfifo "$dir.in"
  chmod 666 "$dir.in"
  (cd "$dir" && exec timeout -k 5 60 "${as_user[@]}" "${elemfit[@]}" <"$dir.in" >"$dir.out" 2>"$dir.err") &
  first=$!
  exec 7<>"$dir.in"
  for ((i = 0; i < 300; i++)); do
    grep -aq '^PRESS ENTER' "$dir.out" && break
    sleep 0.1
  done
  grep -aq '^PRESS ENTER' "$dir.out" || problem "the first run did not reach PRESS ENTER"
  (cd "$dir" && exec timeout -k 5 20 "${as_user[@]}" "${elemfit[@]}" <"$work/enter2" >"$dir.second.out" 2>"$dir.second.err")
  status=$?
  [ "$status" -eq 1 ] || problem "the second run ended with status $status, expected 1"
  [ -s "$dir.second.out" ] && problem "the second run wrote on standard output: $(head -c 200 "$dir.second.out")"
  [ "$(cat "$dir.second.err")" = "elemfit: another elemfit run is working in this directory" ] ||
    problem "the second run's standard error: $(head -c 300 "$dir.second.err")"
  printf '\n\n' >&7
  exec 7>&-
  wait "$first"
  first_status=$?
  rm -f "$dir.in"
  chmod 700 "$dir"
  [ "$first_status" -eq 0 ] || problem "the first run ended with status $first_status"
  cmp -s "$dir.out" "$ref.out" || problem "the first run's console differs from a sound run's"
  expect_files "$dir" ELEMENT.DAT="$sample" PARNEW.DAT=ref:PARNEW.DAT \
    FIT.DAT=ref:FIT.DAT FIT.PNG=ref:FIT.PNG FIT.SVG=ref:FIT.SVG FIT.JSON=ref:FIT.JSON \
    .elemfit.lock=/dev/null
  [ "$(LC_ALL=C ls -A "$dir" | tr '\n' ' ')" = ".elemfit.lock ELEMENT.DAT FIT.DAT FIT.JSON FIT.PNG FIT.SVG PARNEW.DAT " ] ||
    problem "files left: $(ls -A "$dir" | tr '\n' ' ')"
  verdict
}

# elemfit run where there is no table (ELEMENT.DAT is created empty) ends
# with KO-01 and leaves PARNEW.DAT with the unfitted p1 and FIT.JSON with 0
# elements. --cut then refuses: status 2, one line on standard error saying
# what to do, nothing on standard output, and no file changed.
cut_after_an_empty_table() {
  local dir before
  dir=$(new_case cut-after-an-empty-table)
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" <"$work/enter2" >"$dir.out" 2>"$dir.err")
  status=$?
  { [ "$status" -eq 1 ] && grep -aq 'KO-01' "$dir.out"; } ||
    problem "the run on an empty table: status $status, $(head -c 200 "$dir.out")"
  before=$(cd "$dir" && ls -l --time-style=full-iso && cat ./* | cksum)
  (cd "$dir" && exec timeout -k 5 60 "${elemfit[@]}" --cut 145 6 >"$dir.cut.out" 2>"$dir.cut.err")
  status=$?
  [ "$status" -eq 2 ] || problem "--cut ended with status $status, expected 2"
  [ -s "$dir.cut.out" ] && problem "--cut wrote on standard output: $(head -c 200 "$dir.cut.out")"
  [ "$(cat "$dir.cut.err")" = "elemfit: --cut: PARNEW.DAT holds no fit (FIT.JSON has 0 elements); correct ELEMENT.DAT and run elemfit again" ] &&
    [ "$(wc -l <"$dir.cut.err")" -eq 1 ] ||
    problem "--cut's standard error is not the one line: $(head -c 300 "$dir.cut.err")"
  [ "$before" = "$(cd "$dir" && ls -l --time-style=full-iso && cat ./* | cksum)" ] ||
    problem "--cut changed a file"
  verdict
}

# ---------------------------------------------------------------------------
# A table that ends early at a line whose element number is blank or 0.
#   blank-number: the sample with line 3's number blanked runs exactly as
#     the sample's first two lines do; standard error gains one line that
#     names line 3 and the 6 element lines after it.
#   fifo: ELEMENT.DAT is a FIFO holding the sample's first three lines, a 0
#     and more elements, whose writer stays open: elemfit does not wait for
#     more lines behind the 0 (a FIFO is not looked into), so the run is the
#     three-element run, without a note.
#   nul-tail: three elements and a 0, then 4 GiB of NUL bytes (a sparse
#     file): no element line, no note, and at most 64 KiB behind the 0 are
#     read (strace counts the bytes read from ELEMENT.DAT).
table_ends_early() {
  local name kind dir want t read_bytes most
  IFS='|' read -r name kind <<<"$1"
  dir=$(new_case "$name")
  t="$dir/ELEMENT.DAT"
  case "$kind" in
    blank-number)
      want=$(new_case reference2)
      head -n 2 "$sample" >"$want/ELEMENT.DAT"
      launch "$want" "$work/enter2"
      { head -n 2 "$sample"; sed -n 3p "$sample" | sed 's/^../  /'; tail -n +4 "$sample"; } >"$t"
      cp "$t" "$work/blanked.dat"
      native_twin "$dir"
      launch "$dir" "$work/enter2"
      same_as_native "$dir" "$work/enter2"
      expect_one_err_line "$dir" '^elemfit: ELEMENT\.DAT line 3: the element number \(columns 1-2\) is blank, which ends the table; 6 lines after it that read as elements were not read \(2 elements loaded\)$'
      expect_files "$dir" ELEMENT.DAT=work:blanked.dat ;;
    fifo)
      reference3
      want=$ref3
      mkfifo "$t"
      exec 8<>"$t"   # a writer that stays, without waiting for a reader
      { head -n 3 "$sample"; printf ' 0\r\n'; tail -n +4 "$sample"; } >&8
      (cd "$dir" && exec timeout -k 5 20 "${elemfit[@]}" <"$work/enter2" >"$dir.out" 2>"$dir.err")
      status=$?
      exec 8>&-
      [ -p "$t" ] || problem "ELEMENT.DAT is no longer a FIFO"
      [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")" ;;
    nul-tail)
      need_driver strace
      reference3
      want=$ref3
      { head -n 3 "$sample"; printf ' 0\r\n'; } >"$t"
      most=$(($(stat -c %s "$t") + 65536))
      truncate -s +4G "$t"
      (cd "$dir" && exec env ASAN_OPTIONS="$untraced_leaks" timeout -k 5 60 \
        strace -f -qq -o "$dir.strace" -e trace=read -P "$t" -- "${elemfit[@]}" \
        <"$work/enter2" >"$dir.out" 2>"$dir.err")
      status=$?
      [ -s "$dir.err" ] && problem "standard error: $(head -c 200 "$dir.err")"
      read_bytes=$(sed -nE 's/^([0-9]+ +)?read\(.*= ([0-9]+)$/\2/p' "$dir.strace" | awk '{ s += $1 } END { print s + 0 }')
      [ "$read_bytes" -le "$most" ] ||
        problem "$read_bytes bytes of ELEMENT.DAT read, at most $most expected"
      rm -f "$t"
      echo "      ($read_bytes bytes read)" ;;
  esac
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$dir.out" "$want.out" || problem "console differs from the run on the lines before the end"
  expect_files "$dir" PARNEW.DAT="$want/PARNEW.DAT" FIT.DAT="$want/FIT.DAT" \
    FIT.PNG="$want/FIT.PNG" FIT.SVG="$want/FIT.SVG" FIT.JSON="$want/FIT.JSON"
  verdict
}

eval "${run_of[$name]}"
# Every scenario ends in verdict or skip.
problem "the scenario ended without a verdict"
verdict
