#!/usr/bin/env bash
# Sets everything up and runs the server on the demo restaurant, in the
# foreground (Ctrl-C stops it; the demo database and its point of sale keep
# running, see scripts/pg.sh demo-down).
#
#   var/demo-home/       program folder of the demo (System.ini)
#   handhelds:           http://127.0.0.1:8682/   (DEMO_PORT)
#   operator console:    http://127.0.0.1:8683/   (DEMO_CONSOLE_PORT)
#   operator:            ADMIN, password admin (db/demo/README.md)
#
# Extra arguments go to the server (for example --schema-update=ask).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The demo builds the server alone, in a folder of its own; the test command
# builds the rest.
BUILD_DIR=${BUILD_DIR:-$ROOT/build-demo}
DEMO_PORT=${DEMO_PORT:-8682}
DEMO_CONSOLE_PORT=${DEMO_CONSOLE_PORT:-8683}

"$ROOT/scripts/setup.sh"
echo "demo: building the server in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target varlo-webserver

conninfo=$("$ROOT/scripts/pg.sh" demo-up | tail -n 1)
# The demo's point of sale applies the server's queue every second until
# scripts/pg.sh demo-down (db/demo/README.md).
"$ROOT/db/demo/ponto-de-venda.sh" start "$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$conninfo")" \
  varlo_demo "$ROOT/var/ponto-de-venda.pid" "$ROOT/var/ponto-de-venda.log"
# The operator's password as the program keeps it (scrambled), read from the
# demo's own person table.
senha=$(psql -X -q -t -A -d "$conninfo" -c \
  "SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE \"Nome\" = 'ADMIN'")

home="$ROOT/var/demo-home"
mkdir -p "$home"
umask 077
"$ROOT/scripts/demo-system-ini.sh" "$conninfo" "$DEMO_PORT" "$DEMO_CONSOLE_PORT" \
  "$senha" "$("$ROOT/scripts/pg.sh" demo-conninfo varlo_consulta)" >"$home/System.ini"

echo "demo: handhelds on http://127.0.0.1:$DEMO_PORT/, operator console on http://127.0.0.1:$DEMO_CONSOLE_PORT/"
cd "$home"
exec "$BUILD_DIR/src/app/varlo-webserver" --home "$home" --schema-update=yes "$@"
