#!/usr/bin/env bash
# Installs the MCP client library that tests/mcp-client drives the server with,
# from the pinned lock file, into the dependency folder shared by all build
# trees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${RAVO_DEPS_DIR:-$root/build/deps}
"$root/scripts/npm-ci-locked.sh" "$root/tests/mcp-client" "$deps/mcp-client" @modelcontextprotocol/sdk "the MCP client test"
