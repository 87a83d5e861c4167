#!/usr/bin/env bash
# A player's walk from the start to a race (run_interactive.sh --keys), whose
# closing "PASS frontend:" line must name the polygons and instances of the
# race that "--test-menu race-loads.txt --race 0" loads: the race the walk
# reached is that race. Prints the walk's output, then "PASS interactive walk
# to race: ..." when the counts agree; exits with the walk's status, or 1.
#
# usage: interactive_walk_to_race.sh PROGRAM DATA_FOLDER SCRIPTS_FOLDER SECONDS KEYS
set -u
program=$1
data=$2
scripts=$3
seconds=$4
keys=$5
here=$(cd "$(dirname "$0")" && pwd)
reference=$("$here/run_scenario.sh" --exit 0 --data "$data" -- "$program" --test-menu "$scripts/race-loads.txt" --race 0 2>&1 |
  grep -a -o -E '^PASS frontend: [0-9]+ polygons, [0-9]+ instances')
out=$("$here/run_interactive.sh" "$program" "$data" --seconds "$seconds" --keys "$keys" 2>&1)
status=$?
printf '%s\n' "$out"
if [ -z "$reference" ]; then
  echo "interactive walk: race-loads.txt printed no frontend line" >&2
  exit 1
fi
if ! printf '%s\n' "$out" | grep -a -q -F "$reference,"; then
  echo "interactive walk: the closing frontend line does not name the race of race-loads.txt ($reference)" >&2
  exit 1
fi
echo "PASS interactive walk to race: ${reference#PASS frontend: }"
exit "$status"
