#!/usr/bin/env bash
# Sets everything up and runs the whole test suite. The tests start their own
# throwaway PostgreSQL cluster (see scripts/pg.sh test-start).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "${BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure --timeout 900 -j2
# The fuzz targets, in their own clang build under ASan and UBSan (about a
# minute in all).
"$ROOT/scripts/fuzz.sh" "${BUILD_DIR:-$ROOT/build}-fuzz"
