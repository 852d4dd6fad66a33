#!/usr/bin/env bash
# Builds and runs the encoding benchmark: the list envelope of 10,000 rows by
# 8 columns and the parsing and reading of a 200-line order pack, each by our
# code and by nlohmann::json in the same run. Prints both rates and the
# ratios (ours / nlohmann; the target is at least 3).
#
# Environment: BUILD (build folder, build-bench), MIN_TIME (seconds per
# benchmark, 2), REPETITIONS (3; the median is reported).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
MIN_TIME=${MIN_TIME:-2}
REPETITIONS=${REPETITIONS:-3}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target encoding_bench >/dev/null

CSV=$(mktemp)
trap 'rm -f "$CSV"' EXIT
"$BUILD/bench/encoding/encoding_bench" --benchmark_min_time="$MIN_TIME" \
  --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$CSV" 2>/dev/null

# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,
# items_per_second,...; the median rows carry the figures.
awk -F, '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    rate[name] = $7; mbs[name] = $6 / 1e6
  }
  END {
    split("ListEnvelope PackRead", kinds, " ")
    unit["ListEnvelope"] = "rows/s"; unit["PackRead"] = "pack lines/s"
    for (k = 1; k <= 2; k++) {
      kind = kinds[k]; ours = "BM_" kind "_Ours"; theirs = "BM_" kind "_Nlohmann"
      printf "%-13s ours %12.0f %s (%7.1f MB/s)   nlohmann %12.0f %s (%7.1f MB/s)   ratio %.2f\n",
        kind, rate[ours], unit[kind], mbs[ours], rate[theirs], unit[kind], mbs[theirs],
        rate[ours] / rate[theirs]
    }
  }' "$CSV"
