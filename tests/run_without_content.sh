#!/usr/bin/env bash
# Runs a copy of the game beside a scratch data folder that links the generated
# content except the named entries (comma-separated paths of files or folders
# one level below a content folder, e.g. "levels/frontend,levels/track_24").
# The step screenshots the run writes to its build/ folder are copied to the
# generated content's build/ folder when it ends, so they can be looked at.
# usage: run_without_content.sh GAME_DATA LEFT_OUT PROGRAM ARGS...
set -u
data=$(cd "$1" && pwd)
left_out=$2
program=$3
shift 3
scratch=$(mktemp -d)
keep_screenshots() {
  if [ -d "$scratch/build" ]; then
    mkdir -p "$data/build"
    find "$scratch/build" -maxdepth 1 -name '*.bmp' -exec cp {} "$data/build/" \;
  fi
  rm -rf "$scratch"
}
trap keep_screenshots EXIT
cp "$program" "$scratch/kestrune"
IFS=, read -r -a omitted <<< "$left_out"
is_omitted() {
  local p
  for p in "${omitted[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}
has_omitted_below() {
  local p
  for p in "${omitted[@]}"; do [ "${p%%/*}" = "$1" ] && return 0; done
  return 1
}
for f in "$data"/*; do
  name=$(basename "$f")
  case "$name" in
    saves|build|cache|screenshots) continue ;;   # the run's own
  esac
  if is_omitted "$name"; then continue; fi
  if has_omitted_below "$name"; then
    mkdir "$scratch/$name"
    for g in "$f"/*; do
      is_omitted "$name/$(basename "$g")" || ln -s "$g" "$scratch/$name/"
    done
  else
    ln -s "$f" "$scratch/$name"
  fi
done
cd "$scratch" && ./kestrune "$@"
