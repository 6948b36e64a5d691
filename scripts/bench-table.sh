#!/usr/bin/env bash
# Runs the benchmarks of the performance table side by side with their peers and prints their
# figures: the screen page (fresh processes for first paints; in-process speed-up 1 -> all
# workers), the cropped-photo card printed at 600 dpi (warm, ours and the peer's in turn three
# times; and the first print in fresh processes, ours and the peer's interleaved, with each
# process's peak memory), the 100,000-contact CSV import (fresh processes, with each one's peak),
# 10,000 glyphs as outlines (1 and all workers), the A4 export of 1,000 shapes at every
# resolution beside its peer (interleaved) and the 600 dpi export's memory, ours and the peer's
# (a process for each). Every figure carries the machine's load.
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
run bench_outline_text 'BM_OutlineText10000Glyphs'
# The A4 export of 1,000 shapes at every offered resolution, ours and the peer's in one run,
# their repetitions interleaved at random so that both meet the same machine: medians.
echo "== bench_print BM_(Plakora|QtPeer)ExportPlainPng, 1,000 shapes, interleaved (load $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench/bench_print" --benchmark_format=csv \
  --benchmark_filter='BM_(PlakoraExportPlainPng|QtPeerExportPlainPng)/dpi:[0-9]*/shapes:1000/' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    /^name,/ { for (i = 1; i <= NF; ++i) col[$i] = i; next }
    /_median"/ {
      name = $1; gsub(/"/, "", name)
      split(name, part, "/"); dpi = part[2]; sub("dpi:", "", dpi); n = part[4]; sub(/^[a-z]*:/, "", n)
      who = name ~ /^BM_Plakora/ ? "ours" : "peer"
      t[dpi, n, who] = $col["real_time"]; mb[dpi, n, who] = $col["\"fileMB\""]
      seen[dpi] = 1; ns[n] = 1
    }
    END {
      for (d in seen) for (n in ns) if ((d, n, "ours") in t && (d, n, "peer") in t)
        printf "dpi %5d  workers/bands %2d  ours %8.1f ms  peer %8.1f ms  ours/peer %.2f  file ours %.2f MB  peer %.2f MB\n",
          d, n, t[d, n, "ours"], t[d, n, "peer"], t[d, n, "ours"] / t[d, n, "peer"],
          mb[d, n, "ours"], mb[d, n, "peer"] | "sort -n -k2 -k4"
    }'
# The export's memory: each benchmark in a process of its own, since a process that ran an
# export before keeps what it freed and a later peak starts lower. The growth is the peak
# resident set above the start of the benchmark, per shape above that of 100 shapes; the
# process peak is that of the whole process, its start-up included.
echo "== bench_print BM_(Plakora|QtPeer)ExportPlainPng 600 dpi, a process each (load $(cut -d' ' -f1-3 /proc/loadavg))"
all=$("$build/bench/bench_print" --benchmark_list_tests 2>/dev/null |
  sed -n 's|^BM_PlakoraExportPlainPng/dpi:600/shapes:100/workers:\([0-9]*\)/.*|\1|p' | sort -un | tail -1)
for who in Plakora QtPeer; do
  split=$([ "$who" = Plakora ] && echo workers || echo bands)
  for workers in 1 "$all"; do
    base=""
    for shapes in 100 1000 10000; do
      read -r mb peak < <("$build/bench/bench_print" --benchmark_format=csv \
        --benchmark_filter="BM_${who}ExportPlainPng/dpi:600/shapes:$shapes/$split:$workers/" 2>/dev/null |
        awk -F, '/^name,/ { for (i = 1; i <= NF; ++i) col[$i] = i; next }
                 /^"BM_/ { print $col["\"peakRssMB\""], $col["\"processPeakMB\""] }')
      base=${base:-$mb}
      awk -v who="$who" -v sp="$split" -v s="$shapes" -v w="$workers" -v mb="$mb" -v pk="$peak" -v b="$base" 'BEGIN {
        per = s > 100 ? sprintf("%.0f bytes a shape above 100 shapes", (mb - b) * 1048576 / (s - 100)) : ""
        printf "%-7s shapes %6d  %s %2d  growth %6.1f MB  process peak %6.1f MB  %s\n", who, s, sp, w, mb, pk, per }'
    done
  done
done
