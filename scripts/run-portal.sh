#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the portal on the build's installation tree
# (under a virtual display when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
portal="$BUILD_DIR/portal/KVPortalnew"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$portal" "$@"
fi
exec "$portal" "$@"
