#!/usr/bin/env bash
# Runs the game with the first COUNT replays of the browser fixture's folder
# IN (replay_browser_fixture.sh) in its test replays folder.
#
# usage: replay_browser_run.sh PROGRAM IN COUNT ARGS...
set -u
program=$1
indir=$2
count=$3
shift 3
mkdir -p build/test-replays
find "$indir" -maxdepth 1 -name '*.ktr' -type f | sort | head -n "$count" | while read -r f; do
  cp "$f" build/test-replays/
done
exec "$program" "$@"
