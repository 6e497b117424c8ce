#!/usr/bin/env bash
# Makes the Debian package from the build folder, unpacks it into a scratch root, checks what it installs and what it
# depends on, and starts the unpacked program: it must make its book in the user's data folder, not under /usr.
#   check_deb.sh BUILD_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
stop() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
  fi
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6multimedia6 libsqlcipher0 libicu gstreamer1.0-plugins-good fonts-wqy-zenhei; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
expected=(
  usr/bin/memorybook
  usr/share/memorybook/gmhelp.chm
  usr/share/memorybook/sample/gm.mdb
  usr/share/memorybook/sample/system.dat
  usr/share/memorybook/sample/sys.txt
  usr/share/applications/memorybook.desktop
  usr/share/icons/hicolor/scalable/apps/memorybook.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/memorybook.png")
done
for f in "${expected[@]}"; do
  [[ -s "$root/$f" ]] || fail "the package does not install $f"
done
ls "$root"/usr/share/memorybook/sample/music/*.wav >/dev/null 2>&1 || fail "the sample book has no voice message"
[[ -x "$root/usr/bin/memorybook" ]] || fail "the program is not executable"
[[ "$(ls -A "$root/usr/bin")" == memorybook ]] || fail "usr/bin holds more than the program: $(ls -A "$root/usr/bin")"
desktop-file-validate "$root/usr/share/applications/memorybook.desktop" || fail "desktop entry"

# A first start of the installed program, as a person would: the book is made in the data folder.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/memorybook" >"$work/run.log" 2>&1 &
pid=$!
data=$home/.local/share/memorybook
for _ in $(seq 1 300); do
  [[ -s "$data/gm.mdb" && -d "$data/vidio" ]] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/run.log"; fail "the installed program ended at its start"; }
  sleep 0.1
done
[[ -s "$data/gm.mdb" && -d "$data/music" && -d "$data/vidio" ]] || { cat "$work/run.log"; fail "no book in $data"; }
[[ "$(ls -A "$root/usr/bin")" == memorybook ]] || fail "the program wrote beside itself: $(ls -A "$root/usr/bin")"
kill -0 "$pid" 2>/dev/null || fail "the installed program did not stay open"
stop
echo "package ok: $(basename "$deb"), ${#expected[@]} files checked, book made in the data folder"
