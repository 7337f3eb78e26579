#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the portal on the build's installation tree
# (build/portal) into its login window. Without a display the portal runs under a virtual one
# (xvfb-run), and a picture of that whole screen is saved every few seconds, so that one can
# see its windows. The script ends with the portal's exit code.
set -euo pipefail

# Inside the virtual display: the portal, and beside it the screen pictures until it ends.
if [ "${1:-}" = "--on-virtual-display" ]; then
  screen_file=$2
  portal=$3
  shift 3
  "$portal" "$@" &
  portal_pid=$!
  (
    while kill -0 "$portal_pid" 2>/dev/null; do
      sleep "${PORTAL_SCREEN_SECONDS:-3}"
      # Written under another name and renamed, so a reader never sees half a picture.
      if import -silent -window root "png:$screen_file.part" 2>/dev/null; then
        mv -f "$screen_file.part" "$screen_file"
      fi
    done
  ) &
  shooter_pid=$!
  status=0
  wait "$portal_pid" || status=$?
  kill "$shooter_pid" 2>/dev/null || true
  wait "$shooter_pid" 2>/dev/null || true
  rm -f "$screen_file.part"
  exit "$status"
fi

cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
portal="$PWD/$BUILD_DIR/portal/KVPortalnew"
# The portal needs its frame code; the enterprise portal unless one is given.
case " $* " in
  *FrameCode=*) ;;
  *) set -- "FrameCode=A01" "$@" ;;
esac
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$portal" "$@"
fi

screen_file="$PWD/$BUILD_DIR/portal-screen.png"
echo "No display: the portal runs under a virtual X display (xvfb-run); a picture of its" \
  "screen is saved every ${PORTAL_SCREEN_SECONDS:-3} seconds to $screen_file" >&2
exec xvfb-run --auto-servernum --server-args="-screen 0 1366x768x24" \
  "$PWD/scripts/run-portal.sh" --on-virtual-display "$screen_file" "$portal" "$@"
