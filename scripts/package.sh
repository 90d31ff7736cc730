#!/usr/bin/env bash
# Builds the Debian package of tq580 into build-deb/, lists what it installs and
# checks it with lintian (no errors allowed). Installs what it needs first.
# Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh lintian appstream dpkg-dev

# The distribution's hardening flags, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

rm -f build-deb/tq580_*.deb
# Build type None: only the distribution's flags, as Debian's own builds do.
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DTQ580_BUILD_TESTS=OFF -DTQ580_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb -j "$(nproc 2>/dev/null || echo 2)"
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls build-deb/tq580_*.deb)

echo "== $deb"
dpkg-deb --info "$deb"
echo "== files"
dpkg-deb --contents "$deb"

# The AppStream metadata as the package holds it, then lintian on the whole.
extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT
dpkg-deb --extract "$deb" "$extracted"
appstreamcli validate --no-net "$extracted"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$extracted"/usr/share/applications/*.desktop
echo "== lintian"
lintian --fail-on error --info "$deb"
echo "Package: $deb (install it with: sudo apt install ./$deb)"
