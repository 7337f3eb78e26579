#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from what clang-format makes of it under the
# repository's .clang-format. Run `clang-format -i <file>` on the files it names.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format --dry-run --Werror; then
  echo "check-format: the files named above are not formatted (clang-format -i <file>)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
