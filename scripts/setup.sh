#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, skipping what is
# present, then prepares the pinned SQLite amalgamation. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates
  tcl xz-utils
  libicu-dev libssl-dev zlib1g-dev nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  zsh fish nodejs npm unzip
  libgtkmm-4.0-dev libwebkitgtk-6.0-dev xvfb xauth dbus fonts-dejavu-core shared-mime-info
  x11-utils x11-apps desktop-file-utils xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  # nodejs may come from another repository with its own npm bundled in.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$here/fetch-sqlite.sh"
"$here/fetch-mcp-client.sh"
"$here/fetch-editor-page.sh"
