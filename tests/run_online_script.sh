#!/usr/bin/env bash
# Runs a menu script of the online menus (the game given as PROGRAM ARGS, in
# its scratch data folder) inside a network namespace this script makes, with
# only the loopback interface, brought up. Beside it, as the environment asks:
#
#   KESTRUNE_PAIR_HOST_SCRIPT=<script>  a second game process, in a scratch
#       data folder of its own, runs that script (it hosts on loopback) and is
#       stopped when the scripted run ends; its output follows, each line
#       marked "host| ".
#   KESTRUNE_IP_STANDIN=<address>  a loopback stand-in of the public address
#       service answers every request with the address, and the game's lookup
#       is pointed at it.
#
# Making a namespace needs root. Where it cannot be made the run is skipped
# (exit 77), except where KESTRUNE_REQUIRE_NETNS is set: there it fails.
# usage: run_online_script.sh PROGRAM ARGS...
set -u
if [ "${KESTRUNE_NETNS_INSIDE:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    if [ -n "${KESTRUNE_REQUIRE_NETNS:-}" ]; then
      echo "run_online_script: no network namespace (required)" >&2
      exit 1
    fi
    echo "run_online_script: no network namespace; skipped"
    exit 77
  fi
  KESTRUNE_NETNS_INSIDE=1 exec unshare -n "$0" "$@"
fi
ip link set lo up || { echo "run_online_script: cannot bring up lo" >&2; exit 1; }

program=$1
shift
work=$(mktemp -d)
host_pid=
standin_pid=
cleanup() {
  [ -n "$host_pid" ] && kill -9 "$host_pid" 2>/dev/null
  [ -n "$standin_pid" ] && kill -9 "$standin_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${KESTRUNE_IP_STANDIN:-}" ]; then
  python3 - "$KESTRUNE_IP_STANDIN" "$work/port" <<'PY' &
import http.server, sys
answer = sys.argv[1].encode()
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
  standin_pid=$!
  disown "$standin_pid"
  for _ in $(seq 50); do [ -f "$work/port" ] && break; sleep 0.1; done
  [ -f "$work/port" ] || { echo "run_online_script: the address stand-in did not start" >&2; exit 1; }
  export KESTRUNE_IP_LOOKUP_URL="http://127.0.0.1:$(cat "$work/port")/ip"
fi

if [ -n "${KESTRUNE_PAIR_HOST_SCRIPT:-}" ]; then
  mkdir -p "$work/host/game"
  ln "$program" "$work/host/kestrune" 2>/dev/null || cp "$program" "$work/host/kestrune"
  for f in ./*; do
    case "$(basename "$f")" in
      saves|cache|build|screenshots) ;;
      *) ln -s "$(readlink -f "$f")" "$work/host/game/" ;;
    esac
  done
  (cd "$work/host/game" && exec "$work/host/kestrune" --test-menu "$KESTRUNE_PAIR_HOST_SCRIPT") >"$work/host.log" 2>&1 &
  host_pid=$!
  # The host is up once its room is open.
  for _ in $(seq 100); do
    grep -q "action ONLINE:HOST$" "$work/host.log" 2>/dev/null && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
fi

"$program" "$@"
status=$?
if [ -n "$host_pid" ]; then
  kill -9 "$host_pid" 2>/dev/null
  wait "$host_pid" 2>/dev/null
  host_pid=
  sed 's/^/host| /' "$work/host.log"
fi
exit $status
