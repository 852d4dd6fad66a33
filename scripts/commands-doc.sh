#!/usr/bin/env bash
# Rewrites docs/commands.md, the protocol reference, from the command table:
# builds the program in BUILD_DIR (default build/, configured when it is
# not) and writes what `varlo-webserver --commands` prints.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
fi
cmake --build "$BUILD_DIR" --target varlo-webserver
"$BUILD_DIR/src/app/varlo-webserver" --commands >"$ROOT/docs/commands.md.new"
mv "$ROOT/docs/commands.md.new" "$ROOT/docs/commands.md"
echo "commands-doc: wrote docs/commands.md"
