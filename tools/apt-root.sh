# shellcheck shell=bash
# Sourced by tools/setup and tools/install: how a tool gets root for apt-get
# and runs it with its output in a log file.
#
# As root a tool runs apt-get itself; otherwise through sudo, when sudo runs
# without a password or can ask for one on a terminal. When neither works,
# the tool's own refusal names what to run as root.

# get_root REFUSE: sets the array sudo to () as root, to (sudo) when sudo
# can be used; otherwise calls REFUSE with the reason (REFUSE must exit).
get_root() {
  local refuse=$1
  sudo=()
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null 2>&1 || "$refuse" "not root and sudo is not installed"
  if ! sudo -n true 2>/dev/null; then
    # sudo needs a password: it can only ask on a terminal.
    { : </dev/tty; } 2>/dev/null ||
      "$refuse" "sudo needs a password and there is no terminal to ask on"
    sudo -v || "$refuse" "sudo refused"
  fi
  sudo=(sudo)
}

# Sets the array apt to apt-get through sudo (see get_root), without
# questions, waiting for another apt's lock, without progress bars.
apt_command() {
  # shellcheck disable=SC2034  # read by the sourcing tool
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get
       -o DPkg::Lock::Timeout=600 -o Dpkg::Progress-Fancy=false -o Dpkg::Use-Pty=false)
}

# new_log TOOL: a new log file in /tmp (or $TMPDIR), named after TOOL.
new_log() {
  mktemp "${TMPDIR:-/tmp}/elemfit-$1-XXXXXX.log"
}

# apt_failed TOOL STATUS LOG: says that apt-get failed, with the last lines
# of its log, and exits 1.
apt_failed() {
  {
    echo "tools/$1: apt-get failed with status $2; the last lines of $3:"
    tail -n 15 "$3" | sed 's/^/  /'
  } >&2
  exit 1
}
