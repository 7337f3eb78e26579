#!/usr/bin/env bash
# Installs the dependencies, checks the formatting and the folder order, builds everything, runs
# the short fuzz runs, every test, and then every test program whole once more in a shuffled
# order whose seed follows from the commit (printed, so that a failing order can be repeated with
# scripts/test-shuffled.sh <seed>). A test summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/check-format.sh
scripts/check-layers.py
# The build of scripts/run-portal.sh, with the same flags: nothing is built twice.
scripts/build.sh
scripts/fuzz.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
# GoogleTest takes seeds from 1 to 99999.
seed=$(($(printf '%d' "0x$(git rev-parse --short HEAD)") % 99999 + 1))
echo "shuffled seed: $seed"
# Half the cores, two at least: the programs' own tests run processes and threads of their own.
jobs=$(($(nproc) / 2))
KV_SHUFFLED_JOBS=$((jobs > 2 ? jobs : 2)) scripts/test-shuffled.sh "$seed"
