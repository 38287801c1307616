#!/usr/bin/env bash
# The Windows build: cross-compiles a static fontsheet.exe with MinGW-w64 and
# runs the test suite's end-to-end cases against it under Wine, with the same
# expected bytes as the Linux build. Needs the release build of step 10.
set -euo pipefail
root="$PWD"
tests="$root/build/release/tests/fontsheet_tests"
exe="$root/build/windows/fontsheet.exe"

cmake --workflow --preset windows >"$root/build/windows-build.log" 2>&1 || { cat "$root/build/windows-build.log"; exit 1; }

# Nothing but the system's own DLLs: no MinGW runtime beside the .exe.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
echo "fontsheet.exe imports: $(echo $imports)"
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll | shell32.dll) ;;
    *) echo "fontsheet.exe needs a DLL that Windows does not ship: $dll"; exit 1 ;;
  esac
done

# The zip for Windows users: fontsheet.exe, the README and what it links to,
# the licence and the manual as text, in one folder.
(cd "$root/build/windows" && cpack -G ZIP) >"$root/build/windows-cpack.log" 2>&1 || { cat "$root/build/windows-cpack.log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/windows/CMakeCache.txt")
zip="$root/build/windows/fontsheet-$version-win64.zip"
echo "${zip##*/}:"
(cd "$root/build/windows" && cmake -E tar tvf "$zip") | tee "$root/build/windows-zip.list"
for name in fontsheet.exe README.md LICENSE LICENSE-libsquish.txt LICENSE-libspng.txt LICENSE-FreeType.txt fontsheet.txt docs/sample-sheets.png samples/README.md samples/rgb565.fsh; do
  grep -q "/$name\$" "$root/build/windows-zip.list" || { echo "the zip lacks $name"; exit 1; }
done
# The manual as plain text: no backspace of overstruck bold or underlining.
if grep -q -P '\x08' "$root/build/windows/fontsheet.txt"; then
  echo "fontsheet.txt holds overstruck characters"
  exit 1
fi

# One fresh Wine prefix for this run, without desktop integration (no menu
# entries or file associations written to the host) and without a display.
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all,err+all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# Wine reads the arguments and file names in the locale's encoding: UTF-8,
# the text the program takes them as (a bare CI machine has no locale set).
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# FONTSHEET_KEEP_WINE_LOGS=DIR keeps the per-test logs for a look afterwards.
stop_wine() {
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  if [[ -n "${FONTSHEET_KEEP_WINE_LOGS:-}" ]]; then cp -r "$work/logs" "$FONTSHEET_KEEP_WINE_LOGS"; fi
  rm -rf "$work"
}
trap stop_wine EXIT
mkdir "$WINEPREFIX"
wineserver -p # one server for the whole run; it daemonizes
timeout 180 wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
# A crash ends the program at once with a non-zero status: no debugger runs.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
wine reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f </dev/null >/dev/null
wine reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f </dev/null >/dev/null
x86_64-w64-mingw32-gcc-posix -o "$work/crash.exe" "$root/.ci/support/crash.c"
status=0
timeout 30 wine "$work/crash.exe" </dev/null >/dev/null 2>&1 || status=$?
if ((status == 0 || status == 124)); then
  echo "a crashing program under Wine did not fail at once (status $status)"
  exit 1
fi

# The sample fonts through both builds: the Windows report must be the Linux
# report byte for byte, followed by the interpreter's own lines (its "pause"
# prompt among them), and both must write the same out.dds.
linux="$root/build/release/fontsheet"
for font in "$root"/samples/*.fsh; do
  name=$(basename "$font")
  mkdir "$work/linux-$name" "$work/windows-$name"
  cp "$font" "$work/linux-$name/$name"
  cp "$font" "$work/windows-$name/$name"
  (cd "$work/linux-$name" && "$linux" "$name" </dev/null >report 2>diagnostics)
  (cd "$work/windows-$name" && timeout 60 wine "$exe" "$name" </dev/null >report 2>diagnostics)
  size=$(stat -c %s "$work/linux-$name/report")
  if ! cmp -s "$work/linux-$name/report" <(head -c "$size" "$work/windows-$name/report") ||
    ! tail -c +$((size + 1)) "$work/windows-$name/report" | grep -q 'Press any key' ||
    ! cmp -s "$work/linux-$name/out.dds" "$work/windows-$name/out.dds"; then
    echo "the Windows build differs from the Linux build on $name"
    diff <(od -c "$work/linux-$name/report") <(od -c "$work/windows-$name/report") | head -40 || true
    cmp "$work/linux-$name/out.dds" "$work/windows-$name/out.dds" || true
    exit 1
  fi
done
echo "samples: the Windows build prints the same reports and writes the same out.dds as the Linux build"

# New fonts written by both builds from the same font.fsh and inputs in DIR:
# the Linux build's linux.fsh must differ from font.fsh, and the Windows
# build's windows.fsh must be it byte for byte.
#   same_new_font DIR WHAT OPTION...   (the options before --write)
same_new_font() {
  local dir=$1 what=$2 status=0
  shift 2
  (cd "$dir" && "$linux" "$@" --write linux.fsh font.fsh >/dev/null 2>linux-diagnostics) ||
    { cat "$dir/linux-diagnostics"; exit 1; }
  (cd "$dir" && timeout 60 wine "$exe" "$@" --write windows.fsh font.fsh </dev/null >report 2>diagnostics) || status=$?
  if ((status != 0)) || cmp -s "$dir/font.fsh" "$dir/linux.fsh" || ! cmp "$dir/linux.fsh" "$dir/windows.fsh"; then
    echo "$what: the Windows build (status $status) does not write the Linux build's font, or the font is unchanged"
    cat "$dir/linux-diagnostics" "$dir/diagnostics"
    exit 1
  fi
  echo "windows: $what gives the same font bytes as with the Linux build"
}
# A page the Linux build exported, painted on, and imported (the PNG reader,
# and the CMPR encoder for the edited blocks).
mkdir "$work/edit"
cp "$root/samples/cmpr.fsh" "$work/edit/font.fsh"
(cd "$work/edit" && "$linux" --bmfont font.fnt font.fsh >/dev/null)
convert "$work/edit/font_0.png" -fill '#e04020' -draw 'rectangle 2,3 12,15' "$work/edit/font_0.png"
same_new_font "$work/edit" "an edited page imported" --import font.fnt
# Letters added from a TrueType font (FreeType's rendering, placed on the
# font's baseline); the letters come from a file, not the command line, whose
# non-ASCII text Wine passes on in the locale's encoding.
mkdir "$work/add"
cp "$root/samples/ia4.fsh" "$work/add/font.fsh"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/add/"
printf '%s' 'ĄĆĘŁŃÓŚŹŻąćęłńóśźż' >"$work/add/letters.txt"
same_new_font "$work/add" "letters added from DejaVuSans.ttf" --add DejaVuSans.ttf --chars @letters.txt

# CMPR blocks that no exact palette fits go to libsquish, which the Windows
# build compiles from Debian's source: both builds must encode rendered glyph
# sheets to the same bytes, at the same quality.
cmake --build "$root/build/windows" --target fontsheet_cmpr_quality >>"$root/build/windows-build.log" 2>&1 ||
  { cat "$root/build/windows-build.log"; exit 1; }
cmake --build "$root/build/release" --target fontsheet_cmpr_quality fontsheet_make_quality_sheets >/dev/null
"$root/build/release/tools/fontsheet_make_quality_sheets" "$work/quality"
(cd "$work/quality" && "$root/build/release/bench/fontsheet_cmpr_quality" *.png) >"$work/quality-linux.txt"
(cd "$work/quality" && timeout 120 wine "$root/build/windows/bench/fontsheet_cmpr_quality.exe" *.png </dev/null) |
  tr -d '\r' >"$work/quality-windows.txt"
cat "$work/quality-linux.txt"
if ! cmp -s "$work/quality-linux.txt" "$work/quality-windows.txt"; then
  echo "the Windows build encodes CMPR blocks otherwise than the Linux build:"
  diff "$work/quality-linux.txt" "$work/quality-windows.txt" || true
  exit 1
fi
echo "windows: CMPR blocks encoded to the same bytes and quality as the Linux build"

# A name the user gives goes to the system's open operation, never to the
# command interpreter: "&", "^", "%" and quotes neither split it nor run
# anything (cmd.exe would make a directory "pwned" of this name).
mkdir "$work/named"
cp "$root/samples/rgb565.fsh" "$work/named/font.fsh"
(cd "$work/named" && "$linux" -n font.fsh >/dev/null && mv out.dds linux.dds && "$linux" -n -o linux.png font.fsh >/dev/null)
for extension in dds png; do
  name="x&mkdir pwned&y ^z %CD% 'q'.$extension"
  status=0
  (cd "$work/named" && timeout 60 wine "$exe" -o "$name" font.fsh </dev/null >report 2>diagnostics) || status=$?
  if ((status != 0)) || [[ -e "$work/named/pwned" ]] || ! cmp -s "$work/named/$name" "$work/named/linux.$extension"; then
    echo "fontsheet.exe -o '$name': status $status, or a command was run, or the image differs from the Linux build's"
    ls -la "$work/named"
    cat "$work/named/diagnostics"
    exit 1
  fi
done
echo "windows: -o with a name holding & ^ % and quotes writes that file and runs nothing"

# Every end-to-end test case in its own process, several at once: under Wine
# each run of the program costs three Windows processes (the program and the
# interpreter for "start" and for "pause").
mapfile -t cases < <("$tests" --gtest_filter='*EndToEnd*' --gtest_list_tests |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
((${#cases[@]} > 0)) || { echo "no end-to-end tests found"; exit 1; }
jobs=$(nproc)
((jobs > 8)) && jobs=8
echo "running ${#cases[@]} end-to-end test cases against fontsheet.exe under Wine, $jobs at a time"
mkdir "$work/logs" "$work/run"
cd "$work/run"
export FONTSHEET_UNDER_TEST="wine $exe" tests work
# Parameterised cases have a "/" in their names; their logs take "_" instead.
printf '%s\n' "${cases[@]}" | timeout 1200 xargs -P "$jobs" -I '{}' \
  sh -c 'log="$work/logs/$(printf %s "$1" | tr / _)"; "$tests" --gtest_filter="$1" </dev/null >"$log.log" 2>&1 || touch "$log.failed"' sh '{}' ||
  { echo "the end-to-end tests under Wine did not finish in time"; exit 1; }
failed=0
for name in "${cases[@]}"; do
  log="$work/logs/${name//\//_}"
  if [[ -e "$log.failed" ]]; then
    failed=$((failed + 1))
    echo "== FAILED under Wine: $name"
    cat "$log.log"
  fi
done
# The test runner repeats a run that the emulator lost (see program_runner.cpp).
if grep -q '^emulator: ' "$work"/logs/*.log; then
  echo "== runs repeated after the emulator lost them:"
  grep -h -A6 '^emulator: ' "$work"/logs/*.log
fi
echo "windows: $((${#cases[@]} - failed)) passed, $failed failed"
((failed == 0))
