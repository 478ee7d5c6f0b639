#!/usr/bin/env bash
# Installs the npm packages of one folder's package-lock.json into a folder of
# the dependency tree shared by all build trees. Safe to run again: does
# nothing when the installed lock file matches and `marker` (a path under
# node_modules) is present. The install is made beside and moved into place,
# so an interrupted run leaves no half-installed folder behind.
#   scripts/npm-ci-locked.sh <source folder> <installed folder> <marker> <what it is for>
set -euo pipefail
src=$1
out=$2
marker=$3
what=$4

if [ -e "$out/node_modules/$marker" ] && cmp -s "$src/package-lock.json" "$out/package-lock.json"; then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "setup: npm is missing; $what cannot be prepared" >&2; exit 1; }

echo "setup: installing the npm packages for $what"
rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cp "$src/package.json" "$src/package-lock.json" "$out.tmp/"
(cd "$out.tmp" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
rm -rf "$out" && mv "$out.tmp" "$out"
