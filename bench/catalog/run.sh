#!/usr/bin/env bash
# The product load "/cg.asp?c=4" on the large catalogue (about 5,000
# products), served by the real server and compared with the same query run
# by pgbench on the same database.
#
#   1. a private PostgreSQL cluster (scripts/pg.sh init/start) on loopback,
#      loaded with db/pos, db/demo and db/large;
#   2. the carried schema script applied batch by batch; the server in a
#      fresh program folder (System.ini pointing at it), its product query
#      file in the same folder (the current folder);
#   3. wrk at CONNECTIONS connections against "/cg.asp?c=4" (the server
#      closes every connection after its answer, as the handhelds expect);
#   4. pgbench with one client (-M prepared) running the text of that same
#      product query file;
#   5. the server's peak resident memory (VmHWM) over the whole run.
# Prints both rates, their ratio (target at least 0.7) and the peak memory
# (target at most 64 MB).
#
# Environment: DURATION (seconds per run, 10), CONNECTIONS (16), BUILD (build
# folder, build-cat-bench), PORT (18782), CONSOLE_PORT (18783). The server
# inherits the environment, so glibc's allocator settings
# (MALLOC_TRIM_THRESHOLD_, MALLOC_MMAP_THRESHOLD_) can be tried from outside:
# each answer of this load is a buffer of about 0.7 MB that the default
# settings hand back to the system and fault in again on every request.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-cat-bench}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-16}
PORT=${PORT:-18782}
CONSOLE_PORT=${CONSOLE_PORT:-18783}

# The tools it drives, installed when missing.
"$ROOT/scripts/bench-tools.sh" wrk pgbench psql curl

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target varlo-webserver >/dev/null
SERVER_BIN="$BUILD/src/app/varlo-webserver"
[[ -x "$SERVER_BIN" ]] || { echo "run.sh: $SERVER_BIN was not built" >&2; exit 1; }

WORK=$(mktemp -d /tmp/varlo-bench-catalog.XXXXXX)
chmod 755 "$WORK"
PGDIR="$WORK/pg"
HOME_DIR="$WORK/home"
SERVER_PID=""
cleanup() {
  if [[ -n "$SERVER_PID" ]]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  "$ROOT/scripts/pg.sh" stop "$PGDIR" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

PG_PORT=$("$ROOT/scripts/pg.sh" free-port)
"$ROOT/scripts/pg.sh" init "$PGDIR"
"$ROOT/scripts/pg.sh" start "$PGDIR" "$PG_PORT"
"$ROOT/scripts/pg.sh" load "$PG_PORT" varlo_bench large >/dev/null
CONNINFO="host=127.0.0.1 port=$PG_PORT dbname=varlo_bench user=postgres"
sql() { psql -X -q -t -A -d "$CONNINFO" -c "$1"; }

# The server's own objects, batch by batch as the program runs its carried
# script (a line "GO" ends a batch), so that the benchmark does not depend on
# the start-up question.
for f in "$ROOT"/schema/[0-9][0-9]_*.sql; do
  awk -v dir="$WORK" '
    toupper($0) ~ /^[ \t]*GO[ \t]*$/ { n++; next }
    { print > (dir "/batch-" sprintf("%05d", n) ".sql") }' "$f"
  for b in "$WORK"/batch-*.sql; do
    PGOPTIONS="-c client_min_messages=warning" \
      psql -X -q -v ON_ERROR_STOP=1 -d "$CONNINFO" -f "$b" >/dev/null
    rm "$b"
  done
done

# Statistics as a database in use has them.
sql "ANALYZE" >/dev/null

# The operator's stored password and the price list of the demo's unit 1.
SENHA=$(sql "SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE \"Nome\" = 'ADMIN'")

mkdir -p "$HOME_DIR"
cat >"$HOME_DIR/System.ini" <<INI
[ADOConnection]
ConnectionString=$CONNINFO
[Servidor]
Porta=$PORT
PortaConsole=$CONSOLE_PORT
EnderecoConsole=127.0.0.1
[ConfigAuto]
EnderecoLocal=127.0.0.1
[ConexoesRemotas]
Unidade=1
PrecoNome=SALÃO
[Operador]
Usuario=ADMIN
Senha=$SENHA
INI

(cd "$HOME_DIR" && exec "$SERVER_BIN" --home "$HOME_DIR" --schema-update=yes \
  >"$WORK/server.out" 2>&1) &
SERVER_PID=$!

URL="http://127.0.0.1:$PORT/cg.asp?c=4"
ready=""
for _ in $(seq 1 600); do
  if curl -s "$URL" 2>/dev/null | grep -q '"DataSetName":"Produtos_DataSet","DataSetCount":[1-9]'; then
    ready=yes
    break
  fi
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$ready" ]]; then
  echo "run.sh: the server does not answer the product load; its output:" >&2
  cat "$WORK/server.out" >&2
  exit 1
fi

ANSWER_BYTES=$(curl -s "$URL" | wc -c)
ROWS=$(curl -s "$URL" | grep -o '"DataSetCount":[0-9]*' | head -1 | cut -d: -f2)

# The query the server runs for set 4 is the product query file of its
# current folder, written at start.
QUERY_FILE=$(find "$HOME_DIR" -maxdepth 1 -iname 'vw_PALM_Cg_Produtos.sql' | head -1)
[[ -n "$QUERY_FILE" ]] || { echo "run.sh: no product query file in $HOME_DIR" >&2; exit 1; }
{ cat "$QUERY_FILE"; printf '\n;\n'; } >"$WORK/pgbench.sql"

SERVER_RATE=$(wrk -t1 -c "$CONNECTIONS" -d "${DURATION}s" -H "Connection: close" "$URL" |
  awk '/Requests\/sec/ { print $2 }')
PG_RATE=$(pgbench -n -c 1 -M prepared -T "$DURATION" -f "$WORK/pgbench.sql" "$CONNINFO" 2>/dev/null |
  awk '/^tps/ { print $3; exit }')
PEAK_MB=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status")

RATIO=$(awk -v a="$SERVER_RATE" -v b="$PG_RATE" 'BEGIN { printf "%.2f", a / b }')
echo "product load: $ROWS products, $ANSWER_BYTES bytes per answer; query of $(basename "$QUERY_FILE"):"
sed 's/^/  | /' "$QUERY_FILE"
printf '%-34s %12s\n' "server /cg.asp?c=4 ($CONNECTIONS conn.) req/s" "$SERVER_RATE"
printf '%-34s %12s\n' "pgbench same query (1 client) tps" "$PG_RATE"
echo "ratio: $RATIO (target 0.7)"
echo "server peak resident memory: $PEAK_MB MB (target 64)"
