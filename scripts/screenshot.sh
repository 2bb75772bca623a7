#!/usr/bin/env bash
# The documentation's picture of the window: the synthetic scanner records a small station with
# pictures, QrlManager opens it on a virtual display, selects the raw scan of its contents (its grey preview),
# saves a picture of its own window and quits.
# Usage: scripts/screenshot.sh [build folder] [png to write]
set -euo pipefail
build_dir=${1:-build}
png=$(realpath -m "${2:-docs/screenshot.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

station="$work/Station001.q4a"
"$build_dir/q4sim" station --out "$station" --name Station001 --columns 1600 --points 600 --passes 1 \
  --pictures 4 --cameras UD --checker 1 > /dev/null

mkdir -p "$(dirname "$png")"
QRL_SCREENSHOT="$png" QRL_SCREENSHOT_FILES="$station" QRL_SCREENSHOT_ENTRY="Station001.q4r" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build_dir/QrlManager"
echo "window picture written: $png"
