#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<name>/. A crash fails the run.
# PLAKORA_JOBS limits the build jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
PLAKORA_WITH_FUZZ=1 scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPLAKORA_FUZZ=ON -DPLAKORA_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "${PLAKORA_JOBS:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
status=0
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  bin=$(find build/fuzz -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "missing fuzz binary $name"; status=1; continue; }
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  echo "== $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=10 \
        -print_final_stats=1 "$work" >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$work.log" || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
