#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build/fuzz and runs each for a
# short time from its seed corpus (tests/fuzz/corpus/<name>, when present), all
# at once. Fails when a target does not build, crashes, leaks or times out.
#   scripts/fuzz.sh [seconds per target, default 15]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
dir=$root/build/fuzz
"$root/scripts/fetch-sqlite.sh"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVO_FUZZ=ON \
    -DRAVO_BUILD_BENCH=OFF -DRAVO_DEPS_DIR="${RAVO_DEPS_DIR:-$root/build/deps}" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)" --target ravo_fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
for program in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  names+=("$name")
  corpus=$work/$name
  mkdir -p "$corpus"
  seeds=$root/tests/fuzz/corpus/${name#fuzz_}
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$corpus"/; fi
  # A copy of the seeds: what the run finds never lands in the source tree.
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$corpus" >"$work/$name.log" 2>&1; echo $? >"$work/$name.status") &
done
wait
status=0
for name in "${names[@]}"; do
  if [ "$(cat "$work/$name.status")" != 0 ]; then
    echo "fuzz: $name failed"
    tail -n 40 "$work/$name.log"
    status=1
  else
    echo "fuzz: $name ok"
  fi
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no targets were built"; status=1; }
exit $status
