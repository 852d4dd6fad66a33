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
#   4. pgbench with one client (-M prepared) running pgbench.sql (the ten
#      queue rows and ten history rows of a pack in one transaction), in
#      turns with the server, ROUNDS times each, the medians compared;
#   5. the server's peak resident memory (VmHWM) over the whole run, and
#      the rows the packs wrote (ten per "ok").
# Prints both rates, their ratio (target at least 0.9), the server's p99
# latency, its CPU and the database's CPU per pack, and its peak
# memory.
#
# Environment: DURATION (seconds per run, 10), ROUNDS (3), CONNECTIONS (16),
# BUILD (build folder, build-orders-bench; or SERVER_BIN, a server built
# elsewhere), PORT (18882), CONSOLE_PORT (18883).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-orders-bench}
DURATION=${DURATION:-10}
ROUNDS=${ROUNDS:-3}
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

# The database's processes: the server's sessions (main, reads, request log)
# while the server runs.
BACKEND_PID=$(head -1 "$BENCH_PGDIR/postmaster.pid")

# pgbench and the server in turns, ROUNDS times each, and the medians
# compared: the machine's load changes from one run to the next.
pgbench_rate() {
  pgbench -n -c 1 -M prepared -T "$DURATION" -f "$HERE/pgbench.sql" "$CONNINFO" 2>/dev/null |
    awk '/^tps/ { print $3; exit }'
}
ROWS_BEFORE=$(sql "SELECT count(*) FROM dbo.\"Remoto_Pedidos\"")
: >"$BENCH_WORK/pgbench" && : >"$BENCH_WORK/server"
PACKS=0
NOT_OK=0
for round in $(seq 1 "$ROUNDS"); do
  pgbench_rate >>"$BENCH_WORK/pgbench"
  CPU_BEFORE=$(bench_cpu_ticks "$SERVER_PID")
  DB_CPU_BEFORE=$(bench_cpu_ticks "$BACKEND_PID")
  WRK_OUT=$(PACK_NONCE=$(($(date +%s) + round)) wrk -t1 -c "$CONNECTIONS" -d "${DURATION}s" --latency \
    -s "$HERE/packs.lua" "http://127.0.0.1:$PORT/pedi_json.asp")
  CPU_AFTER=$(bench_cpu_ticks "$SERVER_PID")
  DB_CPU_AFTER=$(bench_cpu_ticks "$BACKEND_PID")
  packs=$(echo "$WRK_OUT" | awk '/requests in/ { print $1 }')
  PACKS=$((PACKS + packs))
  NOT_OK=$((NOT_OK + $(echo "$WRK_OUT" | awk '/answers other than ok/ { print $NF }')))
  echo "$WRK_OUT" | awk -v s=$((CPU_AFTER - CPU_BEFORE)) -v d=$((DB_CPU_AFTER - DB_CPU_BEFORE)) \
    -v n="$packs" -v hz="$(getconf CLK_TCK)" '
    /Requests\/sec/ { rps = $2 } $1 == "50%" { p50 = $2 } $1 == "99%" { p99 = $2 }
    END { printf "%s %s %s %.0f %.0f\n", rps, p50, p99, s * 1e6 / hz / n, d * 1e6 / hz / n }' \
    >>"$BENCH_WORK/server"
done
ROWS_AFTER=$(sql "SELECT count(*) FROM dbo.\"Remoto_Pedidos\"")
PG_RATE=$(bench_median <"$BENCH_WORK/pgbench")
SERVER_RATE=$(cut -d' ' -f1 "$BENCH_WORK/server" | bench_median)
P50=$(cut -d' ' -f2 "$BENCH_WORK/server" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
P99=$(cut -d' ' -f3 "$BENCH_WORK/server" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
SERVER_CPU=$(cut -d' ' -f4 "$BENCH_WORK/server" | bench_median)
DB_CPU=$(cut -d' ' -f5 "$BENCH_WORK/server" | bench_median)
PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status")

RATIO=$(awk -v a="$SERVER_RATE" -v b="$PG_RATE" 'BEGIN { printf "%.2f", a / b }')
printf '%-44s %10s   rounds: %s\n' "server /pedi_json.asp ($CONNECTIONS conn.) packs/s" "$SERVER_RATE" \
  "$(cut -d' ' -f1 "$BENCH_WORK/server" | tr '\n' ' ')"
printf '%-44s %10s   rounds: %s\n' "pgbench same inserts (1 client) tps" "$PG_RATE" \
  "$(tr '\n' ' ' <"$BENCH_WORK/pgbench")"
echo "ratio: $RATIO (target 0.9)"
echo "server latency (median of the rounds): p50 $P50, p99 $P99; $PACKS packs, $NOT_OK answered other than ok; $((ROWS_AFTER - ROWS_BEFORE)) queue rows written (pgbench's included)"
echo "server peak resident memory: $PEAK_MB MB"
echo "CPU per pack: server $SERVER_CPU us, the database $DB_CPU us"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
