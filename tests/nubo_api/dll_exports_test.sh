#!/usr/bin/env bash
# QrlNubo.dll exports exactly the two functions of its header, by name, and nothing else.
set -euo pipefail
dll=$1
exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
  awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && NF == 0 { table = 0 } table { print $NF }' | sort)
expected=$'qrlNuboAllocIntf\nqrlNuboDecodeFileName'
if [[ "$exports" != "$expected" ]]; then
  echo "QrlNubo.dll exports:"
  echo "$exports"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "QrlNubo.dll exports $(tr '\n' ' ' <<<"$exports")"
