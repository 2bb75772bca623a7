#!/usr/bin/env bash
# Installs the MinGW-w64 cross toolchain and Wine, and cross-builds the libraries the Windows
# build links (libjpeg-turbo, libpng, libtiff, tinyxml2, GoogleTest; with `--qt` also Qt 6
# Widgets) from Debian's own source packages into .deps/windows/prefix. Each library is built
# once for its Debian version and kept; a second run only checks, and a run after an interrupted
# one carries on with that build instead of starting it again. The header-only libraries
# (Eigen, nanoflann) are the host's own, linked into the prefix.
#   scripts/windows-deps.sh [--qt] [--jobs N]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${QRL_WINDOWS_DEPS:-$root/.deps/windows}
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
with_qt=false
jobs=$(nproc)
while (($#)); do
  case $1 in
    --qt) with_qt=true ;;
    --jobs) jobs=$2; shift ;;
    *) echo "usage: $0 [--qt] [--jobs N]" >&2; exit 2 ;;
  esac
  shift
done

sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools nasm
          wine64 wine libz-mingw-w64-dev dpkg-dev cmake ninja-build pkg-config zip xvfb
          libeigen3-dev libnanoflann-dev)
# Qt for Windows is built with the host's own Qt tools (moc, rcc, uic of the same version).
$with_qt && packages+=(qt6-base-dev qt6-base-dev-tools)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
apt_updated=false
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  apt_updated=true
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages come from the release the machine runs: deb-src beside each deb entry.
ensure_deb_src() {
  if grep -rqs -e '^deb-src ' -e '^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local list=/etc/apt/sources.list.d/qrl-deb-src
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -n '/^Types:.*\bdeb\b/,/^$/p' /etc/apt/sources.list.d/debian.sources |
      sed 's/^Types:.*/Types: deb-src/' | "${sudo[@]}" tee "$list.sources" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo[@]}" tee "$list.list" >/dev/null
  else
    echo "no Debian package source to add deb-src to" >&2
    exit 1
  fi
  "${sudo[@]}" apt-get update -qq
  apt_updated=true
}

# The version apt would fetch, as "name_version" (the cache key of a build).
source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ { print $2; exit }'
}

stamps=$deps/stamps
mkdir -p "$prefix" "$stamps" "$deps/src" "$deps/build"
source_needed=false

# build_cmake PACKAGE SUBDIR [CMAKE ARGS...]: fetch the Debian source and build it with CMake.
# An interrupted build resumes: the unpacked source of the same version and the configured build
# folder are kept (markers inside say each step finished), and Ninja goes on where it stopped.
build_cmake() {
  local package=$1 subdir=$2
  shift 2
  local version stamp
  version=$(source_version "$package")
  [[ -n "$version" ]] || { echo "no source package $package" >&2; exit 1; }
  stamp=$stamps/${package}_$version
  if [[ -f "$stamp" ]]; then
    echo "$package $version: built"
    return
  fi
  local started=$SECONDS src=$deps/src/$package build=$deps/build/$package
  local fetched=$src/.qrl-fetched configured=$build/.qrl-configured
  if [[ "$(cat "$fetched" 2>/dev/null)" != "$version" ]]; then
    rm -rf "$src" "$build"
    mkdir -p "$src"
    (cd "$src" && apt-get source -qq "$package=$version" >/dev/null 2>&1) ||
      { echo "apt-get source $package=$version failed" >&2; exit 1; }
    echo "$version" >"$fetched"
  fi
  local tree
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  # The configuration is part of the build's identity: other arguments start the build afresh.
  local identity
  identity=$(printf '%s\n' "$version" "$@")
  if [[ "$(cat "$configured" 2>/dev/null)" != "$identity" ]]; then
    echo "$package $version: building"
    rm -rf "$build"
    mkdir -p "$build"
    cmake -S "$tree/$subdir" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQRL_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      "$@" >"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
    echo "$identity" >"$configured"
  else
    echo "$package $version: resuming the interrupted build"
  fi
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
  rm -rf "$src" "$build"
  touch "$stamp"
  echo "$package $version: built in $((SECONDS - started)) s"
}

# Headers that compile the same for every target: the host's files, seen from the prefix (the
# cross build finds packages only there). Eigen's package files locate its headers from where
# they lie, so they are copied; the headers themselves are linked.
link_host_headers() {
  mkdir -p "$prefix/include" "$prefix/share/eigen3"
  ln -sfn /usr/include/eigen3 "$prefix/include/eigen3"
  ln -sf /usr/include/nanoflann.hpp "$prefix/include/nanoflann.hpp"
  rm -rf "$prefix/share/eigen3/cmake"
  cp -r /usr/share/eigen3/cmake "$prefix/share/eigen3/cmake"
}

all_started=$SECONDS
link_host_headers
ensure_deb_src
$apt_updated || [[ -n "$(source_version libpng1.6)" ]] || "${sudo[@]}" apt-get update -qq

build_cmake libjpeg-turbo . -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF
build_cmake libpng1.6 . -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_cmake tiff . -DBUILD_SHARED_LIBS=ON -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
  -Dtiff-docs=OFF -Dcxx=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF \
  -Dlibdeflate=OFF -Djpeg=ON -Dzlib=ON
build_cmake tinyxml2 . -DBUILD_SHARED_LIBS=ON -Dtinyxml2_BUILD_TESTING=OFF
build_cmake googletest . -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON

if $with_qt; then
  # Widgets and OpenGL widgets with the host's tools; the Debian source has no tablet library.
  build_cmake qt6-base . -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DBUILD_WITH_PCH=OFF -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DFEATURE_sql=OFF \
    -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_system_zlib=ON -DFEATURE_system_png=ON -DFEATURE_system_jpeg=ON \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
fi

echo "Windows dependencies ready in $prefix ($((SECONDS - all_started)) s)"
