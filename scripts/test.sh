#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test through ctest.
# PLAKORA_JOBS limits the build and test jobs (default: the processor count).
# Line tables only (-g1): the sanitizers' reports still name every file and line, and the
# build takes a fifth less time than with full debug information.
# The virtual X server (xvfb, xauth) is installed too, for the check of the real program under
# X; PLAKORA_WITH_X=0 leaves it out (that check is then skipped).
# CUPS and cups-pdf are installed too, and the run starts a CUPS server of its own (its
# configuration, spool and socket in the tree's cups folder, stopped at the end however the run ends)
# with a cups-pdf queue, so that printing is tested through a real queue; the machine's own
# printing system is not used. PLAKORA_WITH_CUPS=0 leaves it out (that test is then skipped).
# PLAKORA_FUZZ_TARGETS=1 builds the tree with clang in build/ci instead and the fuzz targets in
# it too (edge coverage only, so the tests keep their speed): CI then runs the fuzz targets
# from the same tree (PLAKORA_FUZZ_TREE=build/ci scripts/fuzz.sh) instead of compiling
# everything a second time.
set -euo pipefail
cd "$(dirname "$0")/.."
with_cups=${PLAKORA_WITH_CUPS:-1}
fuzz_targets=${PLAKORA_FUZZ_TARGETS:-0}
PLAKORA_WITH_X=${PLAKORA_WITH_X:-1} PLAKORA_WITH_CUPS=$with_cups PLAKORA_WITH_FUZZ=$fuzz_targets \
  scripts/deps.sh
jobs=${PLAKORA_JOBS:-$(nproc)}
tree=build/test
options=()
if [ "$fuzz_targets" = "1" ]; then
  tree=build/ci
  export CC=clang CXX=clang++
  options=(-DPLAKORA_FUZZ=ON -DPLAKORA_FUZZ_EDGE_COVERAGE=ON)
fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DPLAKORA_SANITIZE=ON -DPLAKORA_WERROR=ON -DPLAKORA_TESTS=ON "${options[@]}"
cmake --build "$tree" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "$with_cups" = "1" ]; then
  # Absolute paths: the run goes on in the build folder.
  cups_script="$PWD/scripts/cups-server.sh"
  cups_dir="$PWD/$tree/cups"
  trap '"$cups_script" stop "$cups_dir"' EXIT
  trap 'exit 130' INT TERM
  if server=$("$cups_script" start "$cups_dir"); then
    # PLAKORA_CUPS_SERVER (the socket) and PLAKORA_CUPS_QUEUE, for the test that prints.
    while IFS='=' read -r key value; do
      case "$key" in PLAKORA_CUPS_SERVER | PLAKORA_CUPS_QUEUE) export "$key=$value" ;; esac
    done <<<"$server"
  elif [ "$(id -u)" = "0" ]; then
    echo "test.sh: the private CUPS server did not start" >&2
    exit 1
  else
    echo "test.sh: no private CUPS server without root; the CUPS test is skipped" >&2
  fi
fi
cd "$tree"
ctest --output-on-failure -j "$jobs" --timeout 600
