#!/usr/bin/env bash
# Runs a copy of the game beside a scratch data folder that links the generated
# content, except that one file is damaged: by default a copy cut short to 16
# bytes; with --missing it (a file or a folder) is not there at all; with --sed EXPR it is a copy
# edited by sed; with --rewrite "WRITER ARGS" it is what `WRITER ARGS ORIGINAL
# COPY` writes. RELATIVE_FILE "-" damages no content file. --block FILE (any
# number of times) puts a plain file where the game would want a folder or
# file of its own, e.g. in the save folder build/test-profile, also in place
# of the data folder's own (e.g. screenshots).
# usage: run_with_broken_file.sh [--missing | --sed EXPR | --rewrite CMD] [--block FILE]...
#        GAME_DATA RELATIVE_FILE PROGRAM ARGS...
set -u
damage=cut
edit=
blocks=()
while [ $# -gt 0 ]; do
  case "$1" in
    --missing) damage=missing; shift ;;
    --sed) damage=sed; edit=$2; shift 2 ;;
    --rewrite) damage=rewrite; edit=$2; shift 2 ;;
    --block) blocks+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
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
    saves|build|cache|screenshots) ;;   # the run's own, as for every scratch run
    "$top") mkdir "$scratch/$top"
            for g in "$f"/*; do
              if [ "$(basename "$g")" = "$folder" ]; then cp -r "$g" "$scratch/$top/"; else ln -s "$g" "$scratch/$top/"; fi
            done ;;
    *) ln -s "$f" "$scratch/$name" ;;
  esac
done
if [ "$broken" != "-" ]; then
  case $damage in
    missing) rm -rf "$scratch/$broken" ;;
    cut) head -c 16 "$data/$broken" > "$scratch/$broken" ;;
    sed) sed -i -e "$edit" "$scratch/$broken" ;;
    rewrite) $edit "$data/$broken" "$scratch/$broken" || exit 2 ;;
  esac
fi
for b in ${blocks[@]+"${blocks[@]}"}; do
  mkdir -p "$(dirname "$scratch/$b")"
  [ -L "$scratch/$b" ] && rm "$scratch/$b"   # a link to the data folder's own
  echo "not a folder" > "$scratch/$b"
done
cd "$scratch" && ./kestrune "$@"
