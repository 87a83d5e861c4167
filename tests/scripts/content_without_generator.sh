#!/usr/bin/env bash
# Runs scripts/content in a copy of the checkout's scripts where no generator
# was built. Prints its output and whether a game/ folder appeared; exits with
# its status.
# usage: content_without_generator.sh SOURCE_DIR
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts"
cp "$1/scripts/content" "$scratch/scripts/content"
"$scratch/scripts/content" 2>&1
status=$?
if [ -e "$scratch/game" ]; then echo "game folder: present"; else echo "game folder: absent"; fi
exit $status
