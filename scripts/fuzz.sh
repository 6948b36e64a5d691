#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<name>/. A crash fails the run.
# PLAKORA_JOBS limits the build jobs and the targets run at once (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
# PLAKORA_FUZZ_TREE names a tree that already holds the targets (scripts/test.sh with
# PLAKORA_FUZZ_TARGETS=1 makes build/ci); otherwise build/fuzz is built, fully instrumented.
tree=${PLAKORA_FUZZ_TREE:-}
if [ -z "$tree" ]; then
  tree=build/fuzz
  PLAKORA_WITH_FUZZ=1 scripts/deps.sh
  CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DPLAKORA_FUZZ=ON -DPLAKORA_TESTS=OFF >/dev/null
  # Only the fuzz targets and what they link (not the program and the tools).
  targets=()
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
  cmake --build "$tree" -j "${PLAKORA_JOBS:-$(nproc)}" --target "${targets[@]}"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The targets run side by side, as many at once as there are build jobs; each prints its
# summary (or the tail of its log when it fails) when it ends.
jobs=${PLAKORA_JOBS:-$(nproc)}
# Each target may take up to its 2 GB limit: no more at once than the free memory holds.
avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$((avail_kb / (2560 * 1024)))
[ "$by_memory" -ge 1 ] || by_memory=1
[ "$jobs" -le "$by_memory" ] || jobs=$by_memory
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run_one() {
  local name=$1 bin work
  bin=$(find "$tree" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "missing fuzz binary $name" >"$out/$name.report"
    return 1
  fi
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=10 \
        -print_final_stats=1 "$work" >"$out/$name.log" 2>&1; then
    { echo "== $name for ${seconds}s: FAILED"; tail -n 60 "$out/$name.log"; } >"$out/$name.report"
    rm -rf "$work"
    return 1
  fi
  { echo "== $name for ${seconds}s"
    grep -E '^(stat::number_of_executed_units|Done)' "$out/$name.log" || true; } >"$out/$name.report"
  rm -rf "$work"
}
status=0
running=0
names=()
for src in fuzz/fuzz_*.cpp; do
  names+=("$(basename "$src" .cpp)")
done
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for name in "${names[@]}"; do
  cat "$out/$name.report" 2>/dev/null || { echo "== $name: no report"; status=1; }
done
exit $status
