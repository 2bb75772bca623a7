#!/usr/bin/env bash
# The main job on the built-in sample station: the synthetic scanner records a station in a
# room, then QrlManager is run on its archive as a surveyor would.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-demo-output}
mkdir -p "$out_dir"
station="$out_dir/sample-station.q4a"
"$build_dir/q4sim" station --out "$station" --name Station001 --columns 720 --points 400 --passes 4 \
  --invalid 0.02 --gps 46.5197,6.6323,372
echo "sample station written: $station ($(stat -c %s "$station") bytes)"
"$build_dir/QrlManager" "$station" "$out_dir" LAS
