#!/usr/bin/env bash
# Every function declared with ZK_API in the public headers is exported by
# the library, and nothing C++ leaks out of it.
set -euo pipefail
lib=$1 include=$2
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
declared=$(ls "$include"/zelkorw/*.h | grep -v /base.h | xargs cat | tr '\n' ' ' | grep -o 'ZK_API[^;{]*(' |
  sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "declared but not exported:"
  echo "$missing"
  exit 1
fi
mangled=$(echo "$exported" | grep '^_Z' || true)
if [ -n "$mangled" ]; then
  echo "C++ symbols exported:"
  echo "$mangled" | head
  exit 1
fi
echo "$(echo "$declared" | wc -l) declared functions, all exported"
