#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan into BUILD_DIR
# (default: build-fuzz/) and runs each one for FUZZ_SECONDS (default 30)
# seconds, starting from the seed inputs in tests/*/fuzz/corpus. A finding
# stops the script with the failing input under BUILD_DIR/fuzz-artifacts/.
#
#   fuzz.sh [--build-only | --run-only] [BUILD_DIR]
#
# --build-only builds the targets and stops; --run-only runs targets built
# before (the test command builds first, then runs them without a network).
# VARLO_WERROR=ON makes the build's warnings errors.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
STEP=all
case "${1:-}" in
  --build-only) STEP=build; shift ;;
  --run-only) STEP=run; shift ;;
esac
BUILD_DIR=${1:-$ROOT/build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# target name, seed folder
TARGETS=(
  "encoding_pack_reader_fuzz tests/encoding/fuzz/corpus/pack"
  "encoding_list_writer_fuzz tests/encoding/fuzz/corpus/list"
)

if [[ "$STEP" != run ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
    -DVARLO_BUILD_FUZZ=ON -DVARLO_BUILD_BENCH=OFF \
    -DVARLO_WERROR="${VARLO_WERROR:-OFF}" >/dev/null
  names=()
  for t in "${TARGETS[@]}"; do names+=("${t%% *}"); done
  cmake --build "$BUILD_DIR" --target "${names[@]}"
fi
[[ "$STEP" == build ]] && exit 0

mkdir -p "$BUILD_DIR/fuzz-artifacts"
for t in "${TARGETS[@]}"; do
  name=${t%% *}
  seeds=$ROOT/${t#* }
  binary=$(find "$BUILD_DIR" -type f -name "$name" -perm -u+x | head -n1)
  [[ -n "$binary" ]] || { echo "fuzz: $name is not built in $BUILD_DIR" >&2; exit 1; }
  # New inputs go to a scratch corpus so the checked-in seeds stay as they are.
  work=$(mktemp -d)
  echo "fuzz: $name for ${FUZZ_SECONDS}s"
  status=0
  "$binary" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz-artifacts/$name-" \
    "$work" "$seeds" 2>"$BUILD_DIR/fuzz-artifacts/$name.log" || status=$?
  rm -rf "$work"
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' \
    "$BUILD_DIR/fuzz-artifacts/$name.log" || true
  if ((status != 0)); then
    tail -n 60 "$BUILD_DIR/fuzz-artifacts/$name.log" >&2
    echo "fuzz: $name FAILED (see $BUILD_DIR/fuzz-artifacts/)" >&2
    exit 1
  fi
done
echo "fuzz: all targets passed"
