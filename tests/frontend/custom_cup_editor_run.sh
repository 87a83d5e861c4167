#!/usr/bin/env bash
# Runs the game with KESTRUNE_CUSTOM_CUPS_DIR naming a fresh folder that holds
# one saved championship of ten rounds, then reads back what the run saved:
# cup-1.ktcup must begin "KTCUP 2 " and hold the new championship, the ten
# rounds must be untouched and no second new file made.
# usage: custom_cup_editor_run.sh PROGRAM ARGS...
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ten='KTCUP 2 "Autumn Ten" 10 "track_00" 3 -2 0 0 "track_01" 2 -1 1 0 "track_02" 4 0 0 1 "track_03" 5 1 1 1 "track_04" 3 2 0 0 "track_05" 3 3 0 0 "track_06" 3 4 0 0 "marlowisk" 6 -2 0 0 "velmorin" 2 -1 0 0 "track_07" 1 0 1 0'
printf '%s\n' "$ten" >"$dir/autumn-ten.ktcup"
KESTRUNE_CUSTOM_CUPS_DIR="$dir" "$@"
status=$?
saved="$dir/cup-1.ktcup"
if [ ! -f "$saved" ]; then
  echo "championship editor: nothing saved as cup-1.ktcup" >&2
  exit 1
fi
text=$(cat "$saved")
if [ "$(head -c 8 "$saved")" != "KTCUP 2 " ] || [ "$(tail -c 1 "$saved" | od -An -c | tr -d ' ')" != '\n' ]; then
  echo "championship editor: cup-1.ktcup is not one KTCUP 2 line: $text" >&2
  exit 1
fi
if [ "$(cat "$dir/autumn-ten.ktcup")" != "$ten" ] || [ -e "$dir/cup-2.ktcup" ]; then
  echo "championship editor: the saved ten rounds changed or a second file was made" >&2
  exit 1
fi
echo "PASS championship editor saved: $text"
exit $status
