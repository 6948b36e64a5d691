#!/usr/bin/env bash
# Checks the real program under a virtual X server: starts the built plakora with xvfb-run and
# PLAKORA_PRINT_TO_PDF on a shipped card template, so that it opens the print preview through
# its action, prints the card on its sheets through the preview's print dialog into a PDF file
# and ends; then checks the PDF
# with pdfinfo (page count and MediaBox of every page against the sheets the program laid out)
# and pdftoppm (the first sheet carries the card on white paper).
#   scripts/xvfb-check.sh path/to/plakora
# Ends with 77 (ctest: skipped) when xvfb-run, xauth or poppler's tools are not installed.
set -euo pipefail
program=${1:?usage: xvfb-check.sh PLAKORA_EXECUTABLE}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run xauth pdfinfo pdftoppm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "xvfb-check: $tool is not installed; skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A user of its own: fresh settings and databases, its own runtime folder (so a running
# Plakora of this user is not handed the start), the X platform instead of offscreen.
mkdir -m 700 "$work/runtime"
mkdir -p "$work/home" "$work/data" "$work/config"
pdf="$work/sheets.pdf"
# A card to print: one of the shipped templates (a fresh start has an empty card).
card="$here/../content/new/Business/Classic.pkd"
[ -f "$card" ] || { echo "xvfb-check: no card at $card"; exit 1; }
set +e
env XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb PLAKORA_PRINT_TO_PDF="$pdf" \
  LSAN_OPTIONS="suppressions=$here/lsan-x11.supp:print_suppressions=0" \
  timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$card" >"$work/out.txt" 2>"$work/err.txt"
rc=$?
set -e
fail() {
  echo "xvfb-check: $*"
  echo "--- program output:"; cat "$work/out.txt"
  echo "--- program errors:"; grep -v "does not support" "$work/err.txt" | head -50 || true
  exit 1
}
[ "$rc" = 0 ] || fail "the program ended with $rc"
[ -s "$pdf" ] || fail "no PDF was written"

# "printed N sheet(s) of W x H mm": what the preview laid out.
sheets="" width="" height=""
read -r sheets width height < <(sed -n 's/^printed \([0-9]*\) sheet(s) of \([0-9.]*\) x \([0-9.]*\) mm$/\1 \2 \3/p' "$work/out.txt") || true
[ -n "$sheets" ] || fail "the program did not say what it printed"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = "$sheets" ] || fail "the PDF has $pages page(s), the preview $sheets sheet(s)"
for ((p = 1; p <= pages; ++p)); do
  box=$(pdfinfo -box -f "$p" -l "$p" "$pdf" | sed -n "s/^Page *$p MediaBox: *//p")
  # The sheet's size in points, within half a point.
  awk -v box="$box" -v w="$width" -v h="$height" 'BEGIN {
    split(box, b, " +"); pw = b[3] - b[1]; ph = b[4] - b[2];
    ew = w / 25.4 * 72; eh = h / 25.4 * 72;
    exit !(pw - ew < 0.5 && ew - pw < 0.5 && ph - eh < 0.5 && eh - ph < 0.5) }' ||
    fail "page $p has the MediaBox $box, the sheet is $width x $height mm"
done

# The first sheet at 20 dpi in grey: white paper and printed card pixels.
pdftoppm -gray -r 20 -f 1 -l 1 -singlefile "$pdf" "$work/page"
read -r white dark < <(tail -n +4 "$work/page.pgm" | od -An -v -tu1 |
  awk '{ for (i = 1; i <= NF; ++i) { if ($i == 255) ++w; else if ($i < 200) ++d } }
       END { print w + 0, d + 0 }') || true
[ "$white" -gt 0 ] || fail "the first sheet has no white paper"
[ "$dark" -gt 0 ] || fail "the first sheet has no card on it"
echo "xvfb-check: $pages sheet(s) of $width x $height mm printed to PDF under Xvfb"
