#!/usr/bin/env bash
# Sets everything up, builds everything (the server, the tests, the
# benchmarks and the fuzz targets, and the server once more as Release) with
# warnings as errors, and runs the whole test suite and the fuzz targets.
#
# The suite runs in a network namespace of its own with only loopback
# (scripts/netns.sh), after the set-up's downloads and the builds: no test can
# reach the machine's network. The tests start their own throwaway PostgreSQL
# cluster on 127.0.0.1 in that namespace (scripts/pg.sh test-start).
#
# Environment: BUILD_DIR (build folder, build/; the fuzz targets go to
# BUILD_DIR-fuzz, the Release build to BUILD_DIR-release), FUZZ_SECONDS
# (seconds per fuzz target, 30).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
FUZZ_DIR=$BUILD_DIR-fuzz
RELEASE_DIR=$BUILD_DIR-release

"$ROOT/scripts/setup.sh"
BUILD_DIR=$BUILD_DIR "$ROOT/scripts/build.sh" \
  -DVARLO_BUILD_TESTS=ON -DVARLO_BUILD_BENCH=ON -DVARLO_WERROR=ON
# The server as the demo and the package build it (Release), warnings as
# errors too: the optimiser's deeper look finds warnings the build above
# does not. The server alone, a few minutes.
BUILD_DIR=$RELEASE_DIR "$ROOT/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
  -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF -DVARLO_WERROR=ON
# The fuzz targets, in their own clang build under ASan and UBSan.
VARLO_WERROR=ON "$ROOT/scripts/fuzz.sh" --build-only "$FUZZ_DIR"

echo "test: running the suite with loopback as the only network"
export BUILD_DIR FUZZ_DIR ROOT
"$ROOT/scripts/netns.sh" bash -c '
  set -euo pipefail
  cd "$BUILD_DIR"
  ctest --output-on-failure --timeout 900 -j2
  # About a minute in all.
  "$ROOT/scripts/fuzz.sh" --run-only "$FUZZ_DIR"
'
