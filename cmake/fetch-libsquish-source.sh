#!/bin/sh
# Fetches Debian's source package of libsquish, the version of the
# libsquish-dev installed here (else the release's current one), and unpacks
# it with Debian's patches into DIR. apt checks the files against the
# release's signed index; the machine's own apt setup is not touched.
#   cmake/fetch-libsquish-source.sh DIR
set -eu
target=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. /etc/os-release
release=${VERSION_CODENAME:?no release name in /etc/os-release}
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $release main" \
  >"$work/sources.list"
apt() {
  apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}
apt update >"$work/update.log" 2>&1 || { cat "$work/update.log"; exit 1; }
version=$(dpkg-query -W -f='${Version}' libsquish-dev 2>/dev/null || true)
(cd "$work/download" && apt source --download-only "libsquish${version:+=$version}") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log"; exit 1; }
rm -rf "$target.partial"
dpkg-source -x "$work"/download/libsquish_*.dsc "$target.partial" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log"; exit 1; }
rm -rf "$target"
mv "$target.partial" "$target"
echo "libsquish ${version:-(current)} source from Debian $release in $target"
