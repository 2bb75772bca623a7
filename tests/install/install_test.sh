#!/usr/bin/env bash
# cmake --install into a temporary prefix, then a consumer built against it with
# find_package(QrlNubo) runs; the installed programs answer --version. Programs and consumer
# load the library by its versioned soname, never by the development link.
set -euo pipefail
build_dir=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/QrlManager bin/qrlconvert lib/libQrlNubo.so lib/libQrlNubo.so.1 include/QrlNubo.h \
    lib/cmake/QrlNubo/QrlNuboConfig.cmake share/applications/qrlmanager.desktop \
    share/mime/packages/qrlmanager-mime.xml share/man/man1/qrlconvert.1 share/man/man1/QrlManager.1 \
    share/bash-completion/completions/qrlconvert; do
  [[ -e "$prefix/$file" ]] || { echo "not installed: $file"; exit 1; }
done
env -u DISPLAY "$prefix/bin/qrlconvert" --version
env -u DISPLAY "$prefix/bin/QrlManager" --version
cmake -S "$source_dir/tests/install/consumer" -B "$prefix/consumer-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
"$prefix/consumer-build/consumer"
soname=$(objdump -p "$prefix/lib/libQrlNubo.so.1" | awk '$1 == "SONAME" { print $2 }')
[[ "$soname" == libQrlNubo.so.1 ]] || { echo "library soname is '$soname'"; exit 1; }
for program in bin/QrlManager bin/qrlconvert consumer-build/consumer; do
  needed=$(objdump -p "$prefix/$program" | awk '$1 == "NEEDED" && $2 ~ /QrlNubo/ { print $2 }')
  [[ "$needed" == libQrlNubo.so.1 ]] || { echo "$program needs '$needed'"; exit 1; }
done
