#!/usr/bin/env bash
# Builds the Debian package corvella_<version>_<arch>.deb with CPack.
#
#   scripts/package.sh                 # build/, the package into build/package/
#   scripts/package.sh build out-dir   # another build folder or output folder
#
# Builds the folder first (scripts/build.sh).  Needs dpkg-dev for the
# library dependencies (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
out=${2:-$dir/package}

./scripts/build.sh "$dir"
mkdir -p "$out"
out=$(cd "$out" && pwd)
log="$out/cpack.log"
if ! cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$out" >"$log" 2>&1; then
  cat "$log" >&2
  echo "package.sh: cpack failed" >&2
  exit 1
fi
rm -rf "$out/_CPack_Packages"
deb=$(ls -t "$out"/corvella_*.deb | head -n 1)
echo "package.sh: $deb"
