#!/usr/bin/env bash
# Installs the editor page's build dependencies (CodeMirror, the Markdown
# parser, esbuild) from EditorPage/package-lock.json into the dependency
# folder shared by all build trees. The build bundles the page from there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${RAVO_DEPS_DIR:-$root/build/deps}
"$root/scripts/npm-ci-locked.sh" "$root/EditorPage" "$deps/editor-page" esbuild "the editor page"
