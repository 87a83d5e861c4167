#!/usr/bin/env bash
# Runs a copy of the game beside a copy of GAME_DATA whose folders are real
# folders and whose files are hard links (copies where linking fails), for
# runs that check where a data path really leads (symbolic links to the
# content would lead outside the data folder). The folders the game writes
# (saves, cache, build, screenshots, logs) start empty; the step screenshots
# left in build/ are copied back to GAME_DATA/build/. A run that ends well
# but leaves a test-drive folder in cache/editor-test-drive/ fails.
# usage: run_in_data_copy.sh GAME_DATA PROGRAM ARGS...
set -u
data=$(cd "$1" && pwd)
program=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
for f in "$data"/*; do
  case "$(basename "$f")" in
    saves|cache|build|screenshots|logs) ;;
    *) cp -al "$f" "$scratch/" 2>/dev/null || cp -a "$f" "$scratch/" ;;
  esac
done
status=0
(cd "$scratch" && ./kestrune "$@") || status=$?
if [ -d "$scratch/build" ]; then
  mkdir -p "$data/build"
  find "$scratch/build" -maxdepth 1 -type f -name '*.bmp' -exec cp {} "$data/build/" \;
fi
if [ $status -eq 0 ] && compgen -G "$scratch/cache/editor-test-drive/kt-test-*" >/dev/null; then
  echo "run_in_data_copy: a test-drive folder was left behind"
  exit 1
fi
exit $status
