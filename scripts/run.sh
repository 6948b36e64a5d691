#!/usr/bin/env bash
# Installs what is missing, builds Plakora in Release and starts it. Arguments (a document
# path) are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAKORA_TESTS=OFF >/dev/null
cmake --build build/release --target plakora
exec build/release/app/plakora "$@"
