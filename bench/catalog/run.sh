#!/usr/bin/env bash
# The catalogue loads on the large catalogue (about 5,000 products), in one
# run:
#
#   1. a private PostgreSQL cluster on loopback with db/pos, db/demo and
#      db/large and the carried schema script (bench/common.sh);
#   2. this server in a fresh program folder, running the product query file
#      it writes there at start;
#   3. two Node.js servers (Fastify 5 + pg 8, bench/catalog/node, installed
#      from the npm registry into that folder when missing) running the very
#      same query texts (the server's own, fetched from it with
#      "/cg.asp?c=N&t") and building the same list envelopes: one process
#      with a pool of POOL connections, and NODE_WORKERS processes
#      (node:cluster, one per core) with a pool of POOL each. Every answer of
#      sets 4 to 18 is compared byte for byte with the server's before
#      anything is measured, and the run stops when one differs;
#   4. EXPLAIN (ANALYZE, BUFFERS) timings of the product query as first
#      carried (bench/catalog/original_product_query.sql, the database's own
#      JIT setting) and as the server runs it (JIT off, as its session has
#      it), and the execution time of each of the 15 sets of a sync;
#   5. pgbench with one client (-M prepared) on both product queries;
#   6. wrk with "Connection: close", the servers in turns, ROUNDS times each,
#      the median rate kept:
#      - identical requests, "/cg.asp?c=4" at each of CONNECTIONS, against
#        the one-process Node.js server;
#      - a handheld's sync, the 15 list sets 4 to 18 in turn (sync.lua) at
#        each of SYNC_CONNECTIONS, against the Node.js server of
#        NODE_WORKERS processes;
#      with the CPU time per request of each server (all its threads or
#      processes) and of the database (every process of the cluster);
#   7. the server's peak resident memory (VmHWM) over the whole run.
#
# Targets, as ratios within this run: "/cg.asp?c=4" at 16 connections at
# least 10 times the one-process Node.js server; the sync at 16 connections
# at least 2.5 times the Node.js server of two processes, at 1 connection at
# least 1.8 times; peak memory at most 64 MB.
#
# Environment: DURATION (seconds per wrk or pgbench run, 10), ROUNDS (3),
# CONNECTIONS ("1 16 64"), SYNC_CONNECTIONS ("1 16"), POOL (10),
# NODE_WORKERS (2), BUILD (build folder, build-cat-bench), SERVER_BIN (a
# server binary of one's own instead of building one), PORT (18782),
# CONSOLE_PORT (18783), NODE_PORT (18784), NODE_CLUSTER_PORT (18785).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-cat-bench}
DURATION=${DURATION:-10}
ROUNDS=${ROUNDS:-3}
CONNECTIONS=${CONNECTIONS:-"1 16 64"}
SYNC_CONNECTIONS=${SYNC_CONNECTIONS:-"1 16"}
POOL=${POOL:-10}
NODE_WORKERS=${NODE_WORKERS:-2}
PORT=${PORT:-18782}
CONSOLE_PORT=${CONSOLE_PORT:-18783}
NODE_PORT=${NODE_PORT:-18784}
NODE_CLUSTER_PORT=${NODE_CLUSTER_PORT:-18785}
NODE_DIR="$HERE/node"
SETS=$(seq 4 18)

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
NODE_CLUSTER_PID=""
cleanup() {
  local pid
  for pid in $NODE_PID $NODE_CLUSTER_PID; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  bench_cleanup
}
trap cleanup EXIT
bench_start_database "$BENCH_WORK" large
bench_start_server "$BENCH_WORK" "$PORT" "$CONSOLE_PORT"

answers() { curl -s -o "$2" -w '%{http_code}' "$1" 2>/dev/null || true; }

# The query texts the server runs: "/cg.asp?c=N&t" answers set N's text
# (Windows-1252, as every text answer).
mkdir -p "$BENCH_WORK/queries"
for c in $SETS; do
  [[ $(answers "http://127.0.0.1:$PORT/cg.asp?c=$c&t" "$BENCH_WORK/query.cp1252") == 200 ]] ||
    { echo "run.sh: the server does not answer the text of set $c" >&2; exit 1; }
  iconv -f WINDOWS-1252 -t UTF-8 "$BENCH_WORK/query.cp1252" >"$BENCH_WORK/queries/$c.sql"
done
QUERY_FILE="$BENCH_WORK/queries/4.sql"
ORIGINAL_FILE="$HERE/original_product_query.sql"

start_node() {  # $1: port, $2: processes; prints the process id
  (cd "$NODE_DIR" && CONNINFO="$CONNINFO" QUERY_DIR="$BENCH_WORK/queries" PORT="$1" \
    POOL="$POOL" WORKERS="$2" exec node server.js >"$BENCH_WORK/node-$1.out" 2>&1) &
  echo $!
}
NODE_PID=$(start_node "$NODE_PORT" 1)
NODE_CLUSTER_PID=$(start_node "$NODE_CLUSTER_PORT" "$NODE_WORKERS")

# Every list set from every server, compared byte for byte.
compare_answers() {  # $1: Node.js port, $2: what to say, $3: the sets
  local c
  for c in $3; do
    [[ $(answers "http://127.0.0.1:$PORT/cg.asp?c=$c" "$BENCH_WORK/server.$c") == 200 ]] ||
      { echo "run.sh: the server does not answer set $c" >&2; cat "$BENCH_WORK/server.out" >&2; exit 1; }
    local _
    for _ in $(seq 1 300); do
      [[ $(answers "http://127.0.0.1:$1/cg.asp?c=$c" "$BENCH_WORK/node.$c") == 200 ]] && break
      sleep 0.1
    done
    [[ $(answers "http://127.0.0.1:$1/cg.asp?c=$c" "$BENCH_WORK/node.$c") == 200 ]] ||
      { echo "run.sh: the Node.js server ($2) does not answer set $c; its output:" >&2
        cat "$BENCH_WORK/node-$1.out" >&2; exit 1; }
    if ! cmp -s "$BENCH_WORK/server.$c" "$BENCH_WORK/node.$c"; then
      echo "run.sh: the answers to set $c differ ($2); first difference:" >&2
      cmp "$BENCH_WORK/server.$c" "$BENCH_WORK/node.$c" >&2 || true
      exit 1
    fi
  done
}
compare_answers "$NODE_PORT" "one process" 4
compare_answers "$NODE_CLUSTER_PORT" "$NODE_WORKERS processes" "$SETS"
ANSWER_BYTES=$(wc -c <"$BENCH_WORK/server.4")
ROWS=$(grep -o '"DataSetCount":[0-9]*' "$BENCH_WORK/server.4" | head -1 | cut -d: -f2)
((ROWS > 1000)) || { echo "run.sh: only $ROWS products in the load" >&2; exit 1; }
SYNC_BYTES=0
for c in $SETS; do SYNC_BYTES=$((SYNC_BYTES + $(wc -c <"$BENCH_WORK/server.$c"))); done
echo "product load: $ROWS products, $ANSWER_BYTES bytes per answer; sync: 15 sets, $SYNC_BYTES bytes;"
echo "  every answer identical from the server and both Node.js servers"

# Planning, JIT and execution times of one EXPLAIN (ANALYZE, BUFFERS), after
# a first run that warms the caches. $1: query file, $2: the session's JIT.
explain_times() {
  local sql
  sql=$(grep -v '^--' "$1" | sed 's/;[[:space:]]*$//')
  bench_sql "$sql" >/dev/null
  PGOPTIONS="-c jit=$2 -c search_path=dbo,public" psql -X -q -t -A -d "$CONNINFO" \
    -c "EXPLAIN (ANALYZE, BUFFERS) $sql" |
    awk '/^Planning Time/ { p = $3 } /^Execution Time/ { e = $3 }
         /Timing: Generation/ { sub(/.*Total /, ""); j = $1 }
         END { printf "planning %s ms, execution %s ms (JIT %s ms)\n", p, e, (j == "" ? "none" : j) }'
}
DATABASE_JIT=$(bench_sql "SHOW jit")
echo "EXPLAIN (ANALYZE, BUFFERS), query as first carried, jit=$DATABASE_JIT: $(explain_times "$ORIGINAL_FILE" "$DATABASE_JIT")"
echo "EXPLAIN (ANALYZE, BUFFERS), query the server runs,   jit=off: $(explain_times "$QUERY_FILE" off)"
SYNC_EXEC=0
for c in $SETS; do
  line=$(explain_times "$BENCH_WORK/queries/$c.sql" off)
  printf '  set %2s: %8s bytes, %s\n' "$c" "$(wc -c <"$BENCH_WORK/server.$c")" "$line"
  SYNC_EXEC=$(awk -v a="$SYNC_EXEC" -v l="$line" 'BEGIN { split(l, f, " "); printf "%.3f", a + f[2] + f[5] }')
done
echo "  a whole sync: $SYNC_EXEC ms of planning and execution, $(awk -v t="$SYNC_EXEC" 'BEGIN { printf "%.2f", t / 15 }') ms per request"

pgbench_rate() {
  { grep -v '^--' "$1"; printf '\n;\n'; } >"$BENCH_WORK/pgbench.sql"
  PGOPTIONS="-c jit=$2" pgbench -n -c 1 -M prepared -T "$DURATION" \
    -f "$BENCH_WORK/pgbench.sql" "$CONNINFO" 2>/dev/null | awk '/^tps/ { print $3; exit }'
}
PG_ORIGINAL=$(pgbench_rate "$ORIGINAL_FILE" "$DATABASE_JIT")
PG_CURRENT=$(pgbench_rate "$QUERY_FILE" off)
echo "pgbench, 1 client, query as first carried (jit=$DATABASE_JIT): $PG_ORIGINAL tps"
echo "pgbench, 1 client, query the server runs (jit=off):  $PG_CURRENT tps"

DB_PID=$(head -1 "$BENCH_PGDIR/postmaster.pid")

# One wrk run: prints "requests-per-second server-CPU-us/request
# database-CPU-us/request".
measure() {  # $1: connections, $2: URL, $3: wrk script or "", $4...: processes
  local connections=$1 url=$2 script=$3 before db_before after db_after out
  shift 3
  before=$(bench_cpu_ticks "$@")
  db_before=$(bench_cpu_ticks "$DB_PID")
  out=$(wrk -t1 -c "$connections" -d "${DURATION}s" -H "Connection: close" \
    ${script:+-s "$script"} "$url")
  after=$(bench_cpu_ticks "$@")
  db_after=$(bench_cpu_ticks "$DB_PID")
  echo "$out" | awk '/Non-2xx|Socket errors/ { print "run.sh: " $0 > "/dev/stderr" }'
  echo "$out" | awk -v s=$((after - before)) -v d=$((db_after - db_before)) \
    -v hz="$(getconf CLK_TCK)" '
    /requests in/ { n = $1 }
    /Requests\/sec/ { rps = $2 }
    END { printf "%s %.0f %.0f\n", rps, (n > 0 ? s * 1e6 / hz / n : 0), (n > 0 ? d * 1e6 / hz / n : 0) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Rounds of one workload at each connection count: the server and a Node.js
# server in turns. Fills OURS and THEIRS (median rates) by connections.
declare -A OURS THEIRS
run_workload() {  # $1: title, $2: connections, $3: our URL, $4: their URL, $5: script, $6: their process
  local title=$1 conns=$2 ours_url=$3 theirs_url=$4 script=$5 theirs_pid=$6 c
  echo
  echo "$title"
  printf '%-6s %12s %12s %7s %22s %22s\n' conns "server req/s" "node req/s" ratio \
    "server CPU/req (db)" "node CPU/req (db)"
  for c in $conns; do
    : >"$BENCH_WORK/ours" && : >"$BENCH_WORK/theirs"
    for _ in $(seq 1 "$ROUNDS"); do
      measure "$c" "$ours_url" "$script" "$SERVER_PID" >>"$BENCH_WORK/ours"
      measure "$c" "$theirs_url" "$script" "$theirs_pid" >>"$BENCH_WORK/theirs"
    done
    OURS[$c]=$(cut -d' ' -f1 "$BENCH_WORK/ours" | bench_median)
    THEIRS[$c]=$(cut -d' ' -f1 "$BENCH_WORK/theirs" | bench_median)
    printf '%-6s %12s %12s %7s %13s us (%4s) %13s us (%4s)   rounds: server %s / node %s\n' \
      "$c" "${OURS[$c]}" "${THEIRS[$c]}" "$(ratio "${OURS[$c]}" "${THEIRS[$c]}")" \
      "$(cut -d' ' -f2 "$BENCH_WORK/ours" | bench_median)" "$(cut -d' ' -f3 "$BENCH_WORK/ours" | bench_median)" \
      "$(cut -d' ' -f2 "$BENCH_WORK/theirs" | bench_median)" "$(cut -d' ' -f3 "$BENCH_WORK/theirs" | bench_median)" \
      "$(cut -d' ' -f1 "$BENCH_WORK/ours" | tr '\n' ' ' | sed 's/ $//')" \
      "$(cut -d' ' -f1 "$BENCH_WORK/theirs" | tr '\n' ' ' | sed 's/ $//')"
  done
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
run_workload "identical requests, /cg.asp?c=4 (Node.js: one process, pool of $POOL)" \
  "$CONNECTIONS" "http://127.0.0.1:$PORT/cg.asp?c=4" "http://127.0.0.1:$NODE_PORT/cg.asp?c=4" "" "$NODE_PID"
declare -A SAME_OURS SAME_THEIRS
for c in "${!OURS[@]}"; do SAME_OURS[$c]=${OURS[$c]}; SAME_THEIRS[$c]=${THEIRS[$c]}; done
OURS=() THEIRS=()
run_workload "sync, sets 4 to 18 in turn (Node.js: $NODE_WORKERS processes, pool of $POOL each)" \
  "$SYNC_CONNECTIONS" "http://127.0.0.1:$PORT/" "http://127.0.0.1:$NODE_CLUSTER_PORT/" \
  "$HERE/sync.lua" "$NODE_CLUSTER_PID"

PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status")
# The answers are still identical after the runs.
compare_answers "$NODE_CLUSTER_PORT" "after the runs" "$SETS"

echo
if [[ -n "${SAME_OURS[16]:-}" ]]; then
  echo "/cg.asp?c=4 at 16 connections: $(ratio "${SAME_OURS[16]}" "${SAME_THEIRS[16]}") times the one-process Node.js server (target 10)"
fi
if [[ -n "${SAME_OURS[1]:-}" ]]; then
  echo "/cg.asp?c=4 at 1 connection: $(ratio "${SAME_OURS[1]}" "$PG_ORIGINAL") times pgbench on the query as first carried"
fi
for c in 16 1; do
  target=$([[ $c == 16 ]] && echo 2.5 || echo 1.8)
  if [[ -n "${OURS[$c]:-}" ]]; then
    echo "sync at $c connection(s): $(ratio "${OURS[$c]}" "${THEIRS[$c]}") times the Node.js server of $NODE_WORKERS processes (target $target)"
  fi
done
echo "server peak resident memory: $PEAK_MB MB (target 64)"
echo "load average: before the runs $LOAD_BEFORE, after $(cut -d' ' -f1-3 /proc/loadavg)"
