#!/usr/bin/env bash
# Makes the content the program ships (content/new, newblank, textures, styles, noimage.jpg,
# face.jpg) with the program's own engine: builds the plakora-content tool in build/content
# and runs it on the source tree's content folder. Run it after a change of the document,
# style or picture formats, and commit what it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/content -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAKORA_TESTS=OFF >/dev/null
cmake --build build/content -j "${PLAKORA_JOBS:-4}" --target plakora-content
QT_QPA_PLATFORM=offscreen build/content/tools/content/plakora-content "$PWD/content"
du -sh content
