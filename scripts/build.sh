#!/usr/bin/env bash
# Configures and builds one build tree with all cores.
#   scripts/build.sh [release|asan] [targets...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
  release) dir=$root/build/release; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=$root/build/asan; extra=(-DCMAKE_BUILD_TYPE=Debug -DRAVO_SANITIZE=ON -DRAVO_BUILD_BENCH=OFF) ;;
  *) echo "usage: scripts/build.sh [release|asan] [targets...]" >&2; exit 64 ;;
esac
"$root/scripts/fetch-sqlite.sh"
"$root/scripts/fetch-editor-page.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" -DRAVO_DEPS_DIR="${RAVO_DEPS_DIR:-$root/build/deps}" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)" ${1:+--target "$@"}
