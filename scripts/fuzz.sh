#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer on the targets and on every library they read with) and runs each
# from its seed corpus in fuzz/corpus/<target>. A crash or a failed check stops with a non-zero
# exit and keeps the inputs.
#
#   scripts/fuzz.sh                       every target for FUZZ_SECONDS (default 5) seconds
#   FUZZ_SECONDS=600 scripts/fuzz.sh fuzz_ini fuzz_data_pack   only these, ten minutes each
#   FUZZ_RUNS=1000000 FUZZ_SECONDS=0 scripts/fuzz.sh fuzz_ini   a million inputs, however long
#   scripts/fuzz.sh --list                the names of the targets
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD:-${BUILD_DIR:-build}/fuzz}
seconds=${FUZZ_SECONDS:-5}
# At most this many inputs per target (libFuzzer's -runs; -1: no limit).
max_runs=${FUZZ_RUNS:--1}
mkdir -p "$build"
build=$(cd "$build" && pwd)

targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ "$#" -gt 0 ]; then
  for target in "$@"; do
    if [ ! -f "fuzz/$target.cpp" ]; then
      echo "fuzz: no target $target (scripts/fuzz.sh --list names them)"
      exit 2
    fi
  done
  targets=("$@")
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF -DKV_BUILD_FUZZ=ON \
         "-DCMAKE_C_FLAGS=$sanitizers -fsanitize=fuzzer-no-link" \
         "-DCMAKE_CXX_FLAGS=$sanitizers -fsanitize=fuzzer-no-link" \
         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
         "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers" &&
       cmake --build "$build" --parallel "${KV_JOBS:-$(nproc)}" --target "${targets[@]}"; } \
       > "$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  echo "fuzz: the targets do not build"
  exit 1
fi

# The readers write and remove files for every input: their scratch folders go to memory when
# the machine has a RAM-backed /dev/shm (FUZZ_TMPDIR chooses another place).
scratch=${FUZZ_TMPDIR:-}
if [ -z "$scratch" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=/dev/shm
fi
scratch=${scratch:-${TMPDIR:-/tmp}}

for target in "${targets[@]}"; do
  work=$(mktemp -d)
  log="$build/$target.log"
  # New inputs and crash inputs land in the working folder, which is kept when the run fails;
  # the seed corpus is only read.
  if (cd "$work" && TMPDIR="$scratch" "$build/fuzz/$target" -max_total_time="$seconds" -runs="$max_runs" -timeout=60 \
        -rss_limit_mb=2048 -print_final_stats=1 "$work" "$root/fuzz/corpus/$target") \
        > "$log" 2>&1; then
    runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $target: no failure in $runs runs"
    rm -rf "$work"
  else
    tail -n 60 "$log"
    echo "fuzz $target: FAILED (inputs kept in $work)"
    exit 1
  fi
done
