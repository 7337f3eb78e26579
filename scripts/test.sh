#!/usr/bin/env bash
# Installs the dependencies, checks the formatting, builds everything, runs the short fuzz runs
# and then every test (the test summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/check-format.sh
# Line tables only: backtraces keep file and line, while objects shrink to a fifth and the large
# test programs link much faster. The optimisation stays at -O2, so CI tests what users run.
scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
scripts/fuzz.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
