#!/usr/bin/env bash
# elemfit.exe under Wine beside the native elemfit, end to end.
#
# Every case runs both programs in scratch directories laid out alike, with
# the same keyboard input, and requires the same exit status, the same
# console bytes (after a diagnostic's "*ERR* XX-NN " only the message text
# may differ), the same bytes in ELEMENT.DAT, PARNEW.DAT, FIT.DAT, FIT.SVG
# and FIT.JSON, the same pixels in FIT.PNG, no other file left behind and the same
# standard error (a note on a table cut short word for word, a picture that
# could not be saved up to the system's message). The sample's run must also give the checked-in golden files. Then
# --cut on the sample's results and every refusal of it. Then
# the faults that only Windows has: a result file or the picture held open
# by another program, the read-only attribute, a picture that standard
# output goes to, a working directory with non-ASCII characters, no standard
# input at all.
#
# Usage: e2e.sh NATIVE_ELEMFIT ELEMFIT_EXE SOURCE_DIR HOLD_FILE_EXE
# The environment names the Wine loader in WINE and a prefix that is set up
# already in WINEPREFIX.

set -u
native=$(realpath "${1:?usage: e2e.sh NATIVE_ELEMFIT ELEMFIT_EXE SOURCE_DIR HOLD_FILE_EXE}")
exe=$(realpath "${2:?}")
src=$(realpath "${3:?}")
hold=$(realpath "${4:?}")
wine=${WINE:?WINE names the wine64 loader}
: "${WINEPREFIX:?WINEPREFIX names a prefix that is set up}"
# Wine turns the working directory's path into Windows characters by the
# locale: a UTF-8 one, so that any path can be reached.
export WINEDEBUG=-all LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/elemfit-wine-XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT

passed=0 failed=0
problems=()
problem() { problems+=("$*"); }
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

# Runs a program in directory $1 with keyboard file $2 ("closed": none) and
# arguments; console to $1.out, standard error to $1.err, status to $status.
status=0
launch() {
  local dir=$1 input=$2
  shift 2
  if [ "$input" = closed ]; then
    (cd "$dir" && exec timeout -k 5 120 "$@" <&- >"$dir.out" 2>"$dir.err")
  else
    (cd "$dir" && exec timeout -k 5 120 "$@" <"$input" >"$dir.out" 2>"$dir.err")
  fi
  status=$?
}
run_native() { launch "$1" "$2" "$native" "${@:3}"; }
# Under load, Wine has been seen to end a run with nothing printed at all
# (about once in several hundred runs, never twice in a row), where every
# run of elemfit prints something: such a run is tried once more, and said.
run_exe() {
  launch "$1" "$2" "$wine" "$exe" "${@:3}"
  if [ ! -s "$1.out" ] && [ ! -s "$1.err" ]; then
    echo "note: elemfit.exe${3:+ ${*:3}} printed nothing (exit status $status); trying again"
    launch "$1" "$2" "$wine" "$exe" "${@:3}"
  fi
}

# The console up to and including a diagnostic's "*ERR* XX-NN ".
console_head() {
  local at
  at=$(grep -abo '\*ERR\* [A-Z][A-Z]-[0-9][0-9] ' "$1" | head -n 1 | cut -d: -f1)
  if [ -n "$at" ]; then head -c "$((at + 12))" "$1"; else cat "$1"; fi
}

# Standard error with the system's message cut from a picture's note.
stderr_head() { sed -E 's/^(elemfit: FIT\.(PNG|SVG|JSON) not saved: [^:]*:).*/\1/' "$1"; }

# The decoded pixels of a PNG file, as raw RGB.
pixels() { convert "$1" -depth 8 rgb:- 2>/dev/null; }

# Compares scenario directories $1 (native) and $2 (Windows).
same_results() {
  local n=$1 w=$2 f
  [ "$status_n" -eq "$status" ] ||
    problem "exit status $status, native $status_n"
  cmp -s <(console_head "$n.out") <(console_head "$w.out") || {
    problem "console differs from the native run:"
    problem "$(cmp <(console_head "$n.out") <(console_head "$w.out") 2>&1)"
  }
  # Trace lines follow a diagnostic's first line in both.
  [ "$(wc -l <"$n.out")" -eq "$(wc -l <"$w.out")" ] ||
    problem "$(wc -l <"$w.out") console lines, native $(wc -l <"$n.out")"
  cmp -s <(stderr_head "$n.err") <(stderr_head "$w.err") ||
    problem "standard error: $(head -c 200 "$w.err"), native: $(head -c 200 "$n.err")"
  for f in ELEMENT.DAT PARNEW.DAT FIT.DAT FIT.SVG FIT.JSON; do
    if [ -d "$n/$f" ] || [ -d "$w/$f" ]; then
      [ -d "$n/$f" ] && [ -d "$w/$f" ] || problem "$f is a directory in one run only"
    elif [ -e "$n/$f" ] || [ -e "$w/$f" ]; then
      cmp -s "$n/$f" "$w/$f" || problem "$f differs from the native run"
    fi
  done
  if [ -e "$n/FIT.PNG" ] || [ -e "$w/FIT.PNG" ]; then
    if [ ! -e "$w/FIT.PNG" ] || [ ! -e "$n/FIT.PNG" ]; then
      problem "FIT.PNG written by one run only"
    elif ! file "$w/FIT.PNG" | grep -q '4-bit colormap'; then
      problem "FIT.PNG is no 4-bit indexed PNG: $(file -b "$w/FIT.PNG")"
    elif ! cmp -s <(pixels "$n/FIT.PNG") <(pixels "$w/FIT.PNG"); then
      problem "FIT.PNG pixels differ from the native run"
    fi
  fi
  [ "$(cd "$n" && ls -A)" = "$(cd "$w" && ls -A)" ] ||
    problem "files: $(cd "$w" && ls -A | tr '\n' ' '), native: $(cd "$n" && ls -A | tr '\n' ' ')"
}

# Lays out a scenario twice: $1 name, $2 ELEMENT.DAT source ("none" for no
# file), then NAME=FILE pairs of further files. Prints nothing; sets $n, $w.
lay_out() {
  local name=$1 table=$2 spec d
  shift 2
  n="$work/$name.native" w="$work/$name.win"
  rm -rf "$n" "$w"
  mkdir -p "$n" "$w"
  for d in "$n" "$w"; do
    [ "$table" = none ] || cp "$table" "$d/ELEMENT.DAT"
    for spec in "$@"; do cp "${spec#*=}" "$d/${spec%%=*}"; done
  done
}

# Runs one scenario both ways and compares: $1 name, $2 table, $3 keyboard
# file, then further files, then "--" and arguments.
scenario() {
  local name=$1 table=$2 input=$3 files=() args=()
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do files+=("$1"); shift; done
  [ "${1:-}" = -- ] && { shift; args=("$@"); }
  lay_out "$name" "$table" "${files[@]}"
  run_native "$n" "$input" "${args[@]}"
  status_n=$status
  run_exe "$w" "$input" "${args[@]}"
  same_results "$n" "$w"
}

# A keyboard file named $1 with the bytes that printf makes of $2.
k() { printf "$2" >"$work/kb-$1"; echo "$work/kb-$1"; }
sample="$src/examples/ELEMENT.DAT"
corpus="$src/tests/fuzz/corpus/loader"
printf 'old report\r\n' >"$work/old-fit"
head -c 5000 /dev/zero | tr '\0' f >"$work/long-fit"
head -c 5000 /dev/zero | tr '\0' p >"$work/long-par"
enter2=$(k enter2 '\n\n')

# ---------------------------------------------------------------------------
# The sample: the golden console, FIT.DAT, PARNEW.DAT and FIT.SVG.
scenario sample "$sample" "$enter2"
cmp -s "$w.out" "$src/tests/golden/sample.console" ||
  problem "console differs from tests/golden/sample.console"
cmp -s "$w/FIT.DAT" "$src/tests/golden/sample.FIT.DAT" ||
  problem "FIT.DAT differs from tests/golden/sample.FIT.DAT"
cmp -s "$w/PARNEW.DAT" "$src/tests/golden/sample.PARNEW.DAT" ||
  problem "PARNEW.DAT differs from tests/golden/sample.PARNEW.DAT"
cmp -s "$w/FIT.SVG" "$src/docs/fit-sample.svg" ||
  problem "FIT.SVG differs from docs/fit-sample.svg"
cmp -s "$w/FIT.JSON" "$src/tests/golden/sample.FIT.JSON" ||
  problem "FIT.JSON differs from tests/golden/sample.FIT.JSON"
grep -aq $'[^\r]$' "$w.out" && problem "a console line without CR LF"
verdict "sample table gives the golden files"
press=$(grep -abo 'PRESS ENTER' "$w.out" | cut -d: -f1)
through_press="$work/through-press"
head -c "$((press + 13))" "$w.out" >"$through_press"
before_press="$work/before-press"
head -c "$press" "$w.out" >"$before_press"

# ---------------------------------------------------------------------------
# Keyboard answers. Each row: name and the keyboard's bytes.
keyboard_cases=(
  'empty-lines|\n\n'
  'blank-and-digit| x\n5\n'
  'cr-lf|\r\n\r\n'
  'last-line-without-lf|\n7'
  'letter|y\n'
  'sign|+\n'
  'tab|\t\n'
  'end-of-input|'
  'ctrl-z|\032\n\n'
  'ctrl-z-later-in-the-line|5\032\n\n'
  'letter-at-the-chart|\nq\n'
  'end-of-input-at-the-chart|\n'
  'binary|\000\377\376\200binary\n\n'
)
for row in "${keyboard_cases[@]}"; do
  IFS='|' read -r name bytes <<<"$row"
  scenario "keyboard-$name" "$sample" "$(k "$name" "$bytes")" FIT.DAT="$work/old-fit"
  verdict "keyboard: $name"
done

# ---------------------------------------------------------------------------
# Element tables: refusals, odd lines, no table at all.
for t in ten-rows six-diameters misnumbered huge-diameter ctrl-z \
         negative-and-tab nul-byte implied-point; do
  scenario "table-$t" "$corpus/$t" "$enter2" FIT.DAT="$work/old-fit"
  verdict "element table: $t (status $status)"
done
scenario table-missing none "$enter2"
verdict "element table: missing (status $status)"
lay_out table-is-a-directory none
mkdir "$n/ELEMENT.DAT" "$w/ELEMENT.DAT"
run_native "$n" "$enter2"; status_n=$status
run_exe "$w" "$enter2"
same_results "$n" "$w"
verdict "element table: a directory (status $status)"

# Tables cut short, with the note on standard error. Each row: name, line,
# and the sed expression that spoils that line of the sample.
note_cases=(
  'tab-in-the-length-field|4|s/^\(.\{14\}\)./\1\t/'
  'comma-in-the-diameter|2|s/6\.000/6,000/'
  'number-too-large|3|s/   130\.158/   1.0E400/'
  'every-line-unreadable|1,$|s/.*/x/'
  'ctrl-z-before-text|5|s/^/\x1a/'
  'ctrl-z-before-blanks|10,$|s/.*/\x1a  \r/'
)
for row in "${note_cases[@]}"; do
  IFS='|' read -r name lines expr <<<"$row"
  sed "${lines}${expr}" "$sample" >"$work/note-$name"
  scenario "note-$name" "$work/note-$name" "$enter2" FIT.DAT="$work/old-fit"
  case "$name" in
    ctrl-z-before-blanks) [ -s "$w.err" ] && problem "a note where the table ends normally" ;;
    *) grep -q '^elemfit: ELEMENT.DAT line [0-9]*: .* loaded)$' "$w.err" ||
         problem "no note: $(head -c 200 "$w.err")" ;;
  esac
  verdict "table cut short: $name"
done

# FIT.SVG that is a directory: one line on standard error, the run goes on.
lay_out svg-is-a-directory "$sample"
mkdir "$n/FIT.SVG" "$w/FIT.SVG"
run_native "$n" "$enter2"; status_n=$status
run_exe "$w" "$enter2"
same_results "$n" "$w"
[ "$(wc -l <"$w.err")" -eq 1 ] || problem "standard error: $(head -c 200 "$w.err")"
verdict "FIT.SVG is a directory (status $status)"

# Generated tables at the edges of the chart's ranges: the same FIT.SVG.
svg_cases=(
  'one-element| 1     6.000  1480.000    94.606\n 0\n'
  'one-length| 1     6.000   500.000   280.000\n 2     8.000   500.000   281.000\n 3    10.000   500.000   282.000\n'
  'tiny-and-huge-lengths| 1     6.000     0.001   280.000\n 2     8.000999999.999   281.000\n'
  'huge-residual| 1     6.000  1480.000999999.999\n 2     6.000  1205.500   112.698\n'
  'no-element| 0\n'
)
for row in "${svg_cases[@]}"; do
  IFS='|' read -r name rows <<<"$row"
  printf "$rows" >"$work/svg-$name"
  scenario "svg-$name" "$work/svg-$name" "$enter2"
  verdict "FIT.SVG at the edges: $name (status $status)"
done

# A fit that did not converge (an element of negative length keeps its
# model frequency below zero): status 3, and the warning after the note on
# FIT.PNG, as in the native build.
printf ' 1     6.000  1000.000   130.000\n 2     6.000  -600.000   300.000\n' \
  >"$work/not-converged"
scenario not-converged "$work/not-converged" "$enter2"
[ "$status" -eq 3 ] || problem "exit status $status, expected 3"
[ "$(tail -n 1 "$w.err")" = "elemfit: the fit did not reach the best p1 (the model frequency of element 2 is zero or below); do not use PARNEW.DAT or the lengths from it" ] ||
  problem "standard error: $(head -c 300 "$w.err")"
grep -q '"converged": false,' "$w/FIT.JSON" || problem "FIT.JSON: $(head -c 300 "$w/FIT.JSON")"
verdict "a fit that did not converge exits with 3"

scenario replaced-whole "$sample" "$enter2" FIT.DAT="$work/long-fit" PARNEW.DAT="$work/long-par"
verdict "result files are replaced whole"

for opt in --help --version; do
  scenario "option$opt" none "$enter2" -- "$opt"
  cmp -s "$n.out" "$w.out" || problem "$opt prints other bytes"
  verdict "$opt"
done

# ---------------------------------------------------------------------------
# --cut on the sample's results: the same lengths and notes as the native
# build, and no file touched; then without FIT.JSON.
golden_par="$src/tests/golden/sample.PARNEW.DAT"
golden_json="$src/tests/golden/sample.FIT.JSON"
# The sample's FIT.JSON says that its fit converged; a copy says it did not.
converged_json=$golden_json
sed -e 's/^  "converged": true,$/  "converged": false,/' \
    -e 's/^  "verdict": "",$/  "verdict": "still moving at the iteration limit",/' \
    "$golden_json" >"$work/json-not-converged"
sample_145='^      145.000       6.000    893.97      890.38       897.58           132.6$'
# Directory $1 holds exactly ELEMENT.DAT and the files named after it, with
# the bytes of the files given (NAME=FILE).
untouched() {
  local dir=$1 spec names=ELEMENT.DAT
  shift
  for spec in "$@"; do
    names+=" ${spec%%=*}"
    cmp -s "$dir/${spec%%=*}" "${spec#*=}" || problem "${spec%%=*} was changed"
  done
  [ "$(cd "$dir" && ls -A | sort | tr '\n' ' ')" = "$(tr ' ' '\n' <<<"$names" | sort | tr '\n' ' ')" ] ||
    problem "files: $(cd "$dir" && ls -A | tr '\n' ' ')"
}
scenario cut-sample "$sample" "$enter2" PARNEW.DAT="$golden_par" FIT.JSON="$converged_json" \
  -- --cut 145 6 28 6
[ "$status" -eq 0 ] || problem "exit status $status, expected 0"
{ head -n 1 "$w.out" | grep -q '^frequency_mhz diameter_mm length_mm pi95_low_mm pi95_high_mm trim_khz_per_mm$' &&
  grep -q "$sample_145" "$w.out"; } || problem "standard output: $(head -c 300 "$w.out")"
grep -aq $'\r' "$w.out" && problem "a CR in the output of --cut"
[ "$(wc -l <"$w.err")" -eq 1 ] || problem "standard error: $(head -c 300 "$w.err")"
untouched "$w" PARNEW.DAT="$golden_par" FIT.JSON="$converged_json"
verdict "--cut on the sample's results"
# Without FIT.JSON: status 5, a line says that the fit could not be
# checked, and one for each row why its interval is n/a.
scenario cut-without-fit-json "$sample" "$enter2" PARNEW.DAT="$golden_par" -- --cut 145 6
[ "$status" -eq 5 ] || problem "exit status $status, expected 5 (unchecked)"
grep -q '893.97  *n/a  *n/a  *132\.6$' "$w.out" || problem "standard output: $(head -c 300 "$w.out")"
{ [ "$(wc -l <"$w.err")" -eq 2 ] &&
  grep -q '^elemfit: the fit could not be checked (there is no FIT.JSON here); ' "$w.err" &&
  grep -q '^elemfit: 145.000 MHz on 6.000 mm: the interval is n/a: ' "$w.err"; } ||
  problem "standard error: $(head -c 300 "$w.err")"
untouched "$w" PARNEW.DAT="$golden_par"
verdict "--cut without FIT.JSON"

# The refusals: status 2, one line on standard error (word for word the
# native one), nothing on standard output, no file touched. Each row: name,
# the PARNEW.DAT laid out (golden, none, short, p2-one; not-converged: the
# golden one beside a FIT.JSON that says the fit did not converge) and the
# values.
head -c 100 "$golden_par" >"$work/par-short"
{ head -c 12 "$golden_par"; printf '\000\000\000\000\000\000\360\077'; tail -c +21 "$golden_par"; } >"$work/par-p2-one"
cut_cases=(
  'no-pair|golden|'
  'odd|golden|145 6 28'
  'letters|golden|abc 6'
  'negative|golden|145 -5'
  'zero|golden|0 6'
  'nan|golden|nan 6'
  'inf|golden|145 inf'
  'junk|golden|145MHz 6'
  'too-high|golden|5000 6'
  'below-resolution|golden|1e-300 6'
  'not-converged|not-converged|145 6'
  'no-parnew|none|145 6'
  'short-parnew|short|145 6'
  'p2-of-one|p2-one|145 6'
)
for row in "${cut_cases[@]}"; do
  IFS='|' read -r name par values <<<"$row"
  files=(FIT.JSON="$converged_json")
  case "$par" in
    golden) files+=(PARNEW.DAT="$golden_par") ;;
    not-converged) files=(FIT.JSON="$work/json-not-converged" PARNEW.DAT="$golden_par") ;;
    short | p2-one) files+=(PARNEW.DAT="$work/par-$par") ;;
  esac
  # shellcheck disable=SC2086
  scenario "cut-$name" "$sample" "$enter2" "${files[@]}" -- --cut $values
  [ "$status" -eq 2 ] || problem "exit status $status, expected 2"
  [ -s "$w.out" ] && problem "standard output: $(head -c 200 "$w.out")"
  [ "$(wc -l <"$w.err")" -eq 1 ] || problem "standard error: $(head -c 300 "$w.err")"
  untouched "$w" "${files[@]}"
  verdict "--cut refuses: $name"
done
lay_out cut-parnew-is-a-directory "$sample" FIT.JSON="$converged_json"
mkdir "$w/PARNEW.DAT"
run_exe "$w" "$enter2" --cut 145 6
[ "$status" -eq 1 ] || problem "exit status $status, expected 1 (a file that cannot be read)"
[ -s "$w.out" ] && problem "standard output: $(head -c 200 "$w.out")"
{ [ "$(wc -l <"$w.err")" -eq 1 ] && grep -q '^elemfit: PARNEW.DAT cannot be read: .*; run elemfit in this directory first$' "$w.err"; } ||
  problem "standard error: $(head -c 300 "$w.err")"
[ -d "$w/PARNEW.DAT" ] || problem "PARNEW.DAT is no longer a directory"
verdict "--cut fails: PARNEW.DAT is a directory"

# ---------------------------------------------------------------------------
# Faults that only Windows has.

# Another program holds file $1 of the case's directory open (letting others
# read it, not write it) until release_hold; it says "held" once it does.
hold_open() {
  rm -f "$work/hold-in" "$work/hold-out"
  mkfifo "$work/hold-in"
  (cd "$w" && exec "$wine" "$hold" "$1" <"$work/hold-in" >"$work/hold-out" 2>&1) &
  holder=$!
  exec 7>"$work/hold-in"
  for _ in $(seq 1 100); do
    grep -q held "$work/hold-out" 2>/dev/null && break
    sleep 0.1
  done
}

release_hold() {
  exec 7>&-
  wait "$holder"
}

# FIT.DAT held open by another program that lets others read but not write
# it: IO-09 at the report, the file untouched.
lay_out held-fit-dat "$sample" FIT.DAT="$work/old-fit"
hold_open FIT.DAT
if grep -q held "$work/hold-out"; then
  run_exe "$w" "$enter2"
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  cmp -s <(console_head "$w.out") <(cat "$through_press"; printf '*ERR* IO-09 ') ||
    problem "console is not the sample's up to PRESS ENTER and '*ERR* IO-09 ': $(tail -c 200 "$w.out")"
  cmp -s "$w/FIT.DAT" "$work/old-fit" || problem "FIT.DAT was changed"
  cmp -s "$w/PARNEW.DAT" "$src/tests/golden/sample.PARNEW.DAT" ||
    problem "PARNEW.DAT is not the sample's"
  [ -e "$w/FIT.PNG" ] && problem "FIT.PNG written after the fault"
else
  problem "the holder could not open FIT.DAT: $(cat "$work/hold-out")"
fi
release_hold
verdict "FIT.DAT held open by another program"

# ELEMENT.DAT held the same way is still read.
lay_out held-element-dat "$sample"
hold_open ELEMENT.DAT
run_native "$n" "$enter2"; status_n=$status
run_exe "$w" "$enter2"
release_hold
same_results "$n" "$w"
verdict "ELEMENT.DAT held open by another program is read"

# FIT.PNG held open by a picture viewer: the chart cannot replace it, one
# line on standard error says so, and the run goes on to its end.
printf 'old picture' >"$work/old-png"
lay_out held-fit-png "$sample" FIT.PNG="$work/old-png"
hold_open FIT.PNG
run_exe "$w" "$enter2"
release_hold
[ "$status" -eq 0 ] || problem "exit status $status, expected 0"
cmp -s "$w.out" "$src/tests/golden/sample.console" ||
  problem "console differs from tests/golden/sample.console"
cmp -s "$w/FIT.PNG" "$work/old-png" || problem "FIT.PNG was changed"
grep -q '^elemfit: FIT.PNG not saved: ' "$w.err" ||
  problem "no note on standard error: $(head -c 200 "$w.err")"
[ "$(cd "$w" && ls -A | tr '\n' ' ')" = "ELEMENT.DAT FIT.DAT FIT.JSON FIT.PNG FIT.SVG PARNEW.DAT " ] ||
  problem "files left: $(cd "$w" && ls -A | tr '\n' ' ')"
verdict "FIT.PNG held open by another program"

# The read-only attribute (Wine shows a file without write permission so).
# Each row: name, files made read-only, the diagnostic, what the console
# holds before it.
for row in "fit|FIT.DAT|IO-30|through-press" "parameters|PARNEW.DAT|IO-30|before-press"; do
  IFS='|' read -r name ro code before <<<"$row"
  lay_out "read-only-$name" "$sample" FIT.DAT="$work/old-fit" PARNEW.DAT="$work/old-fit"
  chmod 444 "$w/$ro"
  run_exe "$w" "$enter2"
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  want=$(grep -ao "^\*ERR\* $code " "$w.out")
  [ -n "$want" ] || problem "no $code diagnostic: $(grep -a ERR "$w.out")"
  if [ "$before" = through-press ]; then
    cmp -s <(console_head "$w.out") <(cat "$through_press"; printf '*ERR* %s ' "$code") ||
      problem "console before the diagnostic is not the sample's"
  fi
  cmp -s "$w/$ro" "$work/old-fit" || problem "$ro was changed"
  verdict "read-only attribute on $ro gives $code"
done

# PARNEW.DAT held open by another program, or with the read-only
# attribute, is read by --cut all the same.
for how in held read-only; do
  lay_out "cut-parnew-$how" "$sample" PARNEW.DAT="$golden_par" FIT.JSON="$converged_json"
  if [ "$how" = held ]; then hold_open PARNEW.DAT; else chmod 444 "$w/PARNEW.DAT"; fi
  run_exe "$w" "$enter2" --cut 145 6
  [ "$how" = held ] && release_hold
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0: $(head -c 200 "$w.err")"
  grep -q "$sample_145" "$w.out" || problem "standard output: $(head -c 300 "$w.out")"
  [ -s "$w.err" ] && problem "standard error: $(head -c 200 "$w.err")"
  untouched "$w" PARNEW.DAT="$golden_par" FIT.JSON="$converged_json"
  verdict "--cut reads a PARNEW.DAT that is $how"
done

# A picture (or the report) with the read-only attribute is left alone, with
# one line on standard error, and the run goes on to its end.
printf 'old picture' >"$work/old-picture"
for pic in FIT.PNG FIT.SVG FIT.JSON; do
  lay_out "read-only-$pic" "$sample" "$pic=$work/old-picture"
  chmod 444 "$w/$pic"
  run_exe "$w" "$enter2"
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$w.out" "$src/tests/golden/sample.console" ||
    problem "console differs from tests/golden/sample.console"
  cmp -s "$w/$pic" "$work/old-picture" || problem "$pic was changed"
  [ "$(wc -l <"$w.err")" -eq 1 ] && grep -q "^elemfit: $pic not saved: cannot write $pic: " "$w.err" ||
    problem "standard error: $(head -c 200 "$w.err")"
  [ "$(cd "$w" && ls -A | tr '\n' ' ')" = "ELEMENT.DAT FIT.DAT FIT.JSON FIT.PNG FIT.SVG PARNEW.DAT " ] ||
    problem "files left: $(cd "$w" && ls -A | tr '\n' ' ')"
  verdict "read-only attribute on $pic"
done

# A picture that is the file standard output goes to is not replaced: the
# console keeps every line, the picture is not saved, one line says so.
for pic in FIT.PNG FIT.SVG; do
  lay_out "$pic-is-standard-output" "$sample"
  (cd "$w" && exec timeout -k 5 120 "$wine" "$exe" <"$enter2" >"$pic" 2>"$w.err")
  status=$?
  [ "$status" -eq 0 ] || problem "exit status $status, expected 0"
  cmp -s "$w/$pic" "$src/tests/golden/sample.console" ||
    problem "$pic is not the console of the sample's run"
  [ "$(wc -l <"$w.err")" -eq 1 ] &&
    grep -q "^elemfit: $pic not saved: cannot replace $pic: it is standard output" "$w.err" ||
    problem "standard error: $(head -c 200 "$w.err")"
  verdict "$pic is standard output"
done

# A result file that is the file a standard stream goes to (the same file,
# or a hard link of it) takes no record: IO-09 says so, and the stream's
# file keeps the console's lines or the keyboard's bytes. Each row: name,
# the file, the stream, how the stream's file is reached, what the console
# holds before the diagnostic.
for row in "parameters-is-stdout|PARNEW.DAT|output|same|before-press" \
    "fit-is-a-hard-link-of-stdout|FIT.DAT|output|hard-link|through-press" \
    "parameters-is-stdin|PARNEW.DAT|input|same|before-press"; do
  IFS='|' read -r name file stream how before <<<"$row"
  lay_out "$name" "$sample" FIT.DAT="$work/old-fit"
  rm -f "$w/$file" "$w.log"
  if [ "$stream" = input ]; then
    cp "$enter2" "$w/$file"
    (cd "$w" && exec timeout -k 5 120 "$wine" "$exe" <"$file" >"$w.out" 2>"$w.err")
    status=$?
  else
    if [ "$how" = same ]; then log=$w/$file; else log=$w.log; : >"$log"; ln "$log" "$w/$file"; fi
    (cd "$w" && exec timeout -k 5 120 "$wine" "$exe" <"$enter2" >"$log" 2>"$w.err")
    status=$?
    cp "$log" "$w.out"
  fi
  [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
  if [ "$before" = through-press ]; then want=$through_press; else want=$before_press; fi
  cmp -s <(console_head "$w.out") <(cat "$want"; printf '*ERR* IO-09 ') ||
    problem "console is not the sample's up to '*ERR* IO-09 ': $(tail -c 200 "$w.out" | od -c | head -n 4)"
  grep -aq "^\*ERR\* IO-09 $file: the file is this run's own standard $stream"$'\r$' "$w.out" ||
    problem "no diagnostic that $file is standard $stream: $(grep -a ERR "$w.out")"
  [ "$stream" = input ] && ! cmp -s "$w/$file" "$enter2" && problem "the keyboard's file was changed"
  [ "$file" = PARNEW.DAT ] && ! cmp -s "$w/FIT.DAT" "$work/old-fit" && problem "FIT.DAT was changed"
  [ -s "$w.err" ] && problem "standard error: $(head -c 200 "$w.err")"
  verdict "$file that is standard $stream ($how) gives IO-09"
done

# A second run in a directory where a run waits at PRESS ENTER ends at
# once: status 1, one line on standard error, nothing changed, ELEMENT.DAT
# not even created. --cut answers meanwhile; the first run then completes.
lay_out second-run "$sample"
rm -f "$work/first-in"
mkfifo "$work/first-in"
(cd "$w" && exec timeout -k 5 120 "$wine" "$exe" <"$work/first-in" >"$w.out" 2>"$w.err") &
first=$!
exec 8<>"$work/first-in"
for _ in $(seq 1 300); do
  grep -aq '^PRESS ENTER' "$w.out" && break
  sleep 0.1
done
grep -aq '^PRESS ENTER' "$w.out" || problem "the first run did not reach PRESS ENTER"
mv "$w/ELEMENT.DAT" "$work/second-run-table"
before_files=$(cd "$w" && ls -lA --time-style=full-iso && cat ./* | cksum)
(cd "$w" && exec timeout -k 5 120 "$wine" "$exe" <"$enter2" >"$w.second.out" 2>"$w.second.err")
status=$?
after_files=$(cd "$w" && ls -lA --time-style=full-iso && cat ./* | cksum)
[ "$status" -eq 1 ] || problem "the second run's exit status $status, expected 1"
[ -s "$w.second.out" ] && problem "the second run wrote on standard output: $(head -c 200 "$w.second.out")"
[ "$(cat "$w.second.err")" = "elemfit: another elemfit run is working in this directory" ] ||
  problem "the second run's standard error: $(head -c 200 "$w.second.err")"
[ "$before_files" = "$after_files" ] || problem "the second run changed the directory"
mv "$work/second-run-table" "$w/ELEMENT.DAT"
# Its FIT.JSON is not written yet: lengths, unchecked (status 5).
(cd "$w" && exec timeout -k 5 120 "$wine" "$exe" --cut 145 6 >"$w.cut.out" 2>"$w.cut.err")
[ $? -eq 5 ] && grep -aq '^      145\.000 ' "$w.cut.out" ||
  problem "--cut did not answer while the run waits: $(head -c 200 "$w.cut.out" "$w.cut.err")"
printf '\n\n' >&8
exec 8>&-
wait "$first"
status=$?
rm -f "$work/first-in"
[ "$status" -eq 0 ] || problem "the first run's exit status $status, expected 0"
cmp -s "$w.out" "$src/tests/golden/sample.console" ||
  problem "the first run's console differs from tests/golden/sample.console"
cmp -s "$w/PARNEW.DAT" "$golden_par" || problem "PARNEW.DAT is not the sample's"
verdict "a second run in one directory is refused while the first waits"

# A working directory whose path is not ASCII.
lay_out sample-in-a-non-ascii-folder "$sample"
mv "$w" "$work/Messwerte äöü Ω 日本"
w="$work/Messwerte äöü Ω 日本"
run_native "$n" "$enter2"; status_n=$status
run_exe "$w" "$enter2"
same_results "$n" "$w"
verdict "a working directory with non-ASCII characters"

# No standard input at all, and the NUL device as the keyboard.
scenario keyboard-closed "$sample" closed FIT.DAT="$work/old-fit"
verdict "keyboard closed"
scenario keyboard-null "$sample" /dev/null FIT.DAT="$work/old-fit"
verdict "keyboard is the null device"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
