#!/usr/bin/env bash
# Runs a test program inside its own X server (Xvfb) and D-Bus session, so
# tests can open real windows and web views on a machine without a display
# (CI runs as root with none). Listing the tests needs neither.
#   run-with-display.sh <program> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then exec "$@"; fi
done

# The web process sandbox cannot start as root inside a container; these
# variables exist for tests only and are never set by the application.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export LIBGL_ALWAYS_SOFTWARE=1
export GSK_RENDERER=cairo
export GDK_DEBUG=gl-disable
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export GTK_A11Y=none
# Leaks of the toolkit's own one-time allocations, each named in the file.
export LSAN_OPTIONS="suppressions=$here/toolkit-leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch/runtime XDG_CACHE_HOME=$scratch/cache XDG_DATA_HOME=$scratch/data
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; echo "run-with-display: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "run-with-display: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

status=0
dbus-run-session -- "$@" || status=$?
exit $status
