#!/usr/bin/env bash
# Encrypts every plain file of resources/sources into the same path of resources/install
# (configuration-file cipher). Needs a build: cmake --build build --target encrypt_default_file
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${BUILD_DIR:-build}/tests/bin/encrypt_default_file
cd resources/sources
find . -type f ! -name README.md | while read -r file; do
  "../../$tool" "$file" "../install/${file#./}"
done
