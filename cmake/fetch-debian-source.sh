#!/bin/sh
# Fetches Debian's source package SOURCE, the version that the installed
# binary package BINARY was built from (else the release's current one), and
# unpacks it with Debian's patches into DIR. apt checks the files against the
# release's signed indexes; the machine's own apt setup is not touched.
#   cmake/fetch-debian-source.sh SOURCE BINARY DIR
#   e.g. cmake/fetch-debian-source.sh libsquish libsquish-dev build/windows/libsquish-source
set -eu
[ $# -eq 3 ] || { echo "usage: $0 SOURCE BINARY DIR" >&2; exit 2; }
source=$1 binary=$2 target=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. /etc/os-release
release=${VERSION_CODENAME:?no release name in /etc/os-release}
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
# The point releases' and security updates' versions too: the installed
# binary package may come from either.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian $release main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $release-updates main
deb-src [signed-by=$keyring] http://security.debian.org/debian-security $release-security main
SOURCES
apt() {
  apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}
apt update >"$work/update.log" 2>&1 || { cat "$work/update.log"; exit 1; }
# The source version, which a binary-only rebuild's version (+bN) is not.
version=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
(cd "$work/download" && apt source --download-only "$source${version:+=$version}") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log"; exit 1; }
rm -rf "$target.partial"
dpkg-source -x "$work"/download/"$source"_*.dsc "$target.partial" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log"; exit 1; }
rm -rf "$target"
mv "$target.partial" "$target"
echo "$source ${version:-(current)} source from Debian $release in $target"
