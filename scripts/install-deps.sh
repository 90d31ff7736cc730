#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing tq580 need,
# and any further packages named as arguments. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
  qt6-base-private-dev # Qt's platform interface: the Wayland surface of a dialog, for GNOME's centring
  libhidapi-dev libudev-dev libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-wqy-zenhei
  libfontconfig-dev # tests: which faces hold Chinese, asked of fontconfig
  libx11-dev libxcb1-dev libwayland-dev
  xvfb xauth xdotool x11-utils trayer dbus-daemon openbox x11-apps
  weston qt6-wayland sway swaybg grim foot
  kwin-wayland # tests: KDE Plasma's compositor, headless, for the KWin focus watcher
  gnome-shell gnome-shell-extension-appindicator # tests: GNOME Shell headless, its tray, the focus extension
  desktop-file-utils clang-format qt6-translations-l10n
  at-spi2-core python3-gi gir1.2-atspi-2.0 # tests: the window read over AT-SPI by a client of its own
  zsh fish # tests: the shell completions they load
  qemu-system-x86 xz-utils # scripts/vm-test.sh: the guest, the kernel image it boots
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
