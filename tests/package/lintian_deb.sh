#!/usr/bin/env bash
# Makes the Debian package from the build folder and has lintian check it: no error and no warning may remain
# (lesser findings are printed, not counted).
#   lintian_deb.sh BUILD_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }

status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[0]}" >"$work/lintian.log" 2>&1 \
  || status=$?
cat "$work/lintian.log"
if ((status != 0)) || grep -qE '^[EW]: ' "$work/lintian.log"; then
  echo "FAIL: lintian reports errors or warnings (exit $status)" >&2
  exit 1
fi
echo "lintian: no error and no warning on $(basename "${debs[0]}")"
