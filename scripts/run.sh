#!/usr/bin/env bash
# Installs what is missing, builds memorybook and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORYBOOK_TEST_PROGRAMS=OFF -DMEMORYBOOK_BENCH=OFF >/dev/null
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
# Started through sudo, the program runs as the user who asked for it, so that the book is kept in that user's data
# folder and not in root's or in the root-owned build folder. runuser gives the user's HOME and keeps the rest of the
# environment; the display's variables are passed on by name all the same, and root's own data folders are dropped.
if [[ ${EUID} -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  if ! runuser -u "${SUDO_USER}" -- test -x build-release/memorybook; then
    cat >&2 <<MSG
memorybook is built (build-release/memorybook), but ${SUDO_USER} cannot reach it in $(pwd).
Put the project where ${SUDO_USER} may read it, or start it as that user from a copy of the folder.
MSG
    exit 1
  fi
  display_vars=()
  for var in DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR; do
    if [[ -n "${!var:-}" ]]; then display_vars+=("${var}=${!var}"); fi
  done
  exec runuser -u "${SUDO_USER}" -- env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    "${display_vars[@]}" build-release/memorybook "$@"
fi
exec build-release/memorybook "$@"
