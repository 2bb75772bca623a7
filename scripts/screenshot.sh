#!/usr/bin/env bash
# The documentation's pictures of the window: the synthetic scanner records the demo's station
# (the settings of scripts/demo.sh), QrlManager opens it on a virtual display and saves a picture
# of its own window twice: with the preview of a camera picture (the raw scan's own preview of a
# four-pass scan is a narrow strip), and with the station view (panorama, 3D surface and facts),
# drawn by Mesa's software renderer; then it records a campaign of the synthetic site and saves
# the Campaign tab once the window has registered it (plan, tables and the stations in 3D).
# Usage: scripts/screenshot.sh [build folder] [png to write] [station png to write] [campaign png to write]
set -euo pipefail
build_dir=${1:-build}
png=$(realpath -m "${2:-docs/screenshot.png}")
station_png=$(realpath -m "${3:-docs/station-view.png}")
campaign_png=$(realpath -m "${4:-docs/campaign-view.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

station="$work/Station001.q4a"
"$build_dir/q4sim" station --out "$station" --name Station001 --columns 720 --points 400 --passes 4 \
  --invalid 0.02 --gps 46.5197,6.6323,372 --tilt 0.4,-0.25 --pictures 6 --cameras UD --checker 1 > /dev/null

mkdir -p "$(dirname "$png")" "$(dirname "$station_png")" "$(dirname "$campaign_png")"
QRL_SCREENSHOT="$png" QRL_SCREENSHOT_FILES="$station" QRL_SCREENSHOT_ENTRY="Station001-U060000000.q4i" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build_dir/QrlManager"
echo "window picture written: $png"

# The 3D view needs OpenGL: Xvfb's GLX with Mesa's software renderer.
QRL_SCREENSHOT="$station_png" QRL_SCREENSHOT_FILES="$station" QRL_SCREENSHOT_VIEW=station \
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1400x900x24 +extension GLX" "$build_dir/QrlManager"
echo "station view picture written: $station_png"

# Four stations of the site with pictures, registered into a folder of the work area.
campaign="$work/campaign"
"$build_dir/q4sim" campaign --out "$campaign" --scene site --stations 4 --seed 4 --pictures 4 > /dev/null
mkdir -p "$work/registered"
QRL_SCREENSHOT="$campaign_png" QRL_SCREENSHOT_FILES="$(printf '%s:' "$campaign"/Station*.q4a)" \
  QRL_SCREENSHOT_VIEW=campaign QRL_SCREENSHOT_OUTPUT="$work/registered" \
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1400x900x24 +extension GLX" "$build_dir/QrlManager"
echo "campaign view picture written: $campaign_png"
