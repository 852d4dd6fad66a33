#!/usr/bin/env bash
# The product load "/cg.asp?c=4" on the large catalogue (about 5,000
# products, 0.7 MB per answer), in one run:
#
#   1. a private PostgreSQL cluster on loopback with db/pos, db/demo and
#      db/large and the carried schema script (bench/common.sh);
#   2. this server in a fresh program folder, running the product query file
#      it writes there at start;
#   3. a pooled Node.js server (Fastify 5 + pg 8, pool of POOL connections,
#      bench/catalog/node, installed from the npm registry into that folder
#      when missing) running the very same query text and building the same
#      list envelope; both answers are compared byte for byte before anything
#      is measured, and the run stops when they differ;
#   4. EXPLAIN (ANALYZE, BUFFERS) timings of the query as first carried
#      (bench/catalog/original_product_query.sql, the database's own JIT
#      setting) and of the query the server runs now (JIT off, as the server's
#      session has it);
#   5. pgbench with one client (-M prepared) on both queries;
#   6. wrk with "Connection: close" at each of CONNECTIONS, the two servers in
#      turns, ROUNDS times each; the median rate is kept;
#   7. the server's peak resident memory (VmHWM) over the whole run.
#
# Targets, as ratios within this run: at 16 connections the server at least
# 2.0 times the Node.js server; at 1 connection at least 1.5 times pgbench's
# single-client rate on the original query; peak memory at most 64 MB.
#
# Environment: DURATION (seconds per wrk or pgbench run, 10), ROUNDS (3),
# CONNECTIONS ("1 16 64"), POOL (10), BUILD (build folder, build-cat-bench),
# SERVER_BIN (a server binary of one's own instead of building one), PORT
# (18782), CONSOLE_PORT (18783), NODE_PORT (18784).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-cat-bench}
DURATION=${DURATION:-10}
ROUNDS=${ROUNDS:-3}
CONNECTIONS=${CONNECTIONS:-"1 16 64"}
POOL=${POOL:-10}
PORT=${PORT:-18782}
CONSOLE_PORT=${CONSOLE_PORT:-18783}
NODE_PORT=${NODE_PORT:-18784}
NODE_DIR="$ROOT/bench/catalog/node"

# The tools it drives, installed when missing.
"$ROOT/scripts/bench-tools.sh" wrk pgbench psql curl node npm

if [[ ! -d "$NODE_DIR/node_modules/fastify" || ! -d "$NODE_DIR/node_modules/pg" ]]; then
  echo "run.sh: installing the Node.js server's packages into $NODE_DIR" >&2
  (cd "$NODE_DIR" && npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2)
fi

bench_build_server "$BUILD"
BENCH_WORK=$(mktemp -d /tmp/varlo-bench-catalog.XXXXXX)
chmod 755 "$BENCH_WORK"
NODE_PID=""
cleanup() {
  if [[ -n "$NODE_PID" ]]; then
    kill -TERM "$NODE_PID" 2>/dev/null || true
    wait "$NODE_PID" 2>/dev/null || true
  fi
  bench_cleanup
}
trap cleanup EXIT
bench_start_database "$BENCH_WORK" large
bench_start_server "$BENCH_WORK" "$PORT" "$CONSOLE_PORT"

# The query the server runs for set 4: the product query file it wrote into
# its current folder at start.
QUERY_FILE=$(find "$HOME_DIR" -maxdepth 1 -iname 'vw_PALM_Cg_Produtos.sql' | head -1)
[[ -n "$QUERY_FILE" ]] || { echo "run.sh: no product query file in $HOME_DIR" >&2; exit 1; }
ORIGINAL_FILE="$ROOT/bench/catalog/original_product_query.sql"

(cd "$NODE_DIR" && CONNINFO="$CONNINFO" QUERY_FILE="$QUERY_FILE" PORT="$NODE_PORT" \
  POOL="$POOL" exec node server.js >"$BENCH_WORK/node.out" 2>&1) &
NODE_PID=$!

URL="http://127.0.0.1:$PORT/cg.asp?c=4"
NODE_URL="http://127.0.0.1:$NODE_PORT/cg.asp?c=4"
answers() { curl -s -o "$2" -w '%{http_code}' "$1" 2>/dev/null || true; }
for _ in $(seq 1 300); do
  [[ $(answers "$NODE_URL" "$BENCH_WORK/node.answer") == 200 ]] && break
  kill -0 "$NODE_PID" 2>/dev/null || break
  sleep 0.1
done
[[ $(answers "$URL" "$BENCH_WORK/server.answer") == 200 ]] ||
  { echo "run.sh: the server does not answer the product load" >&2; cat "$BENCH_WORK/server.out" >&2; exit 1; }
[[ $(answers "$NODE_URL" "$BENCH_WORK/node.answer") == 200 ]] ||
  { echo "run.sh: the Node.js server does not answer; its output:" >&2; cat "$BENCH_WORK/node.out" >&2; exit 1; }
if ! cmp -s "$BENCH_WORK/server.answer" "$BENCH_WORK/node.answer"; then
  echo "run.sh: the two answers differ; first difference:" >&2
  cmp "$BENCH_WORK/server.answer" "$BENCH_WORK/node.answer" >&2 || true
  exit 1
fi
ANSWER_BYTES=$(wc -c <"$BENCH_WORK/server.answer")
ROWS=$(grep -o '"DataSetCount":[0-9]*' "$BENCH_WORK/server.answer" | head -1 | cut -d: -f2)
((ROWS > 1000)) || { echo "run.sh: only $ROWS products in the load" >&2; exit 1; }
echo "product load: $ROWS products, $ANSWER_BYTES bytes per answer, identical from both servers"

# Planning, JIT and execution times of one EXPLAIN (ANALYZE, BUFFERS), after
# a first run that warms the caches. $1: query file, $2: the session's JIT.
explain_times() {
  local sql
  sql=$(grep -v '^--' "$1")
  bench_sql "$sql" >/dev/null
  PGOPTIONS="-c jit=$2" psql -X -q -t -A -d "$CONNINFO" \
    -c "EXPLAIN (ANALYZE, BUFFERS) $sql" |
    awk '/^Planning Time/ { p = $3 } /^Execution Time/ { e = $3 }
         /Timing: Generation/ { sub(/.*Total /, ""); j = $1 }
         END { printf "planning %s ms, execution %s ms (JIT %s ms)\n", p, e, (j == "" ? "none" : j) }'
}
DATABASE_JIT=$(bench_sql "SHOW jit")
echo "EXPLAIN (ANALYZE, BUFFERS), query as first carried, jit=$DATABASE_JIT: $(explain_times "$ORIGINAL_FILE" "$DATABASE_JIT")"
echo "EXPLAIN (ANALYZE, BUFFERS), query the server runs,   jit=off: $(explain_times "$QUERY_FILE" off)"

pgbench_rate() {
  { grep -v '^--' "$1"; printf '\n;\n'; } >"$BENCH_WORK/pgbench.sql"
  PGOPTIONS="-c jit=$2" pgbench -n -c 1 -M prepared -T "$DURATION" \
    -f "$BENCH_WORK/pgbench.sql" "$CONNINFO" 2>/dev/null | awk '/^tps/ { print $3; exit }'
}
PG_ORIGINAL=$(pgbench_rate "$ORIGINAL_FILE" "$DATABASE_JIT")
PG_CURRENT=$(pgbench_rate "$QUERY_FILE" off)
echo "pgbench, 1 client, query as first carried (jit=$DATABASE_JIT): $PG_ORIGINAL tps"
echo "pgbench, 1 client, query the server runs (jit=off):  $PG_CURRENT tps"

wrk_rate() {
  wrk -t1 -c "$1" -d "${DURATION}s" -H "Connection: close" "$2" |
    awk '/Requests\/sec/ { print $2 } /Non-2xx|Socket errors/ { print "run.sh: " $0 > "/dev/stderr" }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-6s %13s %13s %7s %16s\n' conns "server req/s" "node req/s" ratio "server/pgbench"
declare -A OURS THEIRS
for c in $CONNECTIONS; do
  : >"$BENCH_WORK/ours" && : >"$BENCH_WORK/theirs"
  for _ in $(seq 1 "$ROUNDS"); do
    wrk_rate "$c" "$URL" >>"$BENCH_WORK/ours"
    wrk_rate "$c" "$NODE_URL" >>"$BENCH_WORK/theirs"
  done
  OURS[$c]=$(median <"$BENCH_WORK/ours")
  THEIRS[$c]=$(median <"$BENCH_WORK/theirs")
  printf '%-6s %13s %13s %7s %16s   rounds: server %s / node %s\n' "$c" "${OURS[$c]}" "${THEIRS[$c]}" \
    "$(awk -v a="${OURS[$c]}" -v b="${THEIRS[$c]}" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="${OURS[$c]}" -v b="$PG_ORIGINAL" 'BEGIN { printf "%.2f", a / b }')" \
    "$(tr '\n' ' ' <"$BENCH_WORK/ours" | sed 's/ $//')" "$(tr '\n' ' ' <"$BENCH_WORK/theirs" | sed 's/ $//')"
done

PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status")
NODE_PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$NODE_PID/status")
# The answers are still identical after the runs.
answers "$URL" "$BENCH_WORK/server.answer" >/dev/null
cmp -s "$BENCH_WORK/server.answer" "$BENCH_WORK/node.answer" ||
  { echo "run.sh: the server's answer changed during the runs" >&2; exit 1; }

if [[ -n "${OURS[16]:-}" ]]; then
  echo "at 16 connections: $(awk -v a="${OURS[16]}" -v b="${THEIRS[16]}" 'BEGIN { printf "%.2f", a / b }') times the Node.js server (target 2.0)"
fi
if [[ -n "${OURS[1]:-}" ]]; then
  echo "at 1 connection: $(awk -v a="${OURS[1]}" -v b="$PG_ORIGINAL" 'BEGIN { printf "%.2f", a / b }') times pgbench on the query as first carried (target 1.5)"
fi
echo "server peak resident memory: $PEAK_MB MB (target 64); Node.js server: $NODE_PEAK_MB MB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
