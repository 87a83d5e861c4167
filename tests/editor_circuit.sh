#!/usr/bin/env bash
# The track editor from the menus to a race on the exported track, in a
# scratch copy of the generated data (its own levels/, so the export lands
# there): tests/scripts/editor-circuit.txt builds, test-drives and exports a
# ring, then cpu-field.txt races seven CPU cars on it. The step screenshots
# are copied back into GAME_DATA/build/. Every line the runs print is
# printed; the exit status is the first failure's.
# usage: editor_circuit.sh PROGRAM GAME_DATA SCRIPTS
set -u
program=$1
data=$(cd "$2" && pwd)
scripts=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/kestrune"
for f in "$data"/*; do
  case "$(basename "$f")" in
    saves|cache|build|screenshots|logs) ;;
    # Folders the runs write into are copies; files are hard links (never
    # written in place by the game), or copies where linking fails.
    *) cp -al "$f" "$scratch/" 2>/dev/null || cp -a "$f" "$scratch/" ;;
  esac
done
status=0
(cd "$scratch" && ./kestrune --test-menu "$scripts/editor-circuit.txt") || status=$?
mkdir -p "$data/build"
find "$scratch/build" -maxdepth 1 -type f -name 'editor-*.bmp' -exec cp {} "$data/build/" \; 2>/dev/null
if [ $status -ne 0 ]; then exit $status; fi
if compgen -G "$scratch/cache/editor-test-drive/kt-test-*" >/dev/null; then
  echo "editor_circuit: a test-drive folder was left behind"
  exit 1
fi
if [ ! -f "$scratch/levels/kt-edit-0001/kt-edit-0001.pan" ]; then
  echo "editor_circuit: the export left no levels/kt-edit-0001"
  exit 1
fi
echo "PASS editor circuit: built, test-driven and exported to levels/kt-edit-0001"
(cd "$scratch" && ./kestrune --test-menu "$scripts/cpu-field.txt" --race kt-edit-0001) || exit $?
