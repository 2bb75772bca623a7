#!/usr/bin/env bash
# Cross-builds the Windows programs and library into a build folder and packs them with every
# DLL they load that is not part of Windows: dist/qrl-windows-x64.zip.
#   scripts/windows-package.sh [BUILD_DIR] [DIST_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-windows}
dist=${2:-$root/dist}
prefix=${QRL_WINDOWS_PREFIX:-$root/.deps/windows/prefix}
jobs=${JOBS:-$(nproc)}
targets=(QrlManager qrlconvert q4sim QrlNubo)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQRL_WINDOWS_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Staged inside the build folder: a copy of the sources' header beside them would be checked
# as a source file of its own.
stage=$build/package/qrl-windows-x64
rm -rf "$stage"
mkdir -p "$stage/include" "$stage/lib"
cp "$build"/{QrlManager,qrlconvert,q4sim}.exe "$build/QrlNubo.dll" "$stage/"
cp "$build/QrlNubo.dll.a" "$root/nubo/QrlNubo.def" "$stage/lib/"
cp "$root/nubo/include/QrlNubo.h" "$stage/include/"
cp "$root/docs/README-Windows.txt" "$stage/README.txt"

# Every DLL a program or DLL of the folder imports, found in the cross-built folders; what is
# found nowhere there is Windows' own.
search=("$prefix/bin" /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
[[ -d "$prefix/plugins" ]] && qt=true || qt=false
if $qt && grep -q Qt6Widgets < <(x86_64-w64-mingw32-objdump -p "$stage/QrlManager.exe"); then
  # The window's platform plugin and picture formats, as Qt looks for them beside the program.
  mkdir -p "$stage/platforms" "$stage/styles"
  cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
  [[ -f "$prefix/plugins/styles/qwindowsvistastyle.dll" ]] && cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
fi
pending=("$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll)
while ((${#pending[@]})); do
  binary=${pending[0]}
  pending=("${pending[@]:1}")
  [[ -f "$binary" ]] || continue
  while read -r dll; do
    [[ -e "$stage/$dll" ]] && continue
    for folder in "${search[@]}"; do
      if [[ -f "$folder/$dll" ]]; then
        cp "$folder/$dll" "$stage/"
        pending+=("$stage/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ { print $3 }')
done

mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
rm -f "$dist/qrl-windows-x64.zip"
(cd "$build/package" && zip -q -r -X "$dist/qrl-windows-x64.zip" qrl-windows-x64)
echo "$dist/qrl-windows-x64.zip:"
(cd "$stage" && find . -type f | sort | sed 's|^\./|  |')
