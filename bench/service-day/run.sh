#!/usr/bin/env bash
# A service day: a busy night's handhelds replayed at ten times its pace
# against the real server, the demo restaurant and its point of sale, with
# the database stopped for a while in the middle.
#
#   1. a private PostgreSQL cluster (scripts/pg.sh) on loopback, loaded with
#      db/pos and db/demo, the carried schema script applied;
#   2. the demo's point of sale applying the queue every second
#      (db/demo/ponto-de-venda.sh), as the superuser of that cluster;
#   3. the server in a fresh program folder;
#   4. HANDHELDS simulated handhelds (handhelds.py, driven by locust):
#      start-of-shift log-in and loads, then an order pack every CYCLE
#      seconds each, table checks, bills, the table board, transfers,
#      payments, bill prints and the waiting list;
#   5. at OUTAGE_AT seconds the cluster stops for OUTAGE seconds and starts
#      again; the run goes on to DURATION seconds;
#   6. the server's resident memory every 5 s;
#   7. check.py: p50 and p99 per command and the errors outside the outage,
#      every pack checked against the database (each answered "ok" written
#      exactly once, none in part), memory at the start, at minute 5 and at
#      the end, the targets, and the charts.
#
# Results in OUT (var/service-day/<moment>): report.txt, latency.svg,
# memory.svg, load.svg, locust.html (locust's own report with its charts),
# locust_stats.csv, locust_stats_history.csv, locust_failures.csv,
# requests.csv, packs.jsonl, rss.csv, the server's and the point of sale's
# logs. Exits 1 when a target is missed.
#
# Environment: DURATION (600), OUTAGE_AT (300), OUTAGE (10), HANDHELDS (30),
# CYCLE (20), BUILD (build folder, build-service-day; or SERVER_BIN), PORT
# (18892), CONSOLE_PORT (18893), OUT.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-service-day}
DURATION=${DURATION:-600}
OUTAGE_AT=${OUTAGE_AT:-300}
OUTAGE=${OUTAGE:-10}
HANDHELDS=${HANDHELDS:-30}
CYCLE=${CYCLE:-20}
PORT=${PORT:-18892}
CONSOLE_PORT=${CONSOLE_PORT:-18893}
OUT=${OUT:-$ROOT/var/service-day/$(date +%Y%m%d-%H%M%S)}

"$ROOT/scripts/bench-tools.sh" locust psql curl

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
bench_build_server "$BUILD"
BENCH_WORK=$(mktemp -d /tmp/varlo-bench-service-day.XXXXXX)
chmod 755 "$BENCH_WORK"
SAMPLER_PID=""
cleanup() {
  [[ -n "$SAMPLER_PID" ]] && kill "$SAMPLER_PID" 2>/dev/null || true
  "$ROOT/db/demo/ponto-de-venda.sh" stop "$BENCH_WORK/ponto-de-venda.pid" >/dev/null || true
  if [[ -f "$BENCH_WORK/server.out" ]]; then cp "$BENCH_WORK/server.out" "$OUT/server.out"; fi
  bench_cleanup
}
trap cleanup EXIT

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
echo "service day: machine load before: $LOAD_BEFORE"
bench_start_database "$BENCH_WORK" demo
"$ROOT/db/demo/ponto-de-venda.sh" start "$PG_PORT" varlo_bench \
  "$BENCH_WORK/ponto-de-venda.pid" "$OUT/ponto-de-venda.log" >/dev/null
bench_start_server "$BENCH_WORK" "$PORT" "$CONSOLE_PORT"

now() { date +%s.%N; }
# The server's resident memory (kB) every 5 s, with the machine's load (the
# 1-minute average); the same process throughout, also when it starts
# itself anew after losing the database.
(
  while kill -0 "$SERVER_PID" 2>/dev/null; do
    kb=$(awk '/^VmRSS/ { print $2 }' "/proc/$SERVER_PID/status" 2>/dev/null || true)
    [[ -n "$kb" ]] && echo "$(now),$kb,$(cut -d' ' -f1 /proc/loadavg)" >>"$OUT/rss.csv"
    sleep 5
  done
) &
SAMPLER_PID=$!

: >"$OUT/requests.csv"
: >"$OUT/packs.jsonl"
start=$(now)
echo "start $start" >"$OUT/run.txt"
echo "service day: $HANDHELDS handhelds for $DURATION s, an order pack every $CYCLE s each; the database stops at $OUTAGE_AT s for $OUTAGE s"
SERVICE_DAY_OUT="$OUT" SERVICE_DAY_CYCLE="$CYCLE" \
  locust -f "$HERE/handhelds.py" --headless -u "$HANDHELDS" -r "$HANDHELDS" \
  -t "${DURATION}s" --stop-timeout 30 --host "http://127.0.0.1:$PORT" \
  --csv "$OUT/locust" --csv-full-history --html "$OUT/locust.html" \
  --only-summary --loglevel WARNING >"$OUT/locust.out" 2>&1 &
LOCUST_PID=$!

# The start-of-shift loads are over once every handheld has begun its
# rounds (each waits up to one cycle after its loads).
sleep $((CYCLE + 10))
echo "loaded $(now)" >>"$OUT/run.txt"
sleep $((OUTAGE_AT - CYCLE - 10))
echo "stop $(now)" >>"$OUT/run.txt"
echo "service day: stopping the database"
"$ROOT/scripts/pg.sh" stop "$BENCH_PGDIR"
sleep "$OUTAGE"
"$ROOT/scripts/pg.sh" start "$BENCH_PGDIR" "$PG_PORT"
echo "restart $(now)" >>"$OUT/run.txt"
echo "service day: the database is back"
wait "$LOCUST_PID" || true
echo "end $(now)" >>"$OUT/run.txt"

# The point of sale takes what is still queued.
for _ in $(seq 1 30); do
  [[ $(bench_sql "SELECT count(*) FROM dbo.\"Remoto_Pedidos\" WHERE \"Status\" = 0") == 0 ]] && break
  sleep 1
done
kill "$SAMPLER_PID" 2>/dev/null || true
SAMPLER_PID=""
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
python3 "$HERE/check.py" "$OUT" "$CONNINFO" || status=$?
echo "Machine load (1, 5, 15 min averages): $LOAD_BEFORE before, $LOAD_AFTER after" |
  tee -a "$OUT/report.txt"
echo "service day: results in $OUT"
exit "$status"
