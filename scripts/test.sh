#!/usr/bin/env bash
# Sets everything up, then builds and runs every test twice: an optimised build,
# and a build with the address and undefined-behaviour sanitizers; then builds
# every fuzz target with clang and runs each briefly (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
echo "== format"
"$root/scripts/check-format.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for kind in release asan; do
  echo "== $kind build"
  "$root/scripts/build.sh" "$kind"
  echo "== $kind tests"
  (cd "$root/build/$kind" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
done
echo "== fuzz targets"
"$root/scripts/fuzz.sh" || status=1
exit $status
