#!/usr/bin/env bash
# Runs a copy of the game beside a scratch data folder that links the generated
# content, except that one file is a copy cut short to 16 bytes (or, with
# --missing, is not there at all).
# usage: run_with_broken_file.sh [--missing] GAME_DATA RELATIVE_FILE PROGRAM ARGS...
set -u
missing=0
if [ "$1" = "--missing" ]; then missing=1; shift; fi
data=$1
broken=$2
program=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
data=$(cd "$data" && pwd)
top=${broken%%/*}
rest=${broken#*/}
folder=${rest%%/*}
for f in "$data"/*; do
  name=$(basename "$f")
  case "$name" in
    saves|build) ;;
    "$top") mkdir "$scratch/$top"
            for g in "$f"/*; do
              if [ "$(basename "$g")" = "$folder" ]; then cp -r "$g" "$scratch/$top/"; else ln -s "$g" "$scratch/$top/"; fi
            done ;;
    *) ln -s "$f" "$scratch/$name" ;;
  esac
done
if [ $missing = 1 ]; then rm -f "$scratch/$broken"; else head -c 16 "$data/$broken" > "$scratch/$broken"; fi
cd "$scratch" && ./kestrune "$@"
