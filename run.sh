#!/usr/bin/env bash
# Installs what is missing, builds, and starts xuediao.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/src/app/xuediao ]; then
  exec build/src/app/xuediao "$@"
fi
echo "run.sh: the program is not built yet; the build and its tests are ready (./test.sh)." >&2
