#!/usr/bin/env bash
# The first race heard on the capture: the countdown beeps (1.9-4.3 s) and the
# cars driving after the start (5.5 s on) are above an RMS of 100 in both
# channels of game/build/race.wav.
#
# usage: race_capture_audio.sh PROGRAM WAV_LEVELS DATA_FOLDER SCRIPT
set -u
program=$1
levels=$2
data=$3
script=$4
wav="$data/build/race.wav"
fail() { echo "race audio: $*" >&2; exit 1; }

rm -f "$wav"
KESTRUNE_AUDIO_CAPTURE=race.wav "$program" --test-menu "$script" --race 0 || fail "the race run failed"
[ -f "$wav" ] || fail "no $wav"
report=$("$levels" "$wav" 1.9 4.3 5.5 5.9) || fail "kestrune_wav_levels cannot read $wav"
echo "$report"
quiet=$(echo "$report" | awk '/^RMS/ { if ($4 <= 100 || $5 <= 100) print $2 }')
[ -z "$quiet" ] || fail "quiet in the window(s) $quiet s"
echo "PASS race audio: countdown and driving heard in both channels"
