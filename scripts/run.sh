#!/usr/bin/env bash
# Installs what is missing, builds memorybook and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORYBOOK_BENCH=OFF >/dev/null
# The program with its manual and sample book beside it.
cmake --build build-release --target memorybook manual sample_book

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'MSG'
memorybook is built (build-release/memorybook) but this session has no display to show it on.
Start it from a desktop session, or on a headless machine inside a virtual display:
    xvfb-run -a build-release/memorybook
MSG
  exit 2
fi
exec build-release/memorybook "$@"
