#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, finding its DLLs where they were built:
# beside the program, the MinGW runtime and the libraries of .deps/windows/prefix.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${QRL_WINDOWS_PREFIX:-$root/.deps/windows/prefix}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

folders=("$(cd "$(dirname "$1")" && pwd)" "$prefix/bin" /usr/x86_64-w64-mingw32/lib
         /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
path=
for folder in "${folders[@]}"; do
  path+="${path:+;}$(windows_path "$folder")"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export WINEDEBUG=${WINEDEBUG:--all}
# Debian's wine wrapper warns on every start when the 32-bit half is missing; none is needed.
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=wine64
exec "$wine" "$@"
