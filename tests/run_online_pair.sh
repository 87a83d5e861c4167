#!/usr/bin/env bash
# Runs two online peers, a host and a client, against each other inside a
# network namespace this script makes (only the loopback interface, brought
# up): nothing either sends leaves it, and port 1997 is theirs. Each peer has
# a scratch data folder of its own linking the content, and a time limit.
#
#   run_online_pair.sh <peer program> <data folder>              two races
#   run_online_pair.sh <peer program> <data folder> --host-lost  the host killed mid-race
#
# Two races: both peers exit 0 within 120 s and print their PASS lines and
# their steps. Host lost: the host is killed once a race runs; the client
# prints "Disconnected: ..." within 13 s and exits 0.
#
# Making a namespace needs root. Where it cannot be made the run is skipped
# (exit 77), except where KESTRUNE_REQUIRE_NETNS is set: there it fails.
set -u
if [ "${KESTRUNE_PAIR_INSIDE:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    if [ -n "${KESTRUNE_REQUIRE_NETNS:-}" ]; then
      echo "online pair: no network namespace (required)" >&2
      exit 1
    fi
    echo "online pair: no network namespace; skipped"
    exit 77
  fi
  KESTRUNE_PAIR_INSIDE=1 exec unshare -n "$0" "$@"
fi

program=$1
data=$(cd "$2" && pwd)
mode=${3:-}
ip link set lo up || { echo "online pair: cannot bring up lo" >&2; exit 1; }

work=$(mktemp -d)
host_pid=
client_pid=
watchdogs=()
cleanup() {
  [ -n "$host_pid" ] && kill -9 "$host_pid" 2>/dev/null
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null
  for w in "${watchdogs[@]}"; do kill "$w" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

scratch_data() {
  mkdir "$work/$1"
  for f in "$data"/*; do
    case "$(basename "$f")" in
      saves|cache|build|screenshots) ;;
      *) ln -s "$f" "$work/$1/" ;;
    esac
  done
}
scratch_data host
scratch_data client

ok=1
fail() {
  echo "online pair: $*" >&2
  ok=0
}
expect() {   # <log> <regex>
  grep -E -q -- "$2" "$work/$1.log" || fail "$1: no line matching: $2"
}
show_logs() {
  for side in host client; do
    echo "----- $side -----"
    cat "$work/$side.log"
  done
}

# Each peer is killed when it outlives 120 s (its own limit is 110 s).
bound() {   # <pid>
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep 120 &
    nap=$!
    wait "$nap"
    kill -9 "$1" 2>/dev/null
  ) >/dev/null 2>&1 &
  watchdogs+=($!)
}
"$program" "$work/host" host >"$work/host.log" 2>&1 &
host_pid=$!
bound "$host_pid"
sleep 0.3
"$program" "$work/client" client ${mode:+"$mode"} >"$work/client.log" 2>&1 &
client_pid=$!
bound "$client_pid"

if [ "$mode" = --host-lost ]; then
  # The host goes once the race has run for a second.
  for _ in $(seq 600); do
    grep -q "ONLINE peer: RaceRunning 1" "$work/host.log" && break
    sleep 0.1
  done
  grep -q "ONLINE peer: RaceRunning 1" "$work/host.log" || fail "host: the race never ran"
  sleep 1
  kill -9 "$host_pid"
  killed=$(date +%s%N)
  wait "$host_pid" 2>/dev/null
  host_pid=
  seen=
  while [ -z "$seen" ]; do
    grep -q "^Disconnected: " "$work/client.log" && seen=$(date +%s%N)
    [ $(( ($(date +%s%N) - killed) / 1000000 )) -gt 13000 ] && break
    kill -0 "$client_pid" 2>/dev/null || { grep -q "^Disconnected: " "$work/client.log" && seen=$(date +%s%N); break; }
    sleep 0.05
  done
  if [ -z "$seen" ]; then
    fail "client: no \"Disconnected: \" line within 13 s of the host's end"
  else
    echo "online pair: the client saw the host go after $(( (seen - killed) / 1000000 )) ms"
  fi
  wait "$client_pid"
  status=$?
  client_pid=
  [ "$status" -eq 0 ] || fail "client: exit status $status"
  expect client "^PASS online pair: client host lost, session ended$"
  show_logs
  [ "$ok" = 1 ] || exit 1
  exit 0
fi

wait "$host_pid"
host_status=$?
host_pid=
wait "$client_pid"
client_status=$?
client_pid=
[ "$host_status" -eq 0 ] || fail "host: exit status $host_status"
[ "$client_status" -eq 0 ] || fail "client: exit status $client_status"
for line in "ONLINE peer: a client joined" "ONLINE peer: StartRace 1" "ONLINE peer: RaceRunning 1" \
            "ONLINE peer: race 1 client car moved [0-9]+ units, [0-9]+ owner motions" "ONLINE peer: EndRace 1" \
            "ONLINE peer: lobby again after race 1" "ONLINE peer: StartRace 2" "ONLINE peer: RaceRunning 2" \
            "ONLINE peer: EndRace 2" "ONLINE peer: lobby again after race 2" \
            "^PASS online pair: host two races, snapshots and lobby$"; do
  expect host "$line"
done
for line in "ONLINE connected [0-9]+ host=0" "ONLINE peer: Welcome" "ONLINE peer: RoomState" "ONLINE peer: ready" \
            "ONLINE peer: StartRace and Loaded 1" "ONLINE peer: RaceRunning 1" "ONLINE peer: race 1 applied [0-9]+ snapshots" \
            "ONLINE peer: lobby again after race 1" "ONLINE peer: StartRace and Loaded 2" "ONLINE peer: RaceRunning 2" \
            "ONLINE peer: race 2 applied [0-9]+ snapshots" "ONLINE peer: lobby again after race 2" \
            "^PASS online pair: client two races, snapshots and lobby$"; do
  expect client "$line"
done
grep -q "FAIL online pair" "$work/host.log" "$work/client.log" && fail "a peer failed"
show_logs
[ "$ok" = 1 ] || exit 1
exit 0
