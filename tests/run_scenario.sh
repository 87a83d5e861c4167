#!/usr/bin/env bash
# Runs the game with a scenario's arguments and checks its exit status and output lines.
# usage: run_scenario.sh --exit N [--expect REGEX]... [--once REGEX]... [--reject REGEX]... -- PROGRAM ARGS...
# (--once: exactly one line matches)
set -u
want_exit=0
expects=()
rejects=()
onces=()
while [ $# -gt 0 ]; do
  case "$1" in
    --exit) want_exit=$2; shift 2 ;;
    --expect) expects+=("$2"); shift 2 ;;
    --reject) rejects+=("$2"); shift 2 ;;
    --once) onces+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run_scenario.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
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
