#!/usr/bin/env bash
# Makes the Debian package from the build folder, unpacks it into a scratch root, checks what it installs and what it
# depends on, its documents and the hardening of its program, and starts the unpacked program: it must make its book
# in the user's data folder, not under /usr.
#   check_deb.sh BUILD_FOLDER APP_ID hardened|plain   (plain: a build without Debian's hardening, such as the
#                                                   sanitizer build)
set -euo pipefail
build=$1
app_id=$2
hardening=$3
[[ "$hardening" == hardened || "$hardening" == plain ]] || { echo "usage: check_deb.sh BUILD APP_ID hardened|plain" >&2; exit 2; }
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

# The description as Debian's policy wants it: a synopsis under 80 characters that neither starts with an article
# nor repeats the package's name, and an extended description in English of short lines.
description=$(dpkg-deb --field "$deb" Description)
synopsis=$(head -n 1 <<<"$description")
((${#synopsis} > 0 && ${#synopsis} < 80)) || fail "the synopsis is empty or too long: $synopsis"
grep -qiE '^(a|an|the) ' <<<"$synopsis" && fail "the synopsis starts with an article: $synopsis"
grep -qi memorybook <<<"$synopsis" && fail "the synopsis repeats the package's name: $synopsis"
(($(wc -l <<<"$description") > 3)) || fail "no extended description"
while IFS= read -r line; do
  ((${#line} <= 80)) || fail "a line of the extended description is longer than 80 characters: $line"
done < <(tail -n +2 <<<"$description")

root=$work/root
dpkg -x "$deb" "$root"
expected=(
  usr/bin/memorybook
  usr/share/memorybook/gmhelp.chm
  usr/share/memorybook/sample/gm.mdb
  usr/share/memorybook/sample/system.dat
  usr/share/memorybook/sample/sys.txt
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/mime/packages/$app_id-page.xml"
  usr/share/icons/hicolor/scalable/apps/memorybook.svg
  usr/share/man/man1/memorybook.1.gz
  usr/share/doc/memorybook/copyright
  usr/share/doc/memorybook/changelog.gz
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
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry"
# A classmate's page file opens in the program: its type is known by its name and by its first bytes, and the desktop
# entry takes it.
mime=$work/mime
mkdir -p "$mime/packages"
cp "$root/usr/share/mime/packages/$app_id-page.xml" "$mime/packages/"
update-mime-database "$mime" >/dev/null 2>&1 || fail "shared-mime-info refuses the page files' type"
grep -qx 'application/x-memorybook-page:\*\.mbpage' <(cut -d: -f2- "$mime/globs2") || fail "no glob *.mbpage for the page files"
grep -qa 'MEMORYBOOK-PAGE' "$mime/magic" || fail "the page files' type has no magic"
grep -qx 'MimeType=application/x-memorybook-page;' "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry does not open page files"
grep -qx 'Exec=memorybook %f' "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry passes no file"

# The metainfo describes the installed desktop entry, under the same id.
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo launches no $app_id.desktop"

# One version: the package's, the changelog's latest entry, the manual page's and the metainfo's latest release.
version=$(dpkg-deb --field "$deb" Version)
[[ "$(zcat "$root/usr/share/doc/memorybook/changelog.gz" | head -n 1)" == "memorybook ($version) "* ]] \
  || fail "the changelog's latest entry is not version $version"
zcat "$root/usr/share/man/man1/memorybook.1.gz" | grep -q "^\.TH MEMORYBOOK 1 \"[0-9-]*\" \"memorybook $version\"" \
  || fail "the manual page is not of version $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's latest release is not $version"
# Compressed as Debian wants: gzip with neither a file name nor a time stamp in the header.
for gz in usr/share/doc/memorybook/changelog.gz usr/share/man/man1/memorybook.1.gz; do
  header=$(od -An -tx1 -N8 "$root/$gz" | tr -d ' \n')
  [[ "${header:0:6}" == 1f8b08 && "${header:6:2}" == 00 && "${header:8:8}" == 00000000 ]] \
    || fail "$gz keeps a name or a time stamp: $header"
done
# The copyright file in Debian's machine-readable format, under the project's licence.
copyright=$root/usr/share/doc/memorybook/copyright
head -n 1 "$copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  || fail "the copyright file is not machine-readable"
grep -q "^License: Expat$" "$copyright" || fail "the copyright file does not state the Expat licence"
# The manual page lists every option that --help lists.
options=$("$root/usr/bin/memorybook" --help | grep -oE '^ +(-[a-z], )?--?[a-z]+' | grep -oE -- '--?[a-z]+$')
[[ -n "$options" ]] || fail "--help lists no option"
page=$(zcat "$root/usr/share/man/man1/memorybook.1.gz" | sed 's/\\-/-/g')
for option in $options; do
  grep -qE "^\.(B|BI|BR) (.* )?$option( |$)" <<<"$page" || fail "the manual page does not list $option"
done

# Debian's hardening in the program: position-independent, full RELRO with immediate binding, stack protector and
# fortified library calls.
program=$root/usr/bin/memorybook
if [[ "$hardening" == hardened ]]; then
  readelf -h "$program" | grep -qE 'Type:\s+DYN' || fail "the program is not position-independent"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
  readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "the program binds lazily (no BIND_NOW)"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
  grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "the program calls no fortified function"
fi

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
