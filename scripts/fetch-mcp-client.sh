#!/usr/bin/env bash
# Installs the MCP client library that tests/mcp-client drives the server with,
# from the pinned lock file, into the dependency folder shared by all build
# trees. Safe to run again; does nothing when the installed lock file matches.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${RAVO_DEPS_DIR:-$root/build/deps}
src=$root/tests/mcp-client
out=$deps/mcp-client

if [ -d "$out/node_modules/@modelcontextprotocol/sdk" ] && cmp -s "$src/package-lock.json" "$out/package-lock.json"; then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "setup: npm is missing; the MCP client test cannot be prepared" >&2; exit 1; }

echo "setup: installing the MCP client library for the tests"
rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cp "$src/package.json" "$src/package-lock.json" "$out.tmp/"
(cd "$out.tmp" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
rm -rf "$out" && mv "$out.tmp" "$out"
