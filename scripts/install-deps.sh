#!/usr/bin/env bash
# Installs every Debian 12 package that memorybook needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
# Besides the libraries: chmcmd (fp-utils) compiles the manual, rsvg-convert (librsvg2-bin) renders the icon, espeak-ng
# speaks the sample book's voice message, xchm opens the manual from the desktop, file is what cpack's DEB dependency
# scan uses. The tests read the manual back with libchm-bin, check the desktop entry with desktop-file-utils and the
# page files' type with shared-mime-info;
# mold links the test programs faster (the build falls back to lld or the default linker without it); lintian checks
# the Debian package and appstreamcli (appstream) its AppStream metainfo; qt6ct sets a desktop's font and colours for a
# look at the program (README, "Test it"). The accessibility check reads the running program as a screen reader does:
# a private D-Bus session (dbus), the AT-SPI bus and registry (at-spi2-core) and python3-pyatspi, with xdotool for the
# keys a person presses. The folder-sync check runs two syncthing instances on the loopback address.
# The web page's voice and video are converted through GStreamer's library (libgstreamer1.0-dev); the exported site is
# checked in headless Chromium driven by selenium, its HTML with tidy; gst-launch-1.0 (gstreamer1.0-tools) makes the
# check's own small voice file.
#   scripts/install-deps.sh          build + run packages
#   scripts/install-deps.sh --test   also the tools the tests and benchmarks use
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimedia6 libqt6multimediawidgets6
  libsqlcipher-dev sqlcipher libicu-dev libssl-dev libgstreamer1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  fonts-wqy-zenhei fonts-arphic-ukai fonts-arphic-uming fonts-noto-cjk fonts-dejavu-core libx11-dev
  qt6-translations-l10n
  xvfb xauth xdg-utils
  fp-utils librsvg2-bin espeak-ng xchm file
)
test_packages=(
  ccache mold libbenchmark-dev clang libclang-rt-14-dev
  sox ffmpeg poppler-utils python3-vobject
  libchm-bin desktop-file-utils shared-mime-info lintian appstream qt6ct
  dbus at-spi2-core python3-pyatspi xdotool
  syncthing
  gstreamer1.0-tools chromium chromium-driver python3-selenium tidy
)

want=("${packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  want+=("${test_packages[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#want[@]} packages present"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
