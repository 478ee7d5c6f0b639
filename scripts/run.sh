#!/usr/bin/env bash
# Sets up and builds. With no arguments and a display (X11 or Wayland), starts
# the desktop application on the default library. Otherwise prepares the
# library once (creating the default one when there is none) and runs the
# ravonotes command-line tool with the given arguments against it; with no
# arguments and no display it lists the library's notes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
"$root/scripts/build.sh" release >&2
bin=$root/build/release
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/RavoNotes/RavoNotes"
fi
"$bin/RavoNotes/RavoNotes" --prepare-library-only >&2
if [ $# -eq 0 ]; then
  set -- list
fi
exec "$bin/RavoNotesAutomation/ravonotes" "$@"
