#!/usr/bin/env bash
# Runs a copy of the game whose data folder is a scratch folder with only the
# named content folders (empty), e.g. "levels", "cars", or "-" for none.
# The game finds its data folder from its own executable's folder, and resolves
# symbolic links to it, so the binary is copied beside the scratch data.
# usage: run_in_scratch_data.sh <folders> PROGRAM ARGS...
set -u
folders=$1
program=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
if [ "$folders" != "-" ]; then
  for f in ${folders//,/ }; do mkdir -p "$scratch/$f"; done
fi
cd "$scratch" && ./kestrune "$@"
