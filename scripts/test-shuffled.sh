#!/usr/bin/env bash
# Runs every GoogleTest program of the build whole, in one process, in a shuffled order per seed
# (KV_SHUFFLED_JOBS programs at a time, two unless given), without the environment CTest gives
# the single tests: a test that leans on another's leftovers, or on CTest, fails here. One line
# per run, and a closing line "N passed, N failed" that counts the runs; the output of a failing
# run is kept in <build>/shuffled/. A seed is a number from 1 to 99999.
#   scripts/test-shuffled.sh [seed ...]      (three random seeds without any)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${BUILD_DIR:-build}")
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=($RANDOM $RANDOM $RANDOM)
mkdir -p "$build/shuffled"
run() {
  local program=$1 seed=$2 log="$build/shuffled/$1.$2.log" start=$SECONDS
  if env -u KV_BUILD_TREE -u QT_QPA_PLATFORM timeout 1800 "$build/tests/bin/$program" \
       --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
    echo "passed  $program seed $seed ($((SECONDS - start)) s)"
    rm -f "$log"
  else
    echo "FAILED  $program seed $seed ($((SECONDS - start)) s): $(grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | awk '{print $4}' | sort -u | tr '\n' ' ')see $log"
  fi
}
export -f run
export build
for seed in "${seeds[@]}"; do
  while read -r program; do echo "$program $seed"; done <"$build/tests/programs.txt"
done | xargs -P "${KV_SHUFFLED_JOBS:-2}" -L 1 bash -c 'run "$@"' _ | tee "$build/shuffled/summary.txt"
passed=$(grep -c '^passed' "$build/shuffled/summary.txt" || true)
failed=$(grep -c '^FAILED' "$build/shuffled/summary.txt" || true)
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
