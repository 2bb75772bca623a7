#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the demo and the fuzzers need, and only
# those missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0-dev libpng-dev libtiff-dev libtinyxml2-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libgl1-mesa-dri libglx-mesa0 xvfb xauth locales
  clang libclang-rt-14-dev
  libeigen3-dev libnanoflann-dev
  nlohmann-json3-dev parallel slurmctld slurmd slurm-client munge
)

# Node.js runs the independent LAS and E57 readers of the tests; machines often have it from elsewhere.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

sudo=()
((EUID == 0)) || sudo=(sudo)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window's tests check numbers under a locale with decimal commas.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

bash "$(dirname "${BASH_SOURCE[0]}")/install-las-reader.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/install-e57-reader.sh"
