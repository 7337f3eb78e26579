#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb picks a free display number itself and tells
# it through a pipe (-displayfd), so tests started at the same moment never race for one, as
# they do with xvfb-run -a. The command's exit status is the script's.
#   own-display.sh <screen WxHxD> <command> [arguments...]
set -euo pipefail
screen=$1
shift
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 30 number <"$fifo" || { echo "own-display: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$number" "$@"
