#!/usr/bin/env bash
# Installs from Debian's packages whatever building, running and testing TARQUELONVIST needs.
# Idempotent: asks apt for nothing when every package is already there, and refreshes the
# package lists at most once per run. Uses sudo when not run as root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-dev llvm
  # checks: the format check, the distribution's build flags
  clang-format dpkg-dev
  # libraries the program links
  qt6-base-dev qt6-svg-dev libqt6svg6 libxcb1-dev
  # the window's translations: lupdate and lrelease at build, Qt's own texts at run time, the
  # Chinese locale for the tests that run the window in it
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n locales
  libhidapi-dev libsensors-dev libudev-dev libsystemd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-psutil xvfb xauth util-linux procps time valgrind
  libglib2.0-bin
  # the window program end to end: an X session of its own (a window manager, an XEmbed tray,
  # input like a user's, the test's view of windows, shapes and pixels, a screen that changes
  # size) and a Wayland compositor
  openbox trayer xdotool libx11-dev libxext-dev x11-xserver-utils weston x11-utils
  # the window through a screen reader's eyes: a private session bus, the accessibility bus and
  # its Python client
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  # the desktop matrix: a StatusNotifierItem tray on X11 (xfce4-panel) and on a tiling Wayland
  # compositor (sway with waybar), their screenshots (grim), an ordinary user for sway (setpriv,
  # useradd)
  xfce4-panel sway waybar grim passwd
  # the Debian package: building, checking, and installing it into a Debian root of its own
  debhelper dpkg-dev lintian desktop-file-utils appstream debootstrap wget
  # run time: the label font, the PCI id database, the window on Wayland
  fonts-noto-cjk pci.ids qt6-wayland
  # the window in Simplified Chinese: the zh_CN.UTF-8 locale the tests start it under
  locales
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: every package is installed"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Simplified Chinese locale, generated once.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "install-deps: generating the zh_CN.UTF-8 locale"
  if ! grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen
fi
