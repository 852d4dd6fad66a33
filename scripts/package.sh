#!/usr/bin/env bash
# Builds the Debian package of the server: the server alone, in Release, in
# BUILD_DIR (default build-package/), then CPack's DEB generator
# (packaging/CMakeLists.txt says what the package holds). The package's
# version is the project's, plus the commit it was built from. Prints the
# package's path.
#
#   package.sh [OUT_DIR]        the folder the .deb goes to (default BUILD_DIR)
#
# Install it with: sudo apt install ./varlo-webserver_*.deb
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-package}
OUT_DIR=$(mkdir -p "${1:-$BUILD_DIR}" && cd "${1:-$BUILD_DIR}" && pwd)

"$ROOT/scripts/setup.sh"

# Later commits make later versions: apt upgrades one package to the next.
revision=""
if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  revision="r$(git -C "$ROOT" rev-list --count HEAD).g$(git -C "$ROOT" rev-parse --short=10 HEAD)"
fi

echo "package: building the server in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF \
  -DVARLO_PACKAGE_REVISION="$revision" >/dev/null
cmake --build "$BUILD_DIR" --target varlo-webserver
(cd "$BUILD_DIR" && cpack -G DEB -B "$OUT_DIR" >/dev/null)
rm -rf "$OUT_DIR/_CPack_Packages"
ls -t "$OUT_DIR"/varlo-webserver_*.deb | head -n 1
