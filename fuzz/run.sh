#!/usr/bin/env bash
# Fuzzes the RTF reader for a bounded time.
#   fuzz/run.sh [seconds] [more libFuzzer flags]      default 60 seconds
# Builds with clang into build-fuzz/ (or $MEMORYBOOK_FUZZ_BUILD), keeps the grown corpus there, and writes any
# crashing input to build-fuzz/crashes/. Exits non-zero when the fuzzer finds a crash, a hang or a leak.
# Every run starts from fuzz/corpus (inputs kept from earlier long runs), fuzz/seeds and the real-world files in
# tests/data/intro. To keep what a long run found, fold it into fuzz/corpus and commit it:
#   build-fuzz/fuzz_rtf_reader -set_cover_merge=1 -max_len=65536 fuzz/corpus-new fuzz/corpus build-fuzz/corpus \
#     fuzz/seeds tests/data/intro && rm -r fuzz/corpus && mv fuzz/corpus-new fuzz/corpus
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${MEMORYBOOK_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
shift || true

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is needed (scripts/install-deps.sh --test)" >&2
  exit 2
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

mkdir -p "$build/corpus" "$build/crashes"
export QT_QPA_PLATFORM=offscreen
# The first folder receives new inputs; the kept corpus, the seeds and the test fixtures are only read.
exec "$build/fuzz_rtf_reader" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/rtf.dict" -artifact_prefix="$build/crashes/" -print_final_stats=1 \
  "$@" "$build/corpus" "$here/corpus" "$here/seeds" "$root/tests/data/intro"
