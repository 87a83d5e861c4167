#!/usr/bin/env bash
# Runs a scripted online scenario as the game plays it: two game processes,
# "kestrune --test-online host" and "kestrune --test-online client", inside a
# network namespace this script makes (only the loopback interface, brought
# up), each in a scratch data folder of its own linking the content. The
# scenario is KESTRUNE_TEST_LIFECYCLE (empty: the default two-player race);
# every KESTRUNE_TEST_ switch of the environment reaches both processes.
#
#   run_online_test_pair.sh <game program> <data folder> [options]
#     --only host|client   only that side runs (a host alone, a client with no host)
#     --close host|client  that side is ended from outside (kill -9) once it
#                          printed "PASS online: closing only this game process"
#     --close-window SIDE  that side's window is closed (SIGTERM, which SDL
#                          turns into a quit) 3 s after its run was set up
#     --host-exit N, --client-exit N   the exit status that side must end with (0)
#     --within SECONDS     every side must have ended this soon (120)
#     --host REGEX         a line the host must print (repeatable)
#     --client REGEX       a line the client must print (repeatable)
#     --host-once REGEX, --client-once REGEX   exactly one line matches
#     --host-reject REGEX, --client-reject REGEX   no line may match
#
# Both sides must exit 0 (but for the side ended from outside), each within
# 120 s of the start of the pair (a side still running then is killed). The screenshots the processes leave in
# build/ are copied back to the data folder's build/. Each side's output
# follows, its lines marked "host| " or "client| ".
#
# Making a namespace needs root. Where it cannot be made the run is skipped
# (exit 77), except where KESTRUNE_REQUIRE_NETNS is set: there it fails.
set -u
if [ "${KESTRUNE_PAIR_INSIDE:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    if [ -n "${KESTRUNE_REQUIRE_NETNS:-}" ]; then
      echo "online test pair: no network namespace (required)" >&2
      exit 1
    fi
    echo "online test pair: no network namespace; skipped"
    exit 77
  fi
  KESTRUNE_PAIR_INSIDE=1 exec unshare -n "$0" "$@"
fi

program=$(readlink -f "$1")
data=$(cd "$2" && pwd)
shift 2
only=
close=
close_window=
within=120
declare -A want_exit=([host]=0 [client]=0)
declare -A expects onces rejects
for side in host client; do expects[$side]=; onces[$side]=; rejects[$side]=; done
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only=$2; shift 2 ;;
    --close) close=$2; shift 2 ;;
    --close-window) close_window=$2; shift 2 ;;
    --host-exit|--client-exit) side=${1#--}; want_exit[${side%-exit}]=$2; shift 2 ;;
    --within) within=$2; shift 2 ;;
    --host|--client) expects[${1#--}]+="$2"$'\n'; shift 2 ;;
    --host-once|--client-once) side=${1#--}; onces[${side%-once}]+="$2"$'\n'; shift 2 ;;
    --host-reject|--client-reject) side=${1#--}; rejects[${side%-reject}]+="$2"$'\n'; shift 2 ;;
    *) echo "online test pair: unknown option $1" >&2; exit 2 ;;
  esac
done
ip link set lo up || { echo "online test pair: cannot bring up lo" >&2; exit 1; }

work=$(mktemp -d)
declare -A pids
watchdogs=()
cleanup() {
  for side in host client; do [ -n "${pids[$side]:-}" ] && kill -9 "${pids[$side]}" 2>/dev/null; done
  for w in "${watchdogs[@]}"; do kill "$w" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# <side>: the program beside a game folder that links the content.
scratch_data() {
  mkdir -p "$work/$1/game"
  ln "$program" "$work/$1/kestrune" 2>/dev/null || cp "$program" "$work/$1/kestrune"
  for f in "$data"/*; do
    case "$(basename "$f")" in
      saves|cache|build|screenshots) ;;
      *) ln -s "$f" "$work/$1/game/" ;;
    esac
  done
}

# Each side is killed when it outlives 120 s from the start of the pair.
bound() {   # <pid> <seconds>
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$2" &
    nap=$!
    wait "$nap"
    kill -9 "$1" 2>/dev/null
  ) >/dev/null 2>&1 &
  watchdogs+=($!)
}

started=$(date +%s)
start_side() {   # <side>
  scratch_data "$1"
  (cd "$work/$1/game" && exec "$work/$1/kestrune" --test-online "$1") >"$work/$1.log" 2>&1 &
  pids[$1]=$!
  bound "${pids[$1]}" $((120 - ($(date +%s) - started)))
}
sides=()
if [ "$only" != client ]; then
  start_side host
  sides+=(host)
fi
if [ "$only" != host ]; then
  [ -n "$only" ] || sleep 0.3
  start_side client
  sides+=(client)
fi

ok=1
fail() {
  echo "online test pair: $*" >&2
  ok=0
}

closing="^PASS online: closing only this game process$"
declare -A status
if [ -n "$close" ]; then
  # The side to close goes as soon as it said so; it may not end by itself first.
  while kill -0 "${pids[$close]}" 2>/dev/null; do
    grep -E -q -- "$closing" "$work/$close.log" && break
    sleep 0.05
  done
  if grep -E -q -- "$closing" "$work/$close.log"; then
    kill -9 "${pids[$close]}" 2>/dev/null
    echo "online test pair: $close ended from outside"
  else
    fail "$close: never said it was closing"
  fi
fi
if [ -n "$close_window" ]; then
  while kill -0 "${pids[$close_window]}" 2>/dev/null; do
    grep -q "^ONLINE test: " "$work/$close_window.log" && break
    sleep 0.05
  done
  sleep 3
  kill -TERM "${pids[$close_window]}" 2>/dev/null
fi
for side in "${sides[@]}"; do
  wait "${pids[$side]}"
  status[$side]=$?
  pids[$side]=
done
took=$(($(date +%s) - started))
[ "$took" -le "$within" ] || fail "the pair took $took s, more than $within s"

for side in "${sides[@]}"; do
  log="$work/$side.log"
  if [ "$side" != "$close" ] && [ "${status[$side]}" -ne "${want_exit[$side]}" ]; then
    fail "$side: exit status ${status[$side]}, expected ${want_exit[$side]}"
  fi
  while IFS= read -r e; do
    [ -z "$e" ] && continue
    grep -E -q -- "$e" "$log" || fail "$side: no line matching: $e"
  done <<<"${expects[$side]}"
  while IFS= read -r e; do
    [ -z "$e" ] && continue
    count=$(grep -E -c -- "$e" "$log")
    [ "$count" -eq 1 ] || fail "$side: $count lines (not one) match: $e"
  done <<<"${onces[$side]}"
  while IFS= read -r e; do
    [ -z "$e" ] && continue
    grep -E -q -- "$e" "$log" && fail "$side: a line matches what must not be printed: $e"
  done <<<"${rejects[$side]}"
  if [ -d "$work/$side/game/build" ]; then
    mkdir -p "$data/build"
    find "$work/$side/game/build" -maxdepth 1 -type f -name '*.bmp' -exec cp {} "$data/build/" \;
  fi
  sed "s/^/$side| /" "$log"
done
[ "$ok" = 1 ] || exit 1
exit 0
