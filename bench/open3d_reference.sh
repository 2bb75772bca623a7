#!/usr/bin/env bash
# Open3D's standard registration pipeline (bench/open3d_register.py) on a q4sim site campaign of
# 6 stations of about 1 M points with 2 mm range noise: its time and each station's error
# against the campaign's truth, the reference the registration's own figures stand beside.
# Skipped when no Python here imports open3d (Debian python3-open3d, not a product dependency).
set -euo pipefail
build_dir=${1:-build}
stations=${QRL_BENCH_REGISTER_STATIONS:-6}
columns=${QRL_BENCH_REGISTER_COLUMNS:-2000}
points=${QRL_BENCH_REGISTER_POINTS:-500}
voxel=${QRL_BENCH_OPEN3D_VOXEL:-0.1}
timeout=${QRL_BENCH_OPEN3D_TIMEOUT:-1800}
python=""
# The system's Python first by name, then by path, in case another Python shadows it.
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import open3d' >/dev/null 2>&1; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "open3d cannot be imported (install python3-open3d): the reference pipeline is skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One picture per camera: the library's PTX export wants the cameras' calibration files.
"$build_dir/q4sim" campaign --out "$work/campaign" --scene site --stations "$stations" --columns "$columns" \
  --points "$points" --noise 2 --seed 24 --pictures 1 --picture-size 64,48
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
"$python" "$(dirname "${BASH_SOURCE[0]}")/open3d_register.py" --campaign "$work/campaign" \
  --qrlconvert "$build_dir/qrlconvert" --voxel "$voxel" --timeout "$timeout" --threads "$(nproc)" || status=$?
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
