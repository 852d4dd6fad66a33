#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test it.
# The benchmarks' own tools (wrk, nginx) are installed by the benchmark
# scripts when they first need them (scripts/bench-tools.sh). Safe to run
# again: packages already present are left alone.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  # building
  build-essential cmake ninja-build pkg-config git
  libboost-dev libpq-dev libsystemd-dev
  # packaging (scripts/package.sh): dpkg-shlibdeps computes the package's
  # dependencies; systemd checks the unit and its user and folder tools run
  # in the package's scripts
  dpkg-dev systemd
  # running: the database and the demo's scripts
  postgresql postgresql-client postgresql-contrib python3 procps curl
  # testing: the test suite, its network namespace, the web pages in a
  # headless browser, the fuzzers and the benchmarks' builds
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev
  iproute2 util-linux chromium chromium-driver clang libclang-rt-14-dev
)

exec "$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"
