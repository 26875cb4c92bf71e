#!/usr/bin/env bash
# A short fuzzing campaign over the settings file and the dropped paths:
# builds each target with clang's libFuzzer and the address and
# undefined-behaviour sanitizers, then runs each for SECONDS (default 60)
# from its seeds.  Not part of the test suite.
#
#   tests/fuzz/run-campaign.sh            # 60 s per target
#   SECONDS_PER_TARGET=600 tests/fuzz/run-campaign.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${SECONDS_PER_TARGET:-60}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")

declare -A sources=(
  [fuzz_settings]="$root/appcommon/profile.cpp $root/platform/fd.cpp"
  [fuzz_drop_paths]="$root/platform/paths.cpp"
)
for target in fuzz_settings fuzz_drop_paths; do
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "$here/$target.cpp" ${sources[$target]} -o "$out/$target"
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  cp -n "$here/seeds/$target/"* "$corpus/" 2>/dev/null || true
  echo "== $target: $seconds s"
  TMPDIR=${TMPDIR:-/tmp} "$out/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
done
