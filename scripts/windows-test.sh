#!/usr/bin/env bash
# Tests the Windows build under Wine: the test programs that need no window, then the sample
# station converted by QrlManager.exe and qrlconvert.exe to every format, compared byte for
# byte with what the Linux build writes from the same archive.
#   scripts/windows-test.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
windows=$(cd "${1:-$root/build-windows}" && pwd)
linux=$(cd "${2:-$root/build}" && pwd)
run=$root/scripts/wine-run.sh

# A Wine prefix of its own, its server kept running so that each program starts at once; its
# output goes to a file, or ctest waits for the server's open descriptors.
export WINEPREFIX=${WINEPREFIX:-$windows/wine-prefix}
export WINEDEBUG=-all
# Wine turns the arguments and file names into UTF-16 with the locale's character set.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# The server refuses a prefix folder that does not exist yet (wineboot fills it), and a second
# server of the prefix: one left by an interrupted run is ended first.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -p >"$work/wineserver.log" 2>&1 || { cat "$work/wineserver.log" >&2; exit 1; }
/usr/lib/wine/wine64 wineboot -i >"$work/wineboot.log" 2>&1 || true

status=0
echo "== test programs under Wine"
if ! ctest --test-dir "$windows" --output-on-failure -j "${JOBS:-$(nproc)}"; then
  status=1
fi

echo "== the sample station under Wine against Linux"
source "$root/scripts/sample-station.sh"
station=$work/sample-station.q4a
"$linux/q4sim" "${sample_station_args[@]}" --out "$station" >/dev/null
# E57 files carry their time and identifiers; with this set they follow from the station.
export SOURCE_DATE_EPOCH=1700000000
formats=(Q4S XYZ XYZI XYZRGB XYZIRGB LAS PTX E57 LAZ)
compare() {
  if [[ -z "$(find "$1" -type f)" ]]; then
    echo "  $3: nothing written"
    status=1
  elif diff -r "$1" "$2" >"$work/diff.txt"; then
    echo "  $3: $(find "$1" -type f | wc -l) files, the same bytes"
  else
    echo "  $3: DIFFERENT"
    sed 's/^/    /' "$work/diff.txt" | head -n 20
    status=1
  fi
}
for format in "${formats[@]}"; do
  mkdir -p "$work/linux-$format" "$work/windows-$format"
  "$linux/QrlManager" "$station" "$work/linux-$format" "$format" >/dev/null
  "$run" "$windows/QrlManager.exe" "$station" "$work/windows-$format" "$format" >/dev/null || status=1
  compare "$work/linux-$format" "$work/windows-$format" "QrlManager $format"
done
# Two stations at once, the second under a name outside ASCII: two worker processes.
mkdir -p "$work/inputs"
cp "$station" "$work/inputs/Station001.q4a"
cp "$station" "$work/inputs/Stätion-Nord.q4a"
all=$(IFS=,; echo "${formats[*]}")
"$linux/qrlconvert" -q -j 2 -o "$work/linux-all" -f "$all" "$work/inputs"/*.q4a
"$run" "$windows/qrlconvert.exe" -q -j 2 -o "$work/windows-all" -f "$all" "$work/inputs"/*.q4a || status=1
compare "$work/linux-all" "$work/windows-all" "qrlconvert -j 2 -f $all"

# The synthetic scanner itself writes the same archive on both systems.
"$run" "$windows/q4sim.exe" "${sample_station_args[@]}" --out "$work/windows.q4a" >/dev/null || status=1
if cmp -s "$station" "$work/windows.q4a"; then
  echo "  q4sim: the same archive"
else
  echo "  q4sim: DIFFERENT archive"
  status=1
fi
exit $status
