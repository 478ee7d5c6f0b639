#!/usr/bin/env bash
# Installs the editor page's build dependencies (CodeMirror, the Markdown
# parser, esbuild) from EditorPage/package-lock.json into the dependency
# folder shared by all build trees. Safe to run again; does nothing when the
# installed lock file matches. The build bundles the page from there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${RAVO_DEPS_DIR:-$root/build/deps}
src=$root/EditorPage
out=$deps/editor-page

if [ -d "$out/node_modules/esbuild" ] && cmp -s "$src/package-lock.json" "$out/package-lock.json"; then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "setup: npm is missing; the editor page cannot be built" >&2; exit 1; }

echo "setup: installing the editor page's build dependencies"
rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cp "$src/package.json" "$src/package-lock.json" "$out.tmp/"
(cd "$out.tmp" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
rm -rf "$out" && mv "$out.tmp" "$out"
