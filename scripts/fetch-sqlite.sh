#!/usr/bin/env bash
# Builds the SQLite amalgamation that every program links (Debian 12's SQLite is
# too old for the library schema: FTS5 trigram with remove_diacritics and the
# secure-delete option). The source is Debian 13's sqlite3 source package,
# fetched through a private apt configuration so the machine's own apt sources
# are never touched, and checked against a pinned SHA-256.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=3.46.1
orig_sha256=d0cdd2ece271b29e7ce18095745d892517ee26d0f270065b3a25c2e9eb11639c
deps=${RAVO_DEPS_DIR:-$root/build/deps}
out=$deps/sqlite-$version

if [ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ]; then
  exit 0
fi

# The Debian archive this machine's apt is pointed at: the URI of a source that
# serves the release's own suite with the main component. apt reads its own
# configuration (one-line .list files and deb822 .sources files alike); where
# it lists nothing, the files are read directly.
debian_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null || true
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" || $1 == "deb-src" {
             i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
             for (c = i + 2; c <= NF; c++) print $i, $(i + 1), $c
           }' || true
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk 'function flush() { if (enabled) for (u in uris) for (s in suites) for (c in comps) print u, s, c
                              delete uris; delete suites; delete comps; enabled = 1 }
           BEGIN { enabled = 1 }
           /^[ \t]*#/ { next }
           /^[ \t]*$/ { flush(); next }
           { key = tolower($1) }
           key == "uris:" { for (f = 2; f <= NF; f++) uris[$f] = 1 }
           key == "suites:" { for (f = 2; f <= NF; f++) suites[$f] = 1 }
           key == "components:" { for (f = 2; f <= NF; f++) comps[$f] = 1 }
           key == "enabled:" { enabled = (tolower($2) != "no") }
           END { flush() }' || true
  } | awk -v codename="$codename" '($2 == codename || $2 == "stable") && $3 == "main" && $1 ~ /^https?:\/\// { print $1; exit }' |
    sed 's:/*$::'
}

work=$deps/sqlite-work
apt_root=$deps/apt
rm -rf "$work"
mkdir -p "$work" "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d" "$apt_root/preferences.d"
mirror=$(debian_mirror)
[ -n "$mirror" ] || { echo "setup: no Debian mirror found in the apt sources of this machine" >&2; exit 1; }
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$apt_root/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_root/sources.list"
  -o "Dir::Etc::SourceParts=$apt_root/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_root/preferences.d"
  -o "Dir::State::Lists=$apt_root/lists"
  -o "Dir::Cache=$apt_root/cache"
  -o "APT::Sandbox::User=root"
)

tarball=$(ls "$apt_root"/sqlite3_${version}.orig.tar.xz 2>/dev/null || true)
if [ -z "$tarball" ]; then
  echo "setup: fetching the sqlite3 $version source package"
  apt-get -qq "${apt_opts[@]}" update
  (cd "$apt_root" && apt-get -qq "${apt_opts[@]}" source --download-only sqlite3 >/dev/null)
  tarball=$apt_root/sqlite3_${version}.orig.tar.xz
fi
[ -f "$tarball" ] || { echo "setup: sqlite3_${version}.orig.tar.xz was not fetched" >&2; exit 1; }
echo "$orig_sha256  $tarball" | sha256sum -c --quiet - || { echo "setup: checksum mismatch for $tarball" >&2; exit 1; }

echo "setup: generating the sqlite3 amalgamation"
tar -xJf "$tarball" -C "$work"
src=$(find "$work" -maxdepth 1 -mindepth 1 -type d | head -n 1)
(cd "$src" && ./configure --quiet >/dev/null && make -s sqlite3.c >/dev/null)
mkdir -p "$out.tmp"
cp "$src/sqlite3.c" "$src/sqlite3.h" "$src/sqlite3ext.h" "$out.tmp/"
rm -rf "$out" && mv "$out.tmp" "$out"
rm -rf "$work"
echo "setup: sqlite $version ready in $out"
