#!/usr/bin/env bash
# The main job on the built-in sample station: the synthetic scanner records a station in a
# room (cameras U and D, GPS position, a tilted instrument), then QrlManager converts its
# archive as a surveyor would, to LAS, to PTX and to E57, pictures included.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-demo-output}
mkdir -p "$out_dir"
station="$out_dir/sample-station.q4a"
source "$(dirname "${BASH_SOURCE[0]}")/sample-station.sh"
"$build_dir/q4sim" "${sample_station_args[@]}" --out "$station"
echo "sample station written: $station ($(stat -c %s "$station") bytes)"

status=0
for format in LAS PTX E57; do
  target="$out_dir/out-${format,,}"
  rm -rf "$target"
  echo
  echo "QrlManager $station $target $format"
  # The program makes a missing output folder; a failed item is reported on standard error.
  if ! "$build_dir/QrlManager" "$station" "$target" "$format"; then
    echo "QrlManager reported failures for $format (see above)"
    status=1
  fi
  echo "written into $target:"
  find "$target" -maxdepth 1 -type f -printf '  %-32f %12s bytes\n' | sort
done

target="$out_dir/out-all"
rm -rf "$target"
echo
echo "qrlconvert -o $target --layout flat -f LAS,PTX,XYZI $station"
if ! "$build_dir/qrlconvert" -o "$target" --layout flat -f LAS,PTX,XYZI "$station"; then
  echo "qrlconvert reported failures (see above)"
  status=1
fi
echo "written into $target:"
find "$target" -maxdepth 1 -type f -printf '  %-32f %12s bytes\n' | sort
exit $status
