#!/usr/bin/env bash
# Installs the independent LAS reader that the library's LAS tests check exported files with:
# a pinned JavaScript LAS loader under <repo>/.deps/las-reader, run with the machine's Node.js.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target="$repo/.deps/las-reader"
packages=("@loaders.gl/las@4.5.1" "@loaders.gl/core@4.4.3")

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "install-las-reader: $tool is missing; install Node.js 18 or later (Debian: nodejs npm)" >&2
    exit 1
  fi
done

installed() {
  local package name version
  for package in "${packages[@]}"; do
    name=${package%@*}
    version=${package##*@}
    [[ -f "$target/node_modules/$name/package.json" ]] || return 1
    grep -q "\"version\": \"$version\"" "$target/node_modules/$name/package.json" || return 1
  done
}

if installed; then
  exit 0
fi

echo "Installing the LAS reader into $target"
mkdir -p "$target"
[[ -f "$target/package.json" ]] || echo '{ "name": "las-reader", "private": true }' >"$target/package.json"
npm install --prefix "$target" --no-audit --no-fund --loglevel=error --save-exact "${packages[@]}"
