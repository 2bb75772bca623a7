#!/usr/bin/env bash
# Runs every benchmark program of the build; sizes can be lowered through QRL_BENCH_* variables.
set -euo pipefail
build_dir=${1:-build}
for program in "$build_dir"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program"
done
echo "== qrlconvert -j 2 against -j 1"
bash "$(dirname "${BASH_SOURCE[0]}")/../bench/qrlconvert_jobs.sh" "$build_dir"
echo "== Open3D's registration pipeline on a site campaign (reference)"
bash "$(dirname "${BASH_SOURCE[0]}")/../bench/open3d_reference.sh" "$build_dir"
