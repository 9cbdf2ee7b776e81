#!/bin/sh
# Builds Chordlamp alone (no tests, no benchmarks) in Release with Debian's
# hardening flags, in its own build folder, and makes its Debian package
# there. The package's path is the last line printed.
#   scripts/package.sh [BUILD-FOLDER]      (default: build-package)
# Installs the Debian packages the build needs when they are missing (with
# sudo when not root).
set -eu
chordlamp_root=$(cd "$(dirname "$0")/.." && pwd)
. "$chordlamp_root/scripts/setup.sh"
build=${1:-"$chordlamp_root/build-package"}
mkdir -p "$build"
build=$(cd "$build" && pwd)

chordlamp_install_missing $chordlamp_build_packages $chordlamp_package_packages

cd "$chordlamp_root"
chordlamp_configure_release "$build" \
    -DCHORDLAMP_TESTS=OFF -DCHORDLAMP_BENCH=OFF -DCHORDLAMP_FUZZ=OFF -DCHORDLAMP_SANITIZE=OFF
cmake --build "$build" -j "$(nproc)"

rm -f "$build"/chordlamp_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
set -- "$build"/chordlamp_*.deb
[ -f "$1" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "$1"
