#!/usr/bin/env bash
# Configures and builds the suite into build/ (installation tree in build/portal).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Clones at other paths share the cache: the working directory stays out of the hash (debug info
# then names the first clone's directory). One whole build takes about 4 GB of cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
# One set of flags for every caller (the run script, the tests, CI), so that each reuses the
# others' build: optimised as users run it, with line tables only as debug information
# (backtraces keep file and line, objects shrink to a fifth and the large test programs link
# much faster). Flags given on the command line come later and win.
flags="-O2 -g1 -DNDEBUG"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" "$@"
cmake --build "$BUILD_DIR" --parallel "${KV_JOBS:-$(nproc)}"
