#!/usr/bin/env bash
# Runs a benchmark replay and checks what its lines say together: one
# GAUGE_MAP line per benchmark player (the GAUGE_BEGIN line's count), and the
# GAUGE_EVENTS line's byte count equal to the stream's on GAUGE_BEGIN.
#
# usage: benchmark_replay_lines.sh PROGRAM ARGS...
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
[ "$status" -eq 0 ] || exit "$status"
fail() { echo "benchmark lines: $*" >&2; exit 1; }

begin=$(grep -E '^GAUGE_BEGIN ' "$out")
[ "$(echo "$begin" | grep -c .)" -eq 1 ] || fail "not one GAUGE_BEGIN line"
players=$(echo "$begin" | sed -E 's/.* players=([0-9]+) .*/\1/')
maps=$(grep -c -E '^GAUGE_MAP slot=[0-9]+ source=[0-9]+ runtime=[0-9]+ car=.+$' "$out")
[ "$maps" -eq "$players" ] || fail "$maps GAUGE_MAP lines for $players players"
streamed=$(echo "$begin" | sed -E 's/.* bytes=([0-9]+)$/\1/')
consumed=$(grep -E '^GAUGE_EVENTS ' "$out" | sed -E 's/.* bytes=([0-9]+)$/\1/')
[ "$consumed" = "$streamed" ] || fail "consumed ${consumed:-no} bytes of a $streamed-byte stream"
exit 0
