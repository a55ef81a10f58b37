#!/bin/bash
# The chart's window on a real (virtual) X display.
#
# Runs elemfit on a small element table under Xvfb with the keyboard on a
# fifo, answers "PRESS ENTER", waits until the display shows the chart, finds
# the window in a screenshot by matching it against FIT.PNG and requires every
# pixel to be equal; then ends the wait from the console and checks the RMS
# line, the exit status and that standard output is byte for byte that of a
# run without a display. When xdotool is there, a second run ends the wait by
# pressing Enter in the window instead.
#
# Usage: window_test.sh ELEMFIT_BINARY
# ELEMFIT_WRAPPER, when set, is a command put before the binary (for a
# Windows build: the path of wine64); ELEMFIT_PLAIN_ENV, when set, holds
# NAME=VALUE settings for the run without a display only (for Wine: another
# prefix, whose server never saw the virtual display).
# Exit status 77 (skipped) when Xvfb or ImageMagick is missing.

set -u

for tool in Xvfb import convert python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

bin=$(realpath "${1:?usage: window_test.sh ELEMFIT_BINARY}")
# shellcheck disable=SC2206
run=(${ELEMFIT_WRAPPER:-} "$bin")

work=$(mktemp -d "${TMPDIR:-/tmp}/elemfit-window-XXXXXX")
# shellcheck source=tests/xdisplay.sh
. "$(dirname "$0")/xdisplay.sh"
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$work"/*/out "$work"/*/err "$work/xvfb.log"; do
    [ -s "$f" ] && { echo "--- $f"; cat -A "$f" | tail -20; }
  done
  exit 1
}


# The element table: three diameters, errors within 0.02 MHz of the zero
# line and no outlier, so every marker is on the screen and no note goes to
# standard error.
write_table() {
  printf '%s\r\n' \
    ' 1     6.000   980.000   145.000' \
    ' 2     6.000  1000.000   142.380' \
    ' 3    12.000   990.000   140.500' \
    ' 4     3.000  1020.000   142.100' \
    ' 5     6.000  1200.000   120.700' \
    ' 0' >"$1/ELEMENT.DAT"
}

# Finds FIT.PNG in the screenshot; prints the window's offset and succeeds
# when every pixel of the picture is on the screen unchanged.
cat >"$work/match.py" <<'EOF'
import sys

def ppm(path):
    data = open(path, 'rb').read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b'#':
            while data[i:i + 1] not in (b'\n', b''):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    assert fields[0] == b'P6' and fields[3] == b'255', fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[i + 1:i + 1 + w * h * 3]

fw, fh, pic = ppm(sys.argv[1])
sw, sh, shot = ppm(sys.argv[2])
rows = [pic[y * fw * 3:(y + 1) * fw * 3] for y in range(fh)]
# The row with the most colours is the most telling one to look for.
key_y = max(range(fh), key=lambda y: len({rows[y][k:k + 3]
                                           for k in range(0, fw * 3, 3)}))
for sy in range(key_y, sh - fh + key_y + 1):
    line = shot[sy * sw * 3:(sy + 1) * sw * 3]
    pos = line.find(rows[key_y])
    while pos >= 0:
        ox, oy = pos // 3, sy - key_y
        if pos % 3 == 0 and all(
                shot[(oy + y) * sw * 3 + ox * 3:
                     (oy + y) * sw * 3 + (ox + fw) * 3] == rows[y]
                for y in range(fh)):
            print(ox, oy)
            sys.exit(0)
        pos = line.find(rows[key_y], pos + 1)
sys.exit(1)
EOF

# A run without any display: the reference for standard output.
mkdir "$work/plain"
write_table "$work/plain"
# shellcheck disable=SC2086
(cd "$work/plain" && printf '\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY \
  ${ELEMFIT_PLAIN_ENV:-} "${run[@]}" >out 2>err)
status=$?
[ "$status" -eq 0 ] || fail "run without a display ended with status $status"
[ -s "$work/plain/err" ] && fail "run without a display wrote to standard error"
grep -q $'^RMS ERROR=.* MHz\r$' "$work/plain/out" ||
  fail "run without a display printed no RMS line"
[ -s "$work/plain/FIT.PNG" ] || fail "run without a display wrote no FIT.PNG"

# The virtual display; Xvfb picks a free display number.
start_xvfb "$work/xvfb.log" || fail "Xvfb did not start"
# Debian's SDL finds no display under Xvfb through XRandR.
export SDL_VIDEO_X11_XRANDR=0

# One windowed run; $2 says how the chart's wait ends: console or window.
windowed_run() {
  local dir="$work/$1" how=$2
  mkdir "$dir"
  write_table "$dir"
  mkfifo "$dir/in"
  (cd "$dir" && exec "${run[@]}" <in >out 2>err) &
  app_pid=$!
  exec 4>"$dir/in"

  wait_for 60 grep -q 'PRESS ENTER' "$dir/out" || fail "$1: no PRESS ENTER"
  printf '\n' >&4

  # The chart is shown once the screen holds FIT.PNG pixel for pixel.
  local shown='' i
  wait_for 30 test -s "$dir/FIT.PNG" || fail "$1: no FIT.PNG"
  convert "$dir/FIT.PNG" -depth 8 "ppm:$dir/fit.ppm" ||
    fail "$1: cannot decode FIT.PNG"
  for i in $(seq 1 40); do
    if import -window root -depth 8 "ppm:$dir/shot.ppm" 2>/dev/null &&
       shown=$(python3 "$work/match.py" "$dir/fit.ppm" "$dir/shot.ppm"); then
      break
    fi
    shown=
    sleep 0.5
  done
  [ -n "$shown" ] || fail "$1: the screen never showed the chart"
  echo "$1: chart shown at offset $shown"
  kill -0 "$app_pid" 2>/dev/null || fail "$1: elemfit did not wait"

  if [ "$how" = console ]; then
    printf '\n' >&4
  else
    local win
    win=$(xdotool search --name '^elemfit: press Enter here or in the terminal to go on$' | head -n1)
    [ -n "$win" ] || fail "$1: no window titled with how to go on"
    xdotool windowfocus --sync "$win" key Return ||
      fail "$1: cannot press Enter in the window"
  fi

  local status
  wait_for 30 test ! -d "/proc/$app_pid" || fail "$1: elemfit did not end"
  wait "$app_pid"
  status=$?
  app_pid=
  exec 4>&-
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
  [ -s "$dir/err" ] && fail "$1: elemfit wrote to standard error"
  cmp -s "$work/plain/out" "$dir/out" ||
    fail "$1: standard output differs from the run without a display"
  cmp -s "$work/plain/FIT.PNG" "$dir/FIT.PNG" ||
    fail "$1: FIT.PNG differs from the run without a display"
  echo "$1: $(tail -n1 "$dir/out" | tr -d '\r')"
}

windowed_run console console
if command -v xdotool >/dev/null; then
  windowed_run window window
else
  echo "note: xdotool is not installed; Enter in the window not tried"
fi
echo "window test passed"
