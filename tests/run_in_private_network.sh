#!/usr/bin/env bash
# Runs a program inside a network namespace of its own with only the loopback
# interface, brought up: whatever it connects to or broadcasts (the online
# menus' joins and LAN searches) stays inside. Needs root; where the
# namespace cannot be made the run is skipped (exit 77), except where
# KESTRUNE_REQUIRE_NETNS is set: there it fails.
# usage: run_in_private_network.sh PROGRAM ARGS...
set -u
if [ "${KESTRUNE_NETNS_INSIDE:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    if [ -n "${KESTRUNE_REQUIRE_NETNS:-}" ]; then
      echo "run_in_private_network: no network namespace (required)" >&2
      exit 1
    fi
    echo "run_in_private_network: no network namespace; skipped"
    exit 77
  fi
  KESTRUNE_NETNS_INSIDE=1 exec unshare -n "$0" "$@"
fi
ip link set lo up || { echo "run_in_private_network: cannot bring up lo" >&2; exit 1; }
exec "$@"
