#!/usr/bin/env bash
# Installing: cmake --install into a temporary prefix (every link of the
# installed README leads to an installed file), the manual page rendered with
# warnings as errors, and the Debian package built, checked with lintian,
# installed, run and removed again. Needs the release build of step 10;
# installing the package needs root (CI runs as root).
set -euo pipefail
root="$PWD"
build="$root/build/release"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || { echo "no project version in $build/CMakeCache.txt"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# From source into a prefix.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
program="$work/prefix/bin/fontsheet"
manual="$work/prefix/share/man/man1/fontsheet.1.gz"
[[ -x "$program" ]] || { echo "cmake --install wrote no executable bin/fontsheet"; exit 1; }
[[ -f "$manual" ]] || { echo "cmake --install wrote no share/man/man1/fontsheet.1.gz"; exit 1; }
[[ "$("$program" --version)" == "fontsheet $version" ]] || { echo "the installed program is not version $version"; exit 1; }
echo "cmake --install: bin/fontsheet $version and share/man/man1/fontsheet.1.gz"

# The installed documents' links (not web addresses or anchors of the same
# page) lead to installed files.
documents="$work/prefix/share/doc/fontsheet"
for document in "$documents/README.md" "$documents/samples/README.md" "$documents"/docs/*.md; do
  [[ -f "$document" ]] || { echo "cmake --install wrote no ${document#"$work/prefix/"}"; exit 1; }
  for target in $(grep -o -E '\]\([^)#]+(#[^)]*)?\)' "$document" | sed -E 's/^\]\(//; s/[#)].*$//' | sort -u); do
    [[ "$target" == *://* ]] && continue
    [[ -e "$(dirname "$document")/$target" ]] ||
      { echo "${document#"$documents/"} links to $target, which is not installed"; exit 1; }
  done
done
echo "installed documents: every link leads to an installed file"

# The manual page: groff and man must render it without a single warning.
zcat "$manual" | groff -man -ww -z 2>"$work/groff.log"
LC_ALL=C MANWIDTH=200 man --warnings -l "$manual" >"$work/manual.txt" 2>"$work/man.log"
if [[ -s "$work/groff.log" || -s "$work/man.log" ]]; then
  echo "the manual page renders with warnings:"
  cat "$work/groff.log" "$work/man.log"
  exit 1
fi
# Every option --help lists is in the manual page too.
for option in $("$program" --help | grep -o -E '(^|[ ,])--?[A-Za-z][-A-Za-z]*' | tr -d ' ,' | sort -u); do
  grep -q -F -e "$option" "$work/manual.txt" || { echo "the manual page does not describe $option"; exit 1; }
done
echo "manual page: renders without warnings and describes every option of --help"

# The Debian package.
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$build/fontsheet_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "cpack made no $deb"; cat "$work/cpack.log"; exit 1; }
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for path in ./usr/bin/fontsheet ./usr/share/man/man1/fontsheet.1.gz ./usr/share/doc/fontsheet/README.md \
  ./usr/share/doc/fontsheet/copyright ./usr/share/doc/fontsheet/changelog.gz; do
  grep -q -x -F -e "$path" "$work/contents" || { echo "the package lacks $path"; cat "$work/contents"; exit 1; }
done
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == fontsheet && "$(field Version)" == "$version" ]] || { echo "the package is not fontsheet $version"; exit 1; }
[[ -n "$(field Maintainer)" && -n "$(field Description)" && -n "$(field Section)" ]] || { echo "the package lacks a maintainer, description or section"; exit 1; }
depends=$(field Depends)
for library in libc6 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || { echo "the package does not depend on $library: Depends: $depends"; exit 1; }
done
echo "package: ${deb##*/}, Depends: $depends"
# Depends names the package of every shared library the packaged program
# links: its NEEDED entries, found where the loader finds them, mapped to
# their packages by dpkg.
dpkg-deb -x "$deb" "$work/deb"
packaged="$work/deb/usr/bin/fontsheet"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sort -u)
mapfile -t needed < <(readelf -d "$packaged" | sed -n -E 's/.*\(NEEDED\).*\[(.*)\]$/\1/p')
((${#needed[@]} > 0)) || { echo "readelf finds no shared library that the packaged program links"; exit 1; }
ldd "$packaged" >"$work/ldd"
linked=()
for soname in "${needed[@]}"; do
  path=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' "$work/ldd")
  [[ "$path" == /* ]] || { echo "the loader does not find $soname, which the program links"; cat "$work/ldd"; exit 1; }
  # The file list of a merged /usr may name the library under /lib or /usr/lib.
  package=
  for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
    package=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p') && [[ -n "$package" ]] && break
  done
  [[ -n "$package" ]] || { echo "no Debian package holds $path ($soname), so the package cannot depend on it"; exit 1; }
  grep -q -x -F -e "$package" <<<"$depends_names" ||
    { echo "the program links $soname from $package, which Depends does not name: $depends"; exit 1; }
  linked+=("$soname ($package)")
done
echo "package: Depends names the package of every library the program links: ${linked[*]}"
# Without dpkg-shlibdeps the package step stops instead of making a package
# without those dependencies; checked where a private mount can hide the tool.
if ((EUID == 0)) && unshare --mount true 2>/dev/null; then
  status=0
  unshare --mount sh -c 'mount --bind /dev/null "$1" && cd "$2" && cpack -G DEB -B "$3"' sh \
    "$(command -v dpkg-shlibdeps)" "$build" "$work/without-shlibdeps" >"$work/cpack-without.log" 2>&1 || status=$?
  if ((status == 0)) || compgen -G "$work/without-shlibdeps/*.deb" >/dev/null ||
    ! grep -q 'dpkg-shlibdeps is needed' "$work/cpack-without.log"; then
    echo "without dpkg-shlibdeps, cpack -G DEB did not stop with the reason (status $status):"
    cat "$work/cpack-without.log"
    exit 1
  fi
  echo "package step: stops without dpkg-shlibdeps"
else
  echo "package step without dpkg-shlibdeps: not checked (needs root and a private mount)"
fi

# Debian's own checks: no error and no warning. Two informational tags stay,
# on purpose: binary-has-unneeded-section (.comment, which CPack's strip
# leaves; a few bytes) and extra-license-file (the sample fonts' licence
# beside them, where the samples' README links to it).
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  { echo "lintian finds fault with the package:"; cat "$work/lintian.log"; exit 1; }
grep -v -e '^running with root privileges' "$work/lintian.log" || true
echo "lintian: no error or warning"

if ((EUID != 0)); then
  [[ -z "${CI:-}" ]] || { echo "installing the package needs root"; exit 1; }
  echo "package not installed: not root"
  exit 0
fi
if dpkg-query -W -f='${Status}' fontsheet 2>/dev/null | grep -q "install ok installed"; then
  echo "a fontsheet package is installed already; it is left alone and this one not installed"
  [[ -z "${CI:-}" ]] || exit 1
  exit 0
fi
trap 'dpkg -r fontsheet >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
[[ "$(/usr/bin/fontsheet --version)" == "fontsheet $version" ]] || { echo "the installed package's program is not version $version"; exit 1; }
status=0
(cd "$work" && /usr/bin/fontsheet </dev/null >/dev/null 2>&1) || status=$?
((status == 1)) || { echo "the installed program exits $status without a path, not 1"; exit 1; }
if [[ ! -f /usr/share/man/man1/fontsheet.1.gz ]]; then
  # Minimal container images tell dpkg to leave manual pages out.
  grep -q -r -s 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d || { echo "dpkg -i installed no manual page"; exit 1; }
  echo "dpkg is told to leave manual pages out here"
fi
dpkg -r fontsheet >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
[[ ! -e /usr/bin/fontsheet ]] || { echo "dpkg -r left /usr/bin/fontsheet behind"; exit 1; }
echo "package: installed, ran fontsheet --version, removed"
