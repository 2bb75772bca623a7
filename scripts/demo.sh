#!/usr/bin/env bash
# Runs the main job of QrlManager on a sample command line and shows what it did.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-demo-output}
mkdir -p "$out_dir"
"$build_dir/QrlManager" sample-station.q4a "$out_dir" las /support
