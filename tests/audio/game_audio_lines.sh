#!/usr/bin/env bash
# Runs the game's in-game audio checks and checks what their PASS lines say
# beyond their words: they come in the checks' order, one motor line per
# engine whose playback rises with the revs, a near gain above 0.99, a distant
# gain within (0, 0.15], and a Doppler factor above 1 approaching and below 1
# receding.
#
# usage: game_audio_lines.sh PROGRAM ARGS...
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
[ "$status" -eq 0 ] || exit "$status"
fail() { echo "audio lines: $*" >&2; exit 1; }

last=0
for start in "PASS 48 kHz custom engines:" "PASS replay seek audio:" "PASS tyre pitch:" "PASS car skid integration:" \
             "PASS rocket/engine Doppler:" "PASS split-screen audio:" "PASS motor " "PASS PC spatial audio:" \
             "PASS finished owned sound handles"; do
  lines=$(grep -n -F -- "$start" "$out" | cut -d: -f1)
  [ -n "$lines" ] || fail "no line begins \"$start\""
  first=$(echo "$lines" | head -n 1)
  [ "$first" -gt "$last" ] || fail "\"$start\" comes out of order"
  last=$(echo "$lines" | tail -n 1)
done

motors=$(grep -E '^PASS motor [0-9]+: playback [0-9.]+ -> [0-9.]+$' "$out" |
         awk '{ print $3, ($5 + 0 < $7 + 0) ? "rising" : "flat" }' | tr -d ':')
[ "$(echo "$motors" | awk '{ print $1 }' | tr '\n' ' ')" = "6 22 24 38 " ] || fail "motor lines are not engines 6, 22, 24, 38"
echo "$motors" | grep -q flat && fail "a motor's playback does not rise with the revs"

figures=$(sed -nE 's#^PASS PC spatial audio: near ([0-9.]+), distant ([0-9.]+), far 0; Doppler ([0-9.]+)/([0-9.]+); .*#\1 \2 \3 \4#p' "$out")
[ -n "$figures" ] || fail "the spatial line has no figures"
echo "$figures" | awk '{ exit !($1 > 0.99 && $2 > 0 && $2 <= 0.15 && $3 > 1 && $4 < 1) }' ||
  fail "near, distant or Doppler figures out of range: $figures"
echo "PASS in-game audio lines: in order, every motor rising with revs, near/distant gains and Doppler in range"
