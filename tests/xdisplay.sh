# shellcheck shell=bash disable=SC2154  # $work is the sourcing test's
# Shared by the window tests: a virtual X display and waiting for things on
# it. Source it after setting $work, the test's scratch directory.

xvfb_pid=
app_pid=

# Ends the program under test and the display, closes descriptor 4 (the
# program's keyboard, where a test keeps it open) and removes $work.
cleanup() {
  exec 4>&- 2>/dev/null
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit=$(( $1 * 10 )) i=0
  shift
  until "$@"; do
    i=$(( i + 1 ))
    [ "$i" -ge "$limit" ] && return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display number, its messages into file $1, and
# exports DISPLAY; false when it does not come up within 20 seconds.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$work/display" 2>"$1" &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || return 1
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}
