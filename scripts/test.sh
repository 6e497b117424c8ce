#!/usr/bin/env bash
# Installs what is missing, builds memorybook with its tests and runs every test:
# once in a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test

export QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

jobs=$(nproc)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

echo "== build and test"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMORYBOOK_WERROR=$werror \
  -DMEMORYBOOK_FUZZ=ON >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== build and test under ASan+UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEMORYBOOK_SANITIZE=ON -DMEMORYBOOK_BENCH=OFF \
  -DMEMORYBOOK_WERROR=$werror >/dev/null
cmake --build build-asan -j "$jobs"
# LeakSanitizer on for every test; only leaks inside GStreamer, PulseAudio, GLib, fontconfig and the Qt platform
# plugin are suppressed (scripts/lsan.supp).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Hostile RTF files by the thousand, for a bounded time (MEMORYBOOK_FUZZ_SECONDS, 0 skips).
seconds=${MEMORYBOOK_FUZZ_SECONDS:-30}
if ((seconds > 0)); then
  echo "== fuzz the RTF reader for ${seconds}s"
  mkdir -p build-fuzz
  MEMORYBOOK_FUZZ_BUILD=build-fuzz bash fuzz/run.sh "$seconds" >build-fuzz/fuzz.log 2>&1 || {
    tail -n 40 build-fuzz/fuzz.log
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' build-fuzz/fuzz.log || true
fi
