#!/usr/bin/env bash
# Sets up and builds, starts the application's library start-up once (which
# creates the default library when there is none), then runs the ravonotes
# command-line tool with the given arguments against that library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
"$root/scripts/build.sh" release >&2
bin=$root/build/release
"$bin/RavoNotes/RavoNotes" --prepare-library-only >&2
if [ -x "$bin/RavoNotesAutomation/ravonotes" ]; then
  exec "$bin/RavoNotesAutomation/ravonotes" "$@"
fi
