#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test through ctest.
# PLAKORA_JOBS limits the build and test jobs (default: the processor count).
# The virtual X server (xvfb, xauth) is installed too, for the check of the real program under
# X; PLAKORA_WITH_X=0 leaves it out (that check is then skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
PLAKORA_WITH_X=${PLAKORA_WITH_X:-1} scripts/deps.sh
jobs=${PLAKORA_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DPLAKORA_SANITIZE=ON -DPLAKORA_WERROR=ON -DPLAKORA_TESTS=ON
cmake --build build/test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build/test
ctest --output-on-failure -j "$jobs" --timeout 600
