#!/usr/bin/env bash
# Starts the game the way a player does (an interactive run, saves in saves/)
# on a copy of the program beside a scratch data folder that links the
# generated content, lets it run for a moment, then asks it to quit as closing
# the window does (SIGTERM, which SDL turns into a quit event). Prints the
# game's output, "exit status N", and for each file left in saves/ a line
# "saved: NAME" followed by its lines as "NAME: line"; exits with the game's
# status.
#
# usage: run_interactive.sh PROGRAM DATA_FOLDER [OPTIONS] [-- GAME ARGS]
#   --file NAME=TEXT        writes saves/NAME before the start
#   --block NAME            makes saves/NAME a folder that is not empty, so that
#                           writing that file fails
#   --drop-before-quit NAME removes saves/NAME once the game runs: if it is
#                           there afterwards, the shutdown wrote it
#   --seconds N             how long the game runs before it is asked to quit
#                           (default 2); ending by itself before that fails
set -u
program=$1
data=$2
shift 2
files=()
blocks=()
drops=()
seconds=2
while [ $# -gt 0 ]; do
  case "$1" in
    --file) files+=("$2"); shift 2 ;;
    --block) blocks+=("$2"); shift 2 ;;
    --drop-before-quit) drops+=("$2"); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run_interactive.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$program" "$scratch/kestrune"
for entry in "$data"/*; do
  name=$(basename "$entry")
  [ "$name" = saves ] || ln -s "$(cd "$data" && pwd)/$name" "$scratch/$name"
done
mkdir -p "$scratch/saves"
for f in "${files[@]}"; do
  printf '%s\n' "${f#*=}" >"$scratch/saves/${f%%=*}"
done
for b in "${blocks[@]}"; do
  mkdir -p "$scratch/saves/$b/keep"
done

out="$scratch/output.txt"
(cd "$scratch" && exec ./kestrune --interactive -window 640 480 "$@") >"$out" 2>&1 &
pid=$!
# The renderer's line comes once the window is up (and SDL turns SIGTERM into
# a quit); then give start-up a moment to reach the frame loop.
for _ in $(seq 1 300); do
  grep -q '^Renderer: ' "$out" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  early=$?
  pid=
  cat "$out"
  echo "the game ended by itself before it was closed (status $early)" >&2
  exit 3
fi
for d in "${drops[@]}"; do
  rm -f "$scratch/saves/$d"
done
kill -TERM "$pid" 2>/dev/null
status=
for _ in $(seq 1 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    break
  fi
  sleep 0.1
done
pid_was=$pid
pid=
cat "$out"
if [ -z "$status" ]; then
  echo "run_interactive.sh: the game did not quit" >&2
  kill -9 "$pid_was" 2>/dev/null
  exit 124
fi
echo "exit status $status"
for f in "$scratch/saves"/*; do
  [ -f "$f" ] || continue
  echo "saved: $(basename "$f")"
  sed "s|^|$(basename "$f"): |" "$f"
done
exit "$status"
