#!/usr/bin/env bash
# A PostgreSQL cluster that the project manages itself, listening on 127.0.0.1
# only. Run as root, the server runs as the `postgres` user.
#
#   pg.sh init DATADIR            initdb (UTF8, trust for local connections)
#   pg.sh start DATADIR PORT      start and wait until it accepts connections
#   pg.sh stop DATADIR [MODE]     fast shutdown (no error when not running);
#                                 MODE immediate stops at once, as a crash
#   pg.sh standby PORT DATADIR    a streaming standby of the cluster on PORT,
#                                 made in DATADIR (pg_basebackup -R); start it
#                                 with start
#   pg.sh promote DATADIR         the standby in DATADIR becomes a primary
#   pg.sh createdb PORT NAME      drop NAME if present, then create it
#   pg.sh apply PORT NAME FILE... run SQL files in the given order, stop at the first error
#   pg.sh roles PORT NAME         the server's roles (db/roles/papeis.sql):
#                                 varlo_servidor and varlo_consulta, created
#                                 when missing, and their rights in NAME
#   pg.sh load PORT NAME [demo|large]
#                                 createdb + db/pos/*.sql (+ db/demo/*.sql;
#                                 large: + db/demo/*.sql + db/large/*.sql),
#                                 then roles
#   pg.sh free-port               print a free TCP port on 127.0.0.1
#   pg.sh test-start STATEDIR     throwaway cluster for a test run, with the
#                                 server's roles: writes STATEDIR/pgdir,
#                                 STATEDIR/port, STATEDIR/conninfo (as
#                                 varlo_servidor) and STATEDIR/admin_conninfo
#                                 (as the superuser postgres, for set-up work)
#   pg.sh test-stop STATEDIR      stop it and remove its folder
#   pg.sh demo-up                 the project's own cluster for the demo: created
#                                 when missing (data in var/pg, or below
#                                 /var/tmp when the postgres user cannot reach
#                                 var/), started on PGPORT (default 5499), the
#                                 database varlo_demo loaded (pos + demo) when
#                                 missing, or afresh when an earlier version
#                                 made the server's objects as postgres; the
#                                 roles applied; prints its connection string
#                                 (as varlo_servidor)
#   pg.sh demo-reload             demo-up, then load varlo_demo afresh
#   pg.sh demo-conninfo [ROLE]    print the demo connection string (as ROLE,
#                                 default varlo_servidor)
#   pg.sh demo-down               stop the demo's point of sale and cluster
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

PGBIN=${PGBIN:-}
if [[ -z "$PGBIN" ]]; then
  for d in /usr/lib/postgresql/*/bin; do PGBIN=$d; done
fi
[[ -x "$PGBIN/initdb" ]] || { echo "pg.sh: no PostgreSQL server binaries (run scripts/setup.sh)" >&2; exit 1; }

as_pg() {
  # From / so that the postgres user need not reach the caller's folder.
  if [[ $(id -u) -eq 0 ]]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

# The demo cluster's data folder: var/pg of the project when the postgres
# user can reach it, otherwise a folder below /var/tmp named in var/pg.path.
demo_dir() {
  mkdir -p "$ROOT/var"
  if [[ -f "$ROOT/var/pg.path" ]]; then cat "$ROOT/var/pg.path"; return; fi
  if as_pg test -x "$ROOT/var"; then
    echo "$ROOT/var/pg"
  else
    local d
    d=/var/tmp/varlo-demo-pg-$(echo "$ROOT" | md5sum | cut -c1-8)
    echo "$d" >"$ROOT/var/pg.path"
    echo "$d"
  fi
}

# The port the demo cluster listens on: the running server's, else PGPORT
# or 5499.
demo_port() {
  local dir=$1
  if [[ -f "$dir/postmaster.pid" ]]; then sed -n 4p "$dir/postmaster.pid"; else echo "${PGPORT:-5499}"; fi
}

demo_running() {
  as_pg "$PGBIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

psql_do() {
  local port=$1 db=$2; shift 2
  PGOPTIONS=${PGOPTIONS:--c client_min_messages=warning} \
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d "$db" "$@"
}

cmd=${1:-}; shift || true
case "$cmd" in
  init)
    dir=$1
    mkdir -p "$dir"
    if [[ $(id -u) -eq 0 ]]; then chown postgres "$dir"; fi
    chmod 700 "$dir"
    as_pg "$PGBIN/initdb" -D "$dir" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
    ;;
  start)
    dir=$1 port=$2
    as_pg "$PGBIN/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 60 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
    ;;
  stop)
    dir=$1 mode=${2:-fast}
    if [[ -f "$dir/postmaster.pid" ]]; then
      as_pg "$PGBIN/pg_ctl" -D "$dir" -m "$mode" -w stop >/dev/null || true
    fi
    ;;
  standby)
    port=$1 dir=$2
    mkdir -p "$dir"
    if [[ $(id -u) -eq 0 ]]; then chown postgres "$dir"; fi
    chmod 700 "$dir"
    as_pg "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$port" -U postgres -D "$dir" \
      -R -X stream -c fast >/dev/null
    ;;
  promote)
    dir=$1
    as_pg "$PGBIN/pg_ctl" -D "$dir" -w promote >/dev/null
    ;;
  createdb)
    port=$1 name=$2
    psql_do "$port" postgres -c "DROP DATABASE IF EXISTS \"$name\" WITH (FORCE)" -c "CREATE DATABASE \"$name\" ENCODING 'UTF8' TEMPLATE template0"
    ;;
  apply)
    port=$1 name=$2; shift 2
    for f in "$@"; do psql_do "$port" "$name" -f "$f"; done
    ;;
  load)
    port=$1 name=$2 demo=${3:-}
    "$0" createdb "$port" "$name"
    shopt -s nullglob
    files=("$ROOT"/db/pos/*.sql)
    case "$demo" in
      demo) files+=("$ROOT"/db/demo/*.sql) ;;
      large) files+=("$ROOT"/db/demo/*.sql "$ROOT"/db/large/*.sql) ;;
      "") ;;
      *) echo "pg.sh load: unknown set '$demo' (demo or large)" >&2; exit 2 ;;
    esac
    if ((${#files[@]})); then "$0" apply "$port" "$name" "${files[@]}"; fi
    "$0" roles "$port" "$name"
    ;;
  roles)
    port=$1 name=$2
    psql_do "$port" "$name" -f "$ROOT/db/roles/papeis.sql"
    ;;
  free-port)
    python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
    ;;
  test-start)
    state=$1
    mkdir -p "$state"
    if [[ -f "$state/pgdir" ]]; then "$0" test-stop "$state"; mkdir -p "$state"; fi
    dir=$(mktemp -d /tmp/varlo-pgtest.XXXXXX)
    "$0" init "$dir"
    port=$("$0" free-port)
    "$0" start "$dir" "$port"
    # The roles exist before any suite loads a database of its own, so that
    # the suites, which run side by side, only grant in their own.
    "$0" roles "$port" postgres
    echo "$dir" >"$state/pgdir"
    echo "$port" >"$state/port"
    echo "host=127.0.0.1 port=$port user=varlo_servidor" >"$state/conninfo"
    echo "host=127.0.0.1 port=$port user=postgres" >"$state/admin_conninfo"
    echo "test cluster on 127.0.0.1:$port ($dir)"
    ;;
  test-stop)
    state=$1
    if [[ -f "$state/pgdir" ]]; then
      dir=$(cat "$state/pgdir")
      "$0" stop "$dir"
      rm -rf "$dir" "$state/pgdir" "$state/port" "$state/conninfo" "$state/admin_conninfo"
    fi
    ;;
  demo-up|demo-reload)
    dir=$(demo_dir)
    if [[ ! -f "$dir/PG_VERSION" ]]; then "$0" init "$dir"; fi
    if ! demo_running "$dir"; then
      rm -f "$dir/postmaster.pid"
      "$0" start "$dir" "${PGPORT:-5499}"
    fi
    port=$(demo_port "$dir")
    present=$(psql_do "$port" postgres -Atc "SELECT 1 FROM pg_database WHERE datname = 'varlo_demo'")
    # A demo that an earlier version served as postgres holds the server's
    # objects under that role, which varlo_servidor may not replace: the
    # demo is loaded afresh.
    stale=
    if [[ "$present" == 1 ]]; then
      stale=$(psql_do "$port" varlo_demo -Atc "SELECT 1 FROM pg_class WHERE relname = 'tb_PALM_Parametro' AND pg_get_userbyid(relowner) <> 'varlo_servidor'")
    fi
    if [[ "$cmd" == demo-reload || "$present" != 1 || "$stale" == 1 ]]; then
      "$0" load "$port" varlo_demo demo
    else
      "$0" roles "$port" varlo_demo
    fi
    echo "host=127.0.0.1 port=$port dbname=varlo_demo user=varlo_servidor"
    ;;
  demo-conninfo)
    dir=$(demo_dir)
    echo "host=127.0.0.1 port=$(demo_port "$dir") dbname=varlo_demo user=${1:-varlo_servidor}"
    ;;
  demo-down)
    "$ROOT/db/demo/ponto-de-venda.sh" stop "$ROOT/var/ponto-de-venda.pid"
    "$0" stop "$(demo_dir)"
    ;;
  *)
    sed -n '2,44p' "$0" >&2
    exit 2
    ;;
esac
