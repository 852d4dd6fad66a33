#!/usr/bin/env bash
# Runs a command in a network namespace of its own, where the only interface
# is loopback (127.0.0.1, ::1): nothing it starts can reach the machine's
# network, and nothing on the machine reaches it.
#
#   netns.sh COMMAND [ARG...]
#
# Needs root for the namespace (unshare --net); a user other than root goes
# through sudo and runs COMMAND as itself again inside.
set -euo pipefail
(($#)) || { sed -n '2,9p' "$0" >&2; exit 2; }

INSIDE='ip link set lo up && exec "$@"'
if [[ $(id -u) -eq 0 ]]; then
  exec unshare --net -- bash -c "$INSIDE" netns "$@"
fi
exec sudo --preserve-env unshare --net -- bash -c "$INSIDE" netns \
  setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups -- "$@"
