#!/usr/bin/env bash
# Installs the tools a benchmark drives when they are missing. Only the
# benchmarks use them, so the set-up leaves them out.
#
#   bench-tools.sh TOOL...     wrk, nginx, pgbench, psql, curl, node, npm,
#                              locust
#
# nginx is installed without leaving a web server behind: its package would
# start the service on port 80 and enable it at boot, so the start is refused
# during the install (policy-rc.d, read by invoke-rc.d and
# deb-systemd-invoke) and the service is then disabled and stopped. The
# benchmark runs nginx itself with a configuration of its own.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi

package_of() {
  case "$1" in
    wrk) echo wrk ;;
    nginx) echo nginx ;;
    pgbench | psql) echo postgresql-client ;;
    curl) echo curl ;;
    node) echo nodejs ;;
    npm) echo npm ;;
    locust) echo python3-locust ;;
    *) echo "bench-tools.sh: unknown tool '$1'" >&2; exit 2 ;;
  esac
}

# The service the nginx package set up: not enabled at boot, not running.
quiet_nginx_service() {
  if [[ -d /run/systemd/system ]] && command -v systemctl >/dev/null; then
    "${SUDO[@]}" systemctl disable --now nginx.service
  elif command -v update-rc.d >/dev/null && [[ -e /etc/init.d/nginx ]]; then
    "${SUDO[@]}" update-rc.d nginx disable >/dev/null
  fi
  if [[ -s /run/nginx.pid ]] && kill -0 "$(cat /run/nginx.pid)" 2>/dev/null; then
    "${SUDO[@]}" /usr/sbin/nginx -s stop || true
  fi
  echo "setup: the nginx service is disabled and stopped (the benchmark starts its own)"
}

packages=()
want_nginx=""
for tool in "$@"; do
  command -v "$tool" >/dev/null && continue
  packages+=("$(package_of "$tool")")
  [[ "$tool" == nginx ]] && want_nginx=yes
done
((${#packages[@]})) || exit 0

POLICY=/usr/sbin/policy-rc.d
made_policy=""
if [[ -n "$want_nginx" && ! -e "$POLICY" ]]; then
  printf '#!/bin/sh\n# No service starts while a benchmark installs its tools.\nexit 101\n' |
    "${SUDO[@]}" tee "$POLICY" >/dev/null
  "${SUDO[@]}" chmod 755 "$POLICY"
  made_policy=yes
  trap '"${SUDO[@]}" rm -f "$POLICY"' EXIT
fi

"$ROOT/scripts/install-packages.sh" "${packages[@]}"

if [[ -n "$made_policy" ]]; then
  "${SUDO[@]}" rm -f "$POLICY"
  trap - EXIT
fi
if [[ -n "$want_nginx" ]]; then quiet_nginx_service; fi
