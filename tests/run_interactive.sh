#!/usr/bin/env bash
# Starts the game as a player would (interactive, real frame pacing), lets it run
# for a while, checks that it is still open, then closes it: SIGTERM reaches the
# game as the window system's quit request. The game runs from a scratch folder
# that links the generated content folders, so its saves stay out of game/.
# Prints the game's output; exits with the game's status, or 3 when it ended
# before it was closed.
# usage: run_interactive.sh SECONDS GAME_DATA PROGRAM ARGS...
set -u
seconds=$1
data=$2
program=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
for f in "$data"/*; do
  case "$(basename "$f")" in
    saves|build) ;;
    *) ln -s "$(cd "$f" && pwd)" "$scratch/$(basename "$f")" ;;
  esac
done
cd "$scratch"
./kestrune "$@" >"$scratch/out.txt" 2>&1 &
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  status=$?
  cat "$scratch/out.txt"
  echo "interactive run ended by itself after less than $seconds s (status $status)" >&2
  exit 3
fi
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$scratch/out.txt"
exit $status
