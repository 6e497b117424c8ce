#!/usr/bin/env bash
# Installs what is missing, builds memorybook and runs every test: the program, its benchmarks and its fuzzer are
# built as released, with the checks of the package; the test programs are built and run under AddressSanitizer and
# UndefinedBehaviorSanitizer.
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

# Each step says how long it took and how much processor time it used (its processes and theirs), on stderr.
step() {
  local name=$1 start=$SECONDS rc=0 clock
  shift
  clock=$(mktemp)
  times >"$clock"
  "$@" || rc=$?
  times >>"$clock"
  awk -v name="$name" -v wall=$((SECONDS - start)) '
    { split($1 " " $2, t, /[ ms]+/); used = t[1] * 60 + t[2] + t[3] * 60 + t[4] }
    NR == 2 { before = used } NR == 4 { printf "-- %s: %d s, processor %.0f s\n", name, wall, used - before }' "$clock" >&2
  rm -f "$clock"
  return $rc
}

# Both builds start from clean in CI: the libraries are compiled in batches (MEMORYBOOK_UNITY), which parses Qt's
# headers once a batch instead of once a file.
# Line tables are enough debug information for the stack traces of a failing test, and cost far less to compile
# and link than full debug information.
# The test programs run once, in the sanitizer build below, which finds more than a second run optimised would:
# compiling and running them twice was most of the time of this script. MEMORYBOOK_TEST_PROGRAMS=ON here builds
# them in the normal build too (for example to run them there with ctest).
echo "== build the program, its benchmarks and its fuzzer, and check the package"
step configure cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DMEMORYBOOK_WERROR=$werror -DMEMORYBOOK_FUZZ=ON \
  -DMEMORYBOOK_TEST_PROGRAMS=${MEMORYBOOK_TEST_PROGRAMS:-OFF} -DMEMORYBOOK_UNITY=ON >/dev/null
step build cmake --build build-test -j "$jobs"
step test ctest --test-dir build-test --output-on-failure -j "$jobs"

# -O1 as is usual under AddressSanitizer: the tests run several times faster than unoptimised and the sanitizers
# find the same faults; the build keeps its assertions (no NDEBUG).
echo "== build and run the tests under ASan+UBSan"
step configure cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DMEMORYBOOK_SANITIZE=ON -DMEMORYBOOK_BENCH=OFF -DMEMORYBOOK_TEST_PROGRAMS=ON -DMEMORYBOOK_WERROR=$werror \
  -DMEMORYBOOK_UNITY=ON >/dev/null
step build cmake --build build-asan -j "$jobs"
# LeakSanitizer on for every test; only leaks inside GStreamer, PulseAudio, GLib, fontconfig and the Qt platform
# plugin are suppressed (scripts/lsan.supp).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  step test ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Hostile RTF files by the thousand, for a bounded time (MEMORYBOOK_FUZZ_SECONDS, 0 skips), with the fuzzer the
# normal build made for its seed test.
seconds=${MEMORYBOOK_FUZZ_SECONDS:-30}
if ((seconds > 0)); then
  echo "== fuzz the RTF reader for ${seconds}s"
  fuzz_build=build-test/fuzz/clang
  MEMORYBOOK_FUZZ_BUILD=$fuzz_build step fuzz bash fuzz/run.sh "$seconds" >$fuzz_build/fuzz.log 2>&1 || {
    tail -n 40 $fuzz_build/fuzz.log
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done|^-- fuzz' $fuzz_build/fuzz.log || true
fi
