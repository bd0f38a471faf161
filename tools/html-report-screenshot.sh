#!/bin/sh
# Makes docs/html-report.png for the README: the --html page of a small
# hard-disk image built from corpus disks that hold screens, as headless
# Chromium draws it (the top of the page: the summary and the first card).
#
# Usage: tools/html-report-screenshot.sh [SCAN_PROGRAM [CORPUS [OUTPUT]]]
#   SCAN_PROGRAM  the built quillmoor-scan (default: build/cli/quillmoor-scan)
#   CORPUS        the TRD corpus (default: ../shared/corpus/trd)
#   OUTPUT        the picture (default: docs/html-report.png)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scan=$(realpath "${1:-$root/build/cli/quillmoor-scan}")
corpus=$(realpath "${2:-$root/../shared/corpus/trd}")
output=$(realpath -m "${3:-$root/docs/html-report.png}")
width=900
height=1100

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The corpus disks whose files hold Spectrum screens, one after another with
# some blank bytes before each, as a hard disk would hold them.
for disk in ip_mydisk05_117f.trd gmx_p4.trd ip_mydisk16_del1.trd; do
  head -c 4096 /dev/zero
  cat "$corpus/$disk"
done > card.img

"$scan" --html report.html card.img > /dev/null
chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
  --user-data-dir="$work/profile" --window-size="$width,$height" \
  --screenshot="$work/shot.png" "file://$work/report.html" 2> /dev/null
mv "$work/shot.png" "$output"
echo "$output"
