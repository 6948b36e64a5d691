#!/usr/bin/env bash
# Runs a test program on the X11 platform under a virtual X server of its own:
#   scripts/xvfb-test.sh path/to/test-program [arguments...]
# Ends with 77 (ctest: skipped) when xvfb-run or xauth is not installed.
set -euo pipefail
program=${1:?usage: xvfb-test.sh TEST_PROGRAM [ARGUMENTS...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "xvfb-test: $tool is not installed; skipped"
    exit 77
  fi
done
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
exec env XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
  LSAN_OPTIONS="suppressions=$here/lsan-x11.supp:print_suppressions=0" \
  timeout 100 xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
