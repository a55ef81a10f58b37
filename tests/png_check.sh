#!/bin/bash
# FIT.PNG as other programs read it: the sample's chart must pass pngcheck
# without a word of warning, and file(1) must see a 4-bit colour-mapped
# picture.
#
# Usage: png_check.sh ELEMFIT_BINARY SOURCE_DIR
# ELEMFIT_WRAPPER, when set, is a command put before the binary.
# Exit status 77 (skipped) when pngcheck or file is missing.

set -u

for tool in pngcheck file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

bin=$(realpath "${1:?usage: png_check.sh ELEMFIT_BINARY SOURCE_DIR}")
src=$(realpath "${2:?usage: png_check.sh ELEMFIT_BINARY SOURCE_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
wrap=()
[ -n "${ELEMFIT_WRAPPER:-}" ] && wrap=("$ELEMFIT_WRAPPER")

check() {  # name, directory holding ELEMENT.DAT
  (cd "$2" && printf '\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY \
     -u SDL_VIDEODRIVER "${wrap[@]}" "$bin" >/dev/null 2>&1)
  local out
  if ! out=$(pngcheck -v "$2/FIT.PNG" 2>&1) || ! grep -q '^No errors detected' <<<"$out" ||
    grep -qi 'warning' <<<"$out"; then
    echo "FAIL: $1: pngcheck says:"; echo "$out"; status=1
  fi
  out=$(file -b "$2/FIT.PNG")
  if [[ "$out" != "PNG image data, 1024 x 768, 4-bit colormap, non-interlaced" ]]; then
    echo "FAIL: $1: file says: $out"; status=1
  fi
}

mkdir "$work/sample"
cp "$src/examples/ELEMENT.DAT" "$work/sample/"
check sample "$work/sample"
[ $status -eq 0 ] && echo "OK"
exit $status
