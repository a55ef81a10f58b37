#!/usr/bin/env bash
# No fused multiply-add in the code that computes: its single rounding
# would change results in the last bit from one processor to the next.
# The build turns contraction off (-ffp-contract=off); this disassembles
# the program and proves that no fused instruction is in it. Two compiled
# probes keep the check honest: the probe built with the project's flags
# must hold none, the same probe built with contraction on must hold one
# (else the pattern below would not see them on this processor).
#
# Usage: fp_contract.sh OBJDUMP PROCESSOR PROBE_OBJECT FUSED_PROBE_OBJECT PROGRAM...
# PROCESSOR is CMake's CMAKE_SYSTEM_PROCESSOR (aarch64, arm, x86_64).
set -u
objdump=$1 processor=$2 probe=$3 fused=$4
shift 4

# The fused multiply-add instructions of each processor, as objdump names
# them: scalar and vector, every sign variant.
case "$processor" in
  aarch64 | arm64) fma='(fn?m(add|sub)|fml[as])' ;;
  arm*) fma='vfn?m[as]\.[a-z0-9.]+' ;;
  x86_64 | amd64 | AMD64) fma='vfn?m(add|sub)[0-9a-z]*' ;;
  *) echo "SKIP: no pattern for the fused instructions of $processor"; exit 77 ;;
esac

# The fused instructions in an object or program, each with its function.
fused_in() {
  "$objdump" -d --no-show-raw-insn "$1" |
    awk -v re="^[[:space:]]*[0-9a-f]+:[[:space:]]+$fma([[:space:]]|$)" '
      /^[0-9a-f]+ <.*>:$/ { fn = $2 }
      $0 ~ re { print fn, $0 }'
}

status=0
found=$(fused_in "$fused")
if [ -z "$found" ]; then
  echo "FAIL: the probe built with contraction on holds no fused instruction"
  echo "      matching '$fma': the check cannot see them on $processor"
  status=1
else
  echo "control: contraction on gives $(wc -l <<<"$found") fused instructions, e.g."
  head -n 2 <<<"$found" | sed 's/^/  /'
fi
for f in "$probe" "$@"; do
  found=$(fused_in "$f")
  if [ -n "$found" ]; then
    echo "FAIL: fused multiply-add in $f:"
    head -n 10 <<<"$found" | sed 's/^/  /'
    status=1
  else
    echo "none in $(basename "$f")"
  fi
done
exit "$status"
