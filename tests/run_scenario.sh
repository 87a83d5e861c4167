#!/usr/bin/env bash
# Runs the game with a scenario's arguments and checks its exit status and output lines.
# usage: run_scenario.sh --exit N [--expect REGEX]... [--once REGEX]... [--reject REGEX]...
#        [--data GAME_DATA [--wrapper SCRIPT]] -- PROGRAM ARGS...
# (--once: exactly one line matches)
# --data runs the program in a scratch data folder of its own, so that runs can
# go side by side: the generated content folders of GAME_DATA are linked, the
# folders the game writes (saves, cache, build, screenshots) start empty, and
# the step screenshots it leaves in build/ and screenshots/ are copied back to
# GAME_DATA's. The game finds its data folder from its executable's folder, so
# the program is linked (or copied) beside the scratch data. --wrapper names a
# script that runs there in its place, given the linked program and ARGS (it
# runs the program itself and checks more than its lines).
set -u
want_exit=0
expects=()
rejects=()
onces=()
data=
wrapper=
while [ $# -gt 0 ]; do
  case "$1" in
    --exit) want_exit=$2; shift 2 ;;
    --expect) expects+=("$2"); shift 2 ;;
    --reject) rejects+=("$2"); shift 2 ;;
    --once) onces+=("$2"); shift 2 ;;
    --data) data=$2; shift 2 ;;
    --wrapper) wrapper=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run_scenario.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
out=$(mktemp)
scratch=
cleanup() {
  rm -f "$out"
  [ -n "$scratch" ] && rm -rf "$scratch"
}
trap cleanup EXIT
if [ -n "$data" ]; then
  data=$(cd "$data" && pwd)
  scratch=$(mktemp -d)
  program=$1
  shift
  ln "$program" "$scratch/kestrune" 2>/dev/null || cp "$program" "$scratch/kestrune"
  mkdir "$scratch/game"
  for f in "$data"/*; do
    case "$(basename "$f")" in
      saves|cache|build|screenshots) ;;
      *) ln -s "$f" "$scratch/game/" ;;
    esac
  done
  (cd "$scratch/game" && $wrapper "$scratch/kestrune" "$@") >"$out" 2>&1
  status=$?
  for d in build screenshots; do
    if [ -d "$scratch/game/$d" ]; then
      mkdir -p "$data/$d"
      find "$scratch/game/$d" -maxdepth 1 -type f \( -name '*.bmp' -o -name '*.png' -o -name '*.wav' \) \
        -exec cp {} "$data/$d/" \;
    fi
  done
else
  "$@" >"$out" 2>&1
  status=$?
fi
cat "$out"
# A wrapper that cannot make what the run needs (a network namespace) skips it.
if [ "$status" -eq 77 ] && [ "$want_exit" -ne 77 ]; then
  echo "scenario: skipped (exit 77)" >&2
  exit 77
fi
ok=1
if [ "$status" -ne "$want_exit" ]; then
  echo "scenario: exit status $status, expected $want_exit" >&2
  ok=0
fi
for e in "${expects[@]}"; do
  if ! grep -E -q -- "$e" "$out"; then
    echo "scenario: no line matching: $e" >&2
    ok=0
  fi
done
for o in "${onces[@]}"; do
  count=$(grep -E -c -- "$o" "$out")
  if [ "$count" -ne 1 ]; then
    echo "scenario: $count lines (not one) match: $o" >&2
    ok=0
  fi
done
for r in "${rejects[@]}"; do
  if grep -E -q -- "$r" "$out"; then
    echo "scenario: a line matches what must not be printed: $r" >&2
    ok=0
  fi
done
[ $ok -eq 1 ]
