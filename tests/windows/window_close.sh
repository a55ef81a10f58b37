#!/usr/bin/env bash
# elemfit.exe under Wine on a virtual X display: closing the chart's window
# ends the chart's wait like Enter, and the run completes with the console of
# a run without a display.
#
# Usage: window_close.sh ELEMFIT_EXE CLOSE_WINDOW_EXE SOURCE_DIR
# The environment names the Wine loader in WINE and a prefix that is set up
# already, and whose server has not run without a display, in WINEPREFIX.
# Exit status 77 (skipped) when Xvfb is missing.

set -u
exe=$(realpath "${1:?usage: window_close.sh ELEMFIT_EXE CLOSE_WINDOW_EXE SOURCE_DIR}")
closer=$(realpath "${2:?}")
src=$(realpath "${3:?}")
wine=${WINE:?WINE names the wine64 loader}
export WINEDEBUG=-all
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/elemfit-close-XXXXXX")
# shellcheck source=tests/xdisplay.sh
. "$src/tests/xdisplay.sh"
trap cleanup EXIT
fail() {
  echo "FAIL: closing the window ends the wait: $*"
  [ -s "$work/out" ] && tail -n 5 "$work/out" | cat -A
  exit 1
}

start_xvfb /dev/null || fail "Xvfb did not start"

cp "$src/examples/ELEMENT.DAT" "$work/"
mkfifo "$work/in"
(cd "$work" && exec "$wine" "$exe" <in >out 2>err) &
app_pid=$!
exec 4>"$work/in"
wait_for 60 grep -q 'PRESS ENTER' "$work/out" || fail "no PRESS ENTER"
printf '\n' >&4
wait_for 30 test -s "$work/FIT.PNG" || fail "no FIT.PNG"
(cd "$work" && "$wine" "$closer" >/dev/null) || fail "the window was not found"
wait_for 30 test ! -d "/proc/$app_pid" || fail "elemfit did not end"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
cmp -s "$work/out" "$src/tests/golden/sample.console" ||
  fail "the console is not the sample's"
[ -s "$work/err" ] && fail "standard error: $(cat "$work/err")"
echo "PASS: closing the window ends the wait"
