#!/usr/bin/env bash
# Runs the benchmarks of the performance table side by side with their peers and prints their
# figures: the screen page (fresh processes for first paints; in-process speed-up 1 -> all
# workers), the cropped-photo card printed at 600 dpi (warm, ours and the peer's in turn three
# times; and the first print in fresh processes, ours and the peer's interleaved, with each
# process's peak memory), the 100,000-contact CSV import and the 600 dpi export's memory per
# shape (a process for each shape count). Every figure carries the machine's load.
#   scripts/bench-table.sh [RELEASE_BUILD_DIR]   (default build/release, built with -DPLAKORA_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
export QT_QPA_PLATFORM=offscreen
run() {
  local bin=$1 filter=$2
  echo "== $bin $filter (load $(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/bench/$bin" --benchmark_filter="$filter" --benchmark_counters_tabular=true
}
run bench_screen_path 'BM_ScreenPageFreshProcess'
run bench_screen_path 'BM_ScreenPath(Ours|QPainter)'
for round in 1 2 3; do
  run bench_screen_path 'BM_CroppedCardPdf600Ours'
  run bench_screen_path 'BM_CroppedCardPdf600QPainter'
done
run bench_screen_path 'BM_CroppedCardPdf600FreshProcess'
# The contact import in fresh processes, ours and the sqlite3 shell's in turn: the time and the
# peak resident memory of each whole process, for 100,000 and 300,000 rows.
run bench_contacts 'BM_(ImportCsv100k|ReadCsv100k|ImportCsvFreshProcess)'
run bench_print 'BM_QtPeerExportPlainPng600'
# The export's memory per shape: each shape count in a process of its own, since a process
# that ran an export before keeps what it freed and a later peak starts lower; per shape, the
# peak above that of 100 shapes.
echo "== bench_print BM_PlakoraExportPlainPng600, a process each (load $(cut -d' ' -f1-3 /proc/loadavg))"
all=$("$build/bench/bench_print" --benchmark_list_tests 2>/dev/null |
  sed -n 's|^BM_PlakoraExportPlainPng600/shapes:100/workers:\([0-9]*\)/.*|\1|p' | sort -un | tail -1)
for workers in 1 "$all"; do
  base=""
  for shapes in 100 1000 10000; do
    mb=$("$build/bench/bench_print" --benchmark_format=csv \
      --benchmark_filter="BM_PlakoraExportPlainPng600/shapes:$shapes/workers:$workers/" 2>/dev/null |
      awk -F, '/^"BM_/ { print $NF }')
    base=${base:-$mb}
    awk -v s="$shapes" -v w="$workers" -v mb="$mb" -v b="$base" 'BEGIN {
      per = s > 100 ? sprintf("%.0f bytes a shape above 100 shapes", (mb - b) * 1048576 / (s - 100)) : ""
      printf "shapes %6d  workers %2d  peak RSS %.1f MB  %s\n", s, w, mb, per }'
  done
done
