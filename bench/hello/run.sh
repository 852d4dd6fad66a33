#!/usr/bin/env bash
# Compares the server's "/hello" with nginx serving a static file holding
# "hello", both on loopback, with wrk and "Connection: close" at 1, 16 and 64
# connections; prints both rates and their ratio, and the server's resident
# memory when idle.
#
# The two servers are measured in turns, ROUNDS times each, and the median
# rate is kept, so that other work on the machine weighs on both alike. The
# CPU time each server spends per request (user + system, all its threads or
# processes) is printed too: it depends much less on that other work.
#
# Environment: DURATION (seconds per run, 10), ROUNDS (3), IO_THREADS (server
# I/O threads, 1), BUILD (build folder, build-bench), PORT (18682),
# NGINX_PORT (18680), CONNECTIONS ("1 16 64").
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
DURATION=${DURATION:-10}
ROUNDS=${ROUNDS:-3}
IO_THREADS=${IO_THREADS:-1}
PORT=${PORT:-18682}
NGINX_PORT=${NGINX_PORT:-18680}
CONNECTIONS=${CONNECTIONS:-"1 16 64"}

# The tools it drives, installed when missing.
"$ROOT/scripts/bench-tools.sh" wrk nginx curl

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target hello_server >/dev/null

WORK=$(mktemp -d)
chmod 755 "$WORK"
SERVER_PID=""
NGINX_PID=""
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  [[ -n "$NGINX_PID" ]] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/temp"
printf 'hello' >"$WORK/www/hello"
chmod 755 "$WORK/www"
chmod 644 "$WORK/www/hello"
cat >"$WORK/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/temp/body;
  proxy_temp_path $WORK/temp/proxy;
  fastcgi_temp_path $WORK/temp/fastcgi;
  uwsgi_temp_path $WORK/temp/uwsgi;
  scgi_temp_path $WORK/temp/scgi;
  default_type text/html;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
  }
}
CONF

nginx -e "$WORK/error.log" -p "$WORK" -c "$WORK/nginx.conf" &
NGINX_PID=$!
"$BUILD/bench/hello/hello_server" --port "$PORT" --io-threads "$IO_THREADS" >"$WORK/server.out" &
SERVER_PID=$!

wait_for() {
  for _ in $(seq 1 100); do
    if [[ "$(curl -s "$1" 2>/dev/null)" == "hello" ]]; then return 0; fi
    sleep 0.1
  done
  echo "run.sh: $1 does not answer" >&2
  exit 1
}
wait_for "http://127.0.0.1:$PORT/hello"
wait_for "http://127.0.0.1:$NGINX_PORT/hello"

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
IDLE_BEFORE=$(rss_mb "$SERVER_PID")

# CPU clock ticks (user + system) of every thread of the given processes.
cpu_ticks() {
  local total=0 task fields
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      read -ra fields < <(sed 's/.*) //' "$task/stat")
      total=$((total + fields[11] + fields[12]))
    done
  done
  echo "$total"
}

# One wrk run: prints "requests-per-second microseconds-of-CPU-per-request".
measure() {
  local connections=$1 url=$2 before after out
  shift 2
  before=$(cpu_ticks "$@")
  out=$(wrk -t1 -c "$connections" -d "${DURATION}s" -H "Connection: close" "$url")
  after=$(cpu_ticks "$@")
  echo "$out" | awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    /requests in/ { n = $1 }
    /Requests\/sec/ { rps = $2 }
    END { printf "%s %.1f\n", rps, (n > 0 ? ticks * 1e6 / hz / n : 0) }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

NGINX_PIDS="$NGINX_PID $(pgrep -P "$NGINX_PID" | tr '\n' ' ')"

printf '%-6s %13s %13s %7s %15s %15s\n' conns "server req/s" "nginx req/s" ratio \
  "server CPU/req" "nginx CPU/req"
WORST=""
for c in $CONNECTIONS; do
  : >"$WORK/ours" && : >"$WORK/theirs"
  for _ in $(seq 1 "$ROUNDS"); do
    measure "$c" "http://127.0.0.1:$PORT/hello" "$SERVER_PID" >>"$WORK/ours"
    # shellcheck disable=SC2086
    measure "$c" "http://127.0.0.1:$NGINX_PORT/hello" $NGINX_PIDS >>"$WORK/theirs"
  done
  ours=$(cut -d' ' -f1 "$WORK/ours" | median)
  theirs=$(cut -d' ' -f1 "$WORK/theirs" | median)
  ours_cpu=$(cut -d' ' -f2 "$WORK/ours" | median)
  theirs_cpu=$(cut -d' ' -f2 "$WORK/theirs" | median)
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  printf '%-6s %13s %13s %7s %12s us %12s us\n' "$c" "$ours" "$theirs" "$ratio" \
    "$ours_cpu" "$theirs_cpu"
  WORST=$(awk -v w="${WORST:-99}" -v r="$ratio" 'BEGIN { print (r < w ? r : w) }')
done
IDLE_AFTER=$(rss_mb "$SERVER_PID")
echo "server idle RSS: ${IDLE_BEFORE} MB at start, ${IDLE_AFTER} MB after the runs (target 20 MB)"
echo "lowest ratio: $WORST (target 0.9); server I/O threads: $IO_THREADS; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
