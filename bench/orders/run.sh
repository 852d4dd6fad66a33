#!/usr/bin/env bash
# Order entry "/pedi_json.asp" with packs of ten lines of distinct
# identifiers, served by the real server, compared with pgbench running the
# same inserts as one transaction on the same database.
#
#   1. a private PostgreSQL cluster (scripts/pg.sh init/start) on loopback,
#      loaded with db/pos and db/demo, the carried schema script applied
#      batch by batch;
#   2. the server in a fresh program folder (System.ini pointing at it);
#   3. wrk at CONNECTIONS connections posting a new pack per request
#      (packs.lua; the server closes every connection after its answer, as
#      the handhelds expect), with its latency percentiles;
#   4. pgbench with one client (-M prepared) running pgbench.sql: the ten
#      queue rows and ten history rows of a pack in one transaction;
#   5. the server's peak resident memory (VmHWM) over the whole run, and
#      the rows the packs wrote (ten per "ok").
# Prints both rates, their ratio (target at least 0.6), the server's p99
# latency and its peak memory.
#
# Environment: DURATION (seconds per run, 10), CONNECTIONS (16), BUILD (build
# folder, build-orders-bench; or SERVER_BIN, a server built elsewhere), PORT
# (18882), CONSOLE_PORT (18883).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-orders-bench}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-16}
PORT=${PORT:-18882}
CONSOLE_PORT=${CONSOLE_PORT:-18883}

"$ROOT/scripts/bench-tools.sh" wrk pgbench psql curl

bench_build_server "$BUILD"
BENCH_WORK=$(mktemp -d /tmp/varlo-bench-orders.XXXXXX)
chmod 755 "$BENCH_WORK"
trap bench_cleanup EXIT
bench_start_database "$BENCH_WORK" demo
bench_start_server "$BENCH_WORK" "$PORT" "$CONSOLE_PORT"
sql() { bench_sql "$1"; }

# CPU clock ticks (user + system) of every thread of a process.
cpu_ticks() {
  local total=0 task fields
  for task in /proc/"$1"/task/*; do
    read -ra fields < <(sed 's/.*) //' "$task/stat")
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
# The database session of the server (its request log and its orders).
BACKEND_PID=$(sql "SELECT pid FROM pg_stat_activity WHERE datname = 'varlo_bench' AND application_name = 'VarloWebServer' ORDER BY backend_start LIMIT 1")

# pgbench runs before and after the server's run, and the mean of the two is
# the reference: the machine's load changes from one run to the next.
pgbench_rate() {
  pgbench -n -c 1 -M prepared -T "$1" -f "$HERE/pgbench.sql" "$CONNINFO" 2>/dev/null |
    awk '/^tps/ { print $3; exit }'
}
PG_RATE_BEFORE=$(pgbench_rate "$(( (DURATION + 1) / 2 ))")
ROWS_BEFORE=$(sql "SELECT count(*) FROM dbo.\"Remoto_Pedidos\"")
CPU_BEFORE=$(cpu_ticks "$SERVER_PID")
DB_CPU_BEFORE=$(cpu_ticks "$BACKEND_PID")
WRK_OUT=$(PACK_NONCE=$(date +%s) wrk -t1 -c "$CONNECTIONS" -d "${DURATION}s" --latency \
  -s "$HERE/packs.lua" "http://127.0.0.1:$PORT/pedi_json.asp")
SERVER_RATE=$(echo "$WRK_OUT" | awk '/Requests\/sec/ { print $2 }')
P99=$(echo "$WRK_OUT" | awk '$1 == "99%" { print $2 }')
P50=$(echo "$WRK_OUT" | awk '$1 == "50%" { print $2 }')
PACKS=$(echo "$WRK_OUT" | awk '/requests in/ { print $1 }')
NOT_OK=$(echo "$WRK_OUT" | awk '/answers other than ok/ { print $NF }')
CPU_AFTER=$(cpu_ticks "$SERVER_PID")
DB_CPU_AFTER=$(cpu_ticks "$BACKEND_PID")
ROWS_AFTER=$(sql "SELECT count(*) FROM dbo.\"Remoto_Pedidos\"")
PG_RATE_AFTER=$(pgbench_rate "$(( (DURATION + 1) / 2 ))")
PG_RATE=$(awk -v a="$PG_RATE_BEFORE" -v b="$PG_RATE_AFTER" 'BEGIN { printf "%.1f", (a + b) / 2 }')
PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status")

RATIO=$(awk -v a="$SERVER_RATE" -v b="$PG_RATE" 'BEGIN { printf "%.2f", a / b }')
printf '%-44s %10s\n' "server /pedi_json.asp ($CONNECTIONS conn.) packs/s" "$SERVER_RATE"
printf '%-44s %10s\n' "pgbench same inserts (1 client) tps" "$PG_RATE (before $PG_RATE_BEFORE, after $PG_RATE_AFTER)"
echo "ratio: $RATIO (target 0.6)"
echo "server latency: p50 $P50, p99 $P99; $PACKS packs, $NOT_OK answered other than ok; $((ROWS_AFTER - ROWS_BEFORE)) queue rows written"
echo "server peak resident memory: $PEAK_MB MB"
awk -v s=$((CPU_AFTER - CPU_BEFORE)) -v d=$((DB_CPU_AFTER - DB_CPU_BEFORE)) -v n="$PACKS" \
  -v hz="$(getconf CLK_TCK)" 'BEGIN { if (n > 0) printf "CPU per pack: server %.0f us, its database session %.0f us\n", s * 1e6 / hz / n, d * 1e6 / hz / n }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
