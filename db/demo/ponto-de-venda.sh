#!/usr/bin/env bash
# The demo's point of sale: applies the server's queue every second
# (demo.aplicar_fila() of 80_ponto_de_venda.sql) while the demo runs. It
# connects as the cluster's superuser (postgres, on 127.0.0.1), never as the
# server's role, and runs detached, in a process group of its own.
#
#   ponto-de-venda.sh start PORT DBNAME PIDFILE LOGFILE
#                     starts it unless the process in PIDFILE still runs;
#                     its notices (requests it refused and why) go to LOGFILE
#   ponto-de-venda.sh stop PIDFILE
#                     stops the process group PIDFILE names (nothing when
#                     none runs)
#   ponto-de-venda.sh run PORT DBNAME
#                     the loop itself, in the foreground
set -euo pipefail
SELF=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

running() {
  [[ -s "$1" ]] && kill -0 "$(cat "$1")" 2>/dev/null
}

cmd=${1:-}; shift || true
case "$cmd" in
  start)
    port=$1 db=$2 pidfile=$3 log=$4
    if running "$pidfile"; then
      echo "ponto de venda: already running (process $(cat "$pidfile"))"
      exit 0
    fi
    mkdir -p "$(dirname "$pidfile")" "$(dirname "$log")"
    setsid "$SELF" run "$port" "$db" </dev/null >>"$log" 2>&1 &
    echo $! >"$pidfile"
    echo "ponto de venda: applying the queue every second (process $!, log $log)"
    ;;
  stop)
    pidfile=$1
    if running "$pidfile"; then
      # The loop leads its own process group (setsid): the group holds it,
      # its psql and its sleep.
      kill -TERM -- "-$(cat "$pidfile")" 2>/dev/null || true
      echo "ponto de venda: stopped"
    fi
    rm -f "$pidfile"
    ;;
  run)
    port=$1 db=$2
    trap 'exit 0' TERM INT
    # One session applies the queue each second; when the database goes
    # away the session ends and a new one starts a second later.
    while true; do
      # A demo database loaded before the point of sale existed gets it.
      if [[ $(psql -X -q -t -A -h 127.0.0.1 -p "$port" -U postgres -d "$db" -c \
              "SELECT to_regprocedure('demo.aplicar_fila()') IS NULL" 2>/dev/null) == t ]]; then
        psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d "$db" \
          -f "$(dirname "$SELF")/80_ponto_de_venda.sql" || true
      fi
      while true; do
        echo "SELECT demo.aplicar_fila();"
        sleep 1
      done | PGOPTIONS="-c client_min_messages=notice" PGAPPNAME=ponto-de-venda \
        psql -X -q -o /dev/null -h 127.0.0.1 -p "$port" -U postgres -d "$db" || true
      sleep 1
    done
    ;;
  *)
    sed -n '2,14p' "$0" >&2
    exit 2
    ;;
esac
