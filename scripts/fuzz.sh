#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang (libFuzzer, AddressSanitizer) and runs each for
# a few seconds from its seed corpus. A crash or a failed check stops with a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD:-${BUILD_DIR:-build}/fuzz}
seconds=${FUZZ_SECONDS:-10}
mkdir -p "$build"
build=$(cd "$build" && pwd)

if ! { cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build "$build" --parallel "$(nproc)"; } > "$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  echo "fuzz: the targets do not build"
  exit 1
fi

for target in fuzz_cfgreader fuzz_base64; do
  work=$(mktemp -d)
  log="$build/$target.log"
  # Crash inputs land in the working folder, which is kept when the run fails.
  if (cd "$work" && "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$root/fuzz/corpus/$target") > "$log" 2>&1; then
    runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $target: no failure in $runs runs"
    rm -rf "$work"
  else
    tail -n 60 "$log"
    echo "fuzz $target: FAILED (inputs kept in $work)"
    exit 1
  fi
done
