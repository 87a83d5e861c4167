#!/usr/bin/env bash
# The audio frame count of `kestrune --plain-run`: the same when mixed on the
# worker, on the main thread (KESTRUNE_SERIAL_FRAME=1) and into the capture
# (KESTRUNE_AUDIO_CAPTURE=plain.wav), a non-zero multiple of 1,024, and the
# capture a 44,100 Hz stereo 16-bit WAV of exactly that many frames.
#
# usage: plain_run_audio.sh PROGRAM WAV_LEVELS, in the program's data folder
# (run_scenario.sh --data ... --wrapper)
set -u
program=$1
levels=$2
data=$PWD
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

frames_of() { sed -n 's/^PASS frontend: .*, \([0-9][0-9]*\) audio frames, GPU .*/\1/p' "$1"; }
fail() { echo "plain-run audio: $*" >&2; exit 1; }

"$program" --plain-run >"$out/threaded.txt" 2>&1 || { cat "$out/threaded.txt"; fail "the threaded run failed"; }
KESTRUNE_SERIAL_FRAME=1 "$program" --plain-run >"$out/serial.txt" 2>&1 || { cat "$out/serial.txt"; fail "the serial run failed"; }
rm -f "$data/build/plain.wav"
KESTRUNE_AUDIO_CAPTURE=plain.wav "$program" --plain-run >"$out/captured.txt" 2>&1 ||
  { cat "$out/captured.txt"; fail "the captured run failed"; }
threaded=$(frames_of "$out/threaded.txt")
serial=$(frames_of "$out/serial.txt")
captured=$(frames_of "$out/captured.txt")
echo "audio frames: threaded ${threaded:-none}, serial ${serial:-none}, captured ${captured:-none}"
[ -n "$threaded" ] && [ "$threaded" -gt 0 ] && [ $((threaded % 1024)) -eq 0 ] ||
  fail "not a non-zero multiple of 1,024 audio frames"
[ "$serial" = "$threaded" ] && [ "$captured" = "$threaded" ] || fail "the runs mixed different frame counts"

wav="$data/build/plain.wav"
[ -f "$wav" ] || fail "no $wav"
"$levels" "$wav" 0 1 || fail "kestrune_wav_levels cannot read $wav"
format=$("$levels" "$wav" | head -n 1)
bits=$(od -An -tu2 -j34 -N2 "$wav" | tr -d ' ')
[ "$format" = "WAV $threaded frames 44100 Hz 2 ch" ] || fail "the capture is '$format'"
[ "$bits" = 16 ] || fail "the capture has $bits bits per sample"
echo "PASS plain-run audio: $threaded frames threaded, serial and captured; the capture is 44100 Hz stereo 16-bit"
