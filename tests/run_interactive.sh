#!/usr/bin/env bash
# Starts the game the way a player does (an interactive run, saves in saves/)
# on a copy of the program beside a scratch data folder that links the
# generated content, lets it run for a moment, then asks it to quit as closing
# the window does (SIGTERM, which SDL turns into a quit event). Prints the
# game's output (what it printed before its console companion started, then
# its debug log, where its output goes from then on), "exit status N", and for each file left in saves/ a line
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
#   --keys "TOKENS"         once the game runs, plays the tokens in order as a
#                           player at the keyboard would (xdotool under the
#                           display): a number waits that many seconds, @NAME
#                           waits (up to 90 s) until the game shows the screen
#                           NAME anew (its "SCREEN: NAME" line, underscores for
#                           spaces: @Main_Menu, @Press_Start, @race), any
#                           other token is an X key name (Return, Down, Escape,
#                           ...) pressed and held for 0.1 s; then --seconds
#                           applies as usual
#   --ends-itself           the game is expected to end by itself (after its
#                           keys): it is not asked to quit, and not ending
#                           within --seconds fails
set -u
program=$1
data=$2
shift 2
files=()
blocks=()
drops=()
seconds=2
keys=
ends_itself=0
while [ $# -gt 0 ]; do
  case "$1" in
    --file) files+=("$2"); shift 2 ;;
    --block) blocks+=("$2"); shift 2 ;;
    --drop-before-quit) drops+=("$2"); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --ends-itself) ends_itself=1; shift ;;
    --) shift; break ;;
    *) echo "run_interactive.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scratch=$(mktemp -d)
pid=
xvfb=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# Keys go to whichever window holds the keyboard focus, so a run that types
# gets an X server of its own: runs side by side never type into each other's
# windows. (Xvfb picks a free display number and prints it.)
if [ -n "$keys" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "run_interactive.sh: --keys needs Xvfb (scripts/setup installs it)" >&2
    exit 2
  fi
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$scratch/display" ]; then
    echo "run_interactive.sh: Xvfb did not start" >&2
    exit 2
  fi
  export DISPLAY=":$(head -n 1 "$scratch/display")"
fi
cp "$program" "$scratch/kestrune"
for entry in "$data"/*; do
  name=$(basename "$entry")
  [ "$name" = saves ] || [ "$name" = logs ] || ln -s "$(cd "$data" && pwd)/$name" "$scratch/$name"
done
mkdir -p "$scratch/saves"
for f in "${files[@]}"; do
  printf '%s\n' "${f#*=}" >"$scratch/saves/${f%%=*}"
done
for b in "${blocks[@]}"; do
  mkdir -p "$scratch/saves/$b/keep"
done

out="$scratch/output.txt"
# The companion that watches the game reports a stop into a file, never on
# the display.
(cd "$scratch" && KESTRUNE_TRACE_SCREENS=1 KESTRUNE_CONSOLE_REPORT="$scratch/console-report.txt" \
  exec ./kestrune --interactive -window 640 480 "$@") >"$out" 2>&1 &
pid=$!
log="$scratch/logs/debug-$pid.log"
show_output() {
  cat "$out"
  [ -f "$log" ] && cat "$log"
}
# The first screen's line comes once the window is up (SDL turns SIGTERM
# into a quit by then) and the frame loop runs. Not every renderer names
# itself, so that line is the sign: keys played before it would find the game
# still starting, and the screens it went through while the keys waited
# would all look new.
for _ in $(seq 1 300); do
  grep -q '^SCREEN: ' "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$keys" ]; then
  if ! command -v xdotool >/dev/null; then
    echo "run_interactive.sh: --keys needs xdotool (scripts/setup installs it)" >&2
    exit 2
  fi
  # The keys go where the keyboard focus is: on the game's window.
  window=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
  # The first synthetic key of a session can go to setting up the server's
  # keyboard mapping instead of the window: a modifier the menus ignore
  # takes that place.
  xdotool keydown Shift_L; sleep 0.1; xdotool keyup Shift_L
  declare -A screens_seen=()
  set -f  # a token such as @Quit_Kestrune? is no file pattern
  for token in $keys; do
    kill -0 "$pid" 2>/dev/null || break
    if [[ $token == @* ]]; then
      screen=${token#@}
      screen=${screen//_/ }
      before=${screens_seen[$screen]:-0}
      for _ in $(seq 1 900); do
        seen=$(grep -a -c -F -x "SCREEN: $screen" "$log" 2>/dev/null)
        [ "${seen:-0}" -gt "$before" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ "${seen:-0}" -le "$before" ]; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
        show_output
        echo "run_interactive.sh: the game did not show the screen '$screen'" >&2
        exit 124
      fi
      screens_seen[$screen]=$seen
      echo "screen: $screen"
    elif [[ $token =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
      sleep "$token"
    else
      echo "key: $token"
      xdotool keydown "$token"
      sleep 0.1
      xdotool keyup "$token"
    fi
  done
  set +f
fi
if [ "$ends_itself" = 1 ]; then
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    show_output
    echo "run_interactive.sh: the game did not end by itself within $seconds s" >&2
    exit 124
  fi
  wait "$pid"
  status=$?
  pid=
  show_output
  echo "exit status $status"
  exit "$status"
fi
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  early=$?
  pid=
  show_output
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
show_output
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
