#!/usr/bin/env bash
# Floods the real server (on the demo restaurant) and measures how long a new
# client's "/hello" takes meanwhile, and the server's peak memory:
#   idle  2,000 connections that send nothing (twice the connection limit);
#   fast  1,500 connections each posting a 900 KB body as fast as they can;
#   slow  1,500 connections each sending a 900 KB body at about 10 KB/s;
#   unread   40 connections each asking for an ad-hoc query of about 20 MB
#         and never reading the answer.
# Targets: every probe answered, the slowest within a second (within 2 s
# for unread); peak resident memory bounded (the byte budget, 256 MB, holds
# the requests and the answers waiting: under 350 MB while 40 answers of
# 20 MB wait unread).
#
# Environment: SECONDS_PER_RUN (10), BUILD (build-flood-bench), PORT
# (18792), CONSOLE_PORT (18793).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common.sh
source "$ROOT/bench/common.sh"
BUILD=${BUILD:-$ROOT/build-flood-bench}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-10}
PORT=${PORT:-18792}
CONSOLE_PORT=${CONSOLE_PORT:-18793}

for tool in psql curl python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
ulimit -n 20000

bench_build_server "$BUILD"
BENCH_WORK=$(mktemp -d /tmp/varlo-bench-flood.XXXXXX)
chmod 755 "$BENCH_WORK"
trap bench_cleanup EXIT
bench_start_database "$BENCH_WORK" demo
bench_start_server "$BENCH_WORK" "$PORT" "$CONSOLE_PORT"

peak() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status"; }
python3 "$ROOT/bench/flood/flood.py" "$PORT" none 0 3 | sed 's/^none /quiet/'
# First, while the heap holds nothing of the floods below.
python3 "$ROOT/bench/flood/flood.py" "$PORT" unread 40 "$SECONDS_PER_RUN"
echo "server peak resident memory while 40 answers wait unread: $(peak) MB"
python3 "$ROOT/bench/flood/flood.py" "$PORT" idle 2000 "$SECONDS_PER_RUN"
python3 "$ROOT/bench/flood/flood.py" "$PORT" fast 1500 "$SECONDS_PER_RUN"
python3 "$ROOT/bench/flood/flood.py" "$PORT" slow 1500 "$SECONDS_PER_RUN"
echo "server peak resident memory: $(peak) MB"
grep -c 'not run' "$BENCH_WORK/server.out" | sed 's/^/program log lines about requests not run: /'
