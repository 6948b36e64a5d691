#!/usr/bin/env bash
# Runs the benchmarks of the performance table side by side with their peers and prints their
# figures: the screen page (fresh processes for first paints; in-process speed-up 1 -> all
# workers), the cropped-photo card printed at 600 dpi, the 100,000-contact CSV import and the
# 600 dpi export's memory per shape. Every figure carries the machine's load.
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
run bench_screen_path 'BM_CroppedCardPdf600'
run bench_contacts 'BM_(ImportCsv100k|ReadCsv100k)'
run bench_print 'BM_(PlakoraExportPlainPng600|QtPeerExportPlainPng600)'
