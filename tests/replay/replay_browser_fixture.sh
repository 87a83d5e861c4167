#!/usr/bin/env bash
# The browser scenarios' replays: runs a recorded race that saves its replay
# (the game's ARGS), then puts that replay into OUT under 13 dated names, one
# minute apart, for replay_browser_run.sh to copy into a scratch data folder.
#
# usage: replay_browser_fixture.sh PROGRAM OUT ARGS...
set -u
program=$1
outdir=$2
shift 2
"$program" "$@"
status=$?
[ "$status" -eq 0 ] || exit "$status"
saved=$(find build/test-replays -maxdepth 1 -name '*.ktr' -type f | head -n 1)
[ -n "$saved" ] || { echo "replay fixture: no replay was saved" >&2; exit 1; }
rm -rf "$outdir"
mkdir -p "$outdir"
for m in $(seq -w 1 13); do
  cp "$saved" "$outdir/2026-03-02 10-$m-00-000-100.ktr"
done
echo "replay fixture: 13 replays"
