#!/usr/bin/env bash
# Sets everything up, builds, and starts Corvella from build/dist.
# Arguments go to Corvella.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/build.sh build

program=build/dist/Corvella
if [ ! -x "$program" ]; then
  echo "start.sh: the build made no $program" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "start.sh: no display; starting Corvella on a virtual one (xvfb-run)"
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
