#!/usr/bin/env bash
# Configures and builds Corvella with Ninja.
#
#   scripts/build.sh                      # build/ (RelWithDebInfo)
#   scripts/build.sh build-asan -DZK_SANITIZE=address,undefined
#
# The first argument is the build folder (relative to the repository),
# the rest go to cmake.  ZK_BUILD_TYPE overrides the build type.  The
# runnable program folder is <build>/dist.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
[ $# -gt 0 ] && shift

mkdir -p "$dir"
if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" "$@" \
    >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  echo "build.sh: configuring $dir failed" >&2
  exit 1
fi
if ! cmake --build "$dir" -j "$(nproc)" -- --quiet; then
  echo "build.sh: building $dir failed" >&2
  exit 1
fi
echo "build.sh: built $dir"
