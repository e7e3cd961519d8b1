#!/usr/bin/env bash
# Installs what is missing, builds, and starts the sandbox world: xuediao on a simulated desktop
# with simulated QQ and WeChat groups, over fake services on this machine.
#   ./run.sh                 the sandbox world, with its windows when a display is present
#   ./run.sh --headless      the same world without windows: prints the activity log and ends
#                            once every queued deal reached every group (also without a display)
#   ./run.sh --deals N ...   further options go to xuediao-sandbox (--deals, --root, --timeout)
#   ./run.sh --real [ARGS]   the real program instead (e.g. --root DIR)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ "${1:-}" = "--real" ]; then
  shift
  cmake --build build --target xuediao
  exec build/src/app/xuediao "$@"
fi

cmake --build build --target xuediao-sandbox
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=(--headless)
fi
for arg in "${args[@]}"; do
  if [ "$arg" = "--headless" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  fi
done
exec build/sandbox/world/xuediao-sandbox "${args[@]}"
