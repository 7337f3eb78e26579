#!/usr/bin/env bash
# Installs the dependencies, checks the formatting and the folder order, builds everything, runs
# the short fuzz runs and then every test (the test summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/check-format.sh
scripts/check-layers.py
# The build of scripts/run-portal.sh, with the same flags: nothing is built twice.
scripts/build.sh
scripts/fuzz.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
