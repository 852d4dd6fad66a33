# Shared steps of the benchmarks that run the real server: sourced by
# bench/*/run.sh after they set ROOT. Everything listens on 127.0.0.1 only.
#
#   bench_build_server BUILD       Release build of varlo-webserver only;
#                                  sets SERVER_BIN (kept when already set,
#                                  to measure a build of one's own)
#   bench_start_database WORK SET  private cluster in WORK/pg with db/pos and
#                                  the data set (demo or large), the roles,
#                                  the carried schema script (as
#                                  varlo_servidor) and statistics; sets
#                                  CONNINFO (as varlo_servidor, as the server
#                                  connects), ADMIN_CONNINFO (the superuser,
#                                  for the statistics) and PG_PORT
#   bench_start_server WORK PORT CONSOLE_PORT
#                                  the server in a fresh program folder
#                                  WORK/home (its current folder too), waits
#                                  for "/hello"; sets SERVER_PID, HOME_DIR
#   bench_cleanup                  stops both (install it as the EXIT trap)
#   bench_cpu_ticks PID...         CPU clock ticks (user + system) of every
#                                  thread of the processes and their children
#   bench_median                   the median of the numbers on stdin

bench_build_server() {
  local build=$1
  if [[ -n "${SERVER_BIN:-}" ]]; then return 0; fi
  cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target varlo-webserver >/dev/null
  SERVER_BIN="$build/src/app/varlo-webserver"
  [[ -x "$SERVER_BIN" ]] || { echo "bench: $SERVER_BIN was not built" >&2; return 1; }
}

bench_sql() { psql -X -q -t -A -d "$CONNINFO" -c "$1"; }

bench_start_database() {
  local work=$1 set=$2
  BENCH_PGDIR="$work/pg"
  PG_PORT=$("$ROOT/scripts/pg.sh" free-port)
  "$ROOT/scripts/pg.sh" init "$BENCH_PGDIR"
  "$ROOT/scripts/pg.sh" start "$BENCH_PGDIR" "$PG_PORT"
  "$ROOT/scripts/pg.sh" load "$PG_PORT" varlo_bench "$set" >/dev/null
  CONNINFO="host=127.0.0.1 port=$PG_PORT dbname=varlo_bench user=varlo_servidor"
  ADMIN_CONNINFO="host=127.0.0.1 port=$PG_PORT dbname=varlo_bench user=postgres"
  # The server's own objects, batch by batch as the program runs its
  # carried script (a line "GO" ends a batch).
  local f b
  for f in "$ROOT"/schema/[0-9][0-9]_*.sql; do
    awk -v dir="$work" '
      toupper($0) ~ /^[ \t]*GO[ \t]*$/ { n++; next }
      { print > (dir "/batch-" sprintf("%05d", n) ".sql") }' "$f"
    for b in "$work"/batch-*.sql; do
      PGOPTIONS="-c client_min_messages=warning" \
        psql -X -q -v ON_ERROR_STOP=1 -d "$CONNINFO" -f "$b" >/dev/null
      rm "$b"
    done
  done
  # Only a table's owner may analyse it: the point of sale's are postgres's.
  psql -X -q -d "$ADMIN_CONNINFO" -c "ANALYZE" >/dev/null
}

bench_start_server() {
  local work=$1 port=$2 console_port=$3
  HOME_DIR="$work/home"
  mkdir -p "$HOME_DIR"
  local senha
  senha=$(bench_sql "SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE \"Nome\" = 'ADMIN'")
  "$ROOT/scripts/demo-system-ini.sh" "$CONNINFO" "$port" "$console_port" \
    "$senha" "host=127.0.0.1 port=$PG_PORT dbname=varlo_bench user=varlo_consulta" \
    >"$HOME_DIR/System.ini"
  (cd "$HOME_DIR" && exec "$SERVER_BIN" --home "$HOME_DIR" --schema-update=yes \
    >"$work/server.out" 2>&1) &
  SERVER_PID=$!
  local _
  for _ in $(seq 1 600); do
    if [[ $(curl -s "http://127.0.0.1:$port/hello" 2>/dev/null) == hello ]]; then
      return 0
    fi
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: the server does not answer; its output:" >&2
  cat "$work/server.out" >&2
  return 1
}

bench_cleanup() {
  if [[ -n "${SERVER_PID:-}" ]]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [[ -n "${BENCH_PGDIR:-}" ]]; then "$ROOT/scripts/pg.sh" stop "$BENCH_PGDIR" || true; fi
  if [[ -n "${BENCH_WORK:-}" ]]; then rm -rf "$BENCH_WORK"; fi
}

bench_cpu_ticks() {
  local total=0 pid task fields
  for pid in "$@" $(for p in "$@"; do pgrep -P "$p"; done); do
    for task in /proc/"$pid"/task/*; do
      read -ra fields < <(sed 's/.*) //' "$task/stat" 2>/dev/null) || continue
      total=$((total + fields[11] + fields[12]))
    done
  done
  echo "$total"
}

bench_median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
