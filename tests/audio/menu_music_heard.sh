#!/usr/bin/env bash
# The frontend's CD track heard: `kestrune --plain-run` captured into a WAV
# (KESTRUNE_AUDIO_CAPTURE=menu-music.wav) has an RMS above 300 on both sides
# between 1 and 3 s.
#
# usage: menu_music_heard.sh PROGRAM WAV_LEVELS, in the program's data folder
# (run_scenario.sh --data ... --wrapper)
set -u
program=$1
levels=$2
data=$PWD
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "menu music: $*" >&2; exit 1; }

rm -f "$data/build/menu-music.wav"
KESTRUNE_AUDIO_CAPTURE=menu-music.wav "$program" --plain-run >"$out" 2>&1 || { cat "$out"; fail "the run failed"; }
grep '^Music streaming: redbook/track0[23]\.ogg ' "$out" || { cat "$out"; fail "no frontend CD track started"; }
report=$("$levels" "$data/build/menu-music.wav" 1 3) || fail "cannot read the capture"
echo "$report"
frames=$(sed -n 's/^WAV \([0-9]*\) frames .*/\1/p' <<<"$report")
[ "${frames:-0}" -ge 132300 ] || fail "the capture is shorter than 3 s"
read -r left right <<<"$(sed -n 's/^RMS 1-3 s: //p' <<<"$report")"
awk -v l="$left" -v r="$right" 'BEGIN { exit !(l > 300 && r > 300) }' || fail "the music is not heard"
echo "PASS menu music: RMS $left $right over 1-3 s"
