#!/usr/bin/env bash
# Runs a copy of the game beside a scratch data folder (empty, or with links to
# the generated content) with the console companion's report switch set, and
# checks what the run leaves: its exit status, the debug log, the companion's
# report and the crash report. Prints one "PASS ..." line per check that
# holds, the files it read, and exits non-zero when a check fails.
#
# usage: debug_console_run.sh PROGRAM [--content DIR] [CHECKS] -- GAME ARGS
#   --status N            the game's exit status
#   --log REGEX           a line of logs/debug-<pid>.log matches
#   --report REGEX        a line of the companion's report matches
#   --no-report           the companion writes no report
#   --quotes              the report's second line (the crash message) is a line of the log
#   --crash-first REGEX   logs/kestrune-crash-<pid>.log begins with a matching line
#   --gone-within-ms N    the companion ends within N ms of the game
set -u
program=$1
shift
content=
status_want=
logs=()
reports=()
no_report=0
quotes=0
crash_first=
gone_ms=
while [ $# -gt 0 ]; do
  case "$1" in
    --content) content=$2; shift 2 ;;
    --status) status_want=$2; shift 2 ;;
    --log) logs+=("$2"); shift 2 ;;
    --report) reports+=("$2"); shift 2 ;;
    --no-report) no_report=1; shift ;;
    --quotes) quotes=1; shift ;;
    --crash-first) crash_first=$2; shift 2 ;;
    --gone-within-ms) gone_ms=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "debug_console_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
if [ -n "$content" ]; then
  for entry in "$content"/*; do
    name=$(basename "$entry")
    case "$name" in logs|saves|build|cache) ;; *) ln -s "$(cd "$content" && pwd)/$name" "$scratch/$name" ;; esac
  done
fi
report="$scratch/console-report.txt"
ok=1
fail() { echo "debug_console_run.sh: $*" >&2; ok=0; }

# The companion keeps the game's standard output: the pipe to cat closes only
# once the companion is gone too.
start_ns=$(date +%s%N)
( ulimit -c 0; cd "$scratch" && KESTRUNE_CONSOLE_REPORT="$report" ./kestrune "$@" </dev/null 2>"$scratch/stderr.txt"
  echo "$? $(date +%s%N) $BASHPID" >"$scratch/game-status" ) | cat >"$scratch/stdout.txt"
end_ns=$(date +%s%N)
read -r status game_end _ <"$scratch/game-status"
echo "exit status $status"
cat "$scratch/stdout.txt" "$scratch/stderr.txt"

log=$(ls "$scratch"/logs/debug-*.log 2>/dev/null | head -n 1)
if [ -n "$log" ]; then
  echo "--- debug log $(basename "$log")"
  cat "$log"
fi
if [ -f "$report" ]; then
  echo "--- companion report"
  cat "$report"
fi
crash=$(ls "$scratch"/logs/kestrune-crash-*.log 2>/dev/null | head -n 1)
if [ -n "$crash" ]; then
  echo "--- crash report $(basename "$crash")"
  cat "$crash"
fi
echo "---"

if [ -n "$status_want" ]; then
  [ "$status" -eq "$status_want" ] && echo "PASS exit status $status" || fail "exit status $status, expected $status_want"
fi
for e in "${logs[@]}"; do
  if [ -n "$log" ] && grep -E -q -- "$e" "$log"; then echo "PASS debug log: $e"; else fail "no debug log line matches: $e"; fi
done
for e in "${reports[@]}"; do
  if [ -f "$report" ] && grep -E -q -- "$e" "$report"; then echo "PASS report: $e"; else fail "no report line matches: $e"; fi
done
if [ "$no_report" = 1 ]; then
  [ -f "$report" ] && fail "the companion wrote a report" || echo "PASS no report"
fi
if [ "$quotes" = 1 ]; then
  message=$(sed -n 2p "$report" 2>/dev/null)
  if [ -n "$message" ] && [ -n "$log" ] && grep -F -x -q -- "$message" "$log"; then
    echo "PASS the report quotes the log line: $message"
  else
    fail "the report's message is no line of the log: '$message'"
  fi
fi
if [ -n "$crash_first" ]; then
  if [ -n "$crash" ] && head -n 1 "$crash" | grep -E -q -- "$crash_first"; then
    echo "PASS crash report begins: $crash_first"
  else
    fail "no crash report beginning: $crash_first"
  fi
fi
if [ -n "$gone_ms" ]; then
  waited=$(( (end_ns - game_end) / 1000000 ))
  [ "$waited" -le "$gone_ms" ] && echo "PASS companion gone ${waited} ms after the game" || fail "the companion stayed ${waited} ms"
fi
[ -n "$log" ] || fail "no debug log was written"
[ $ok -eq 1 ]
