#!/usr/bin/env bash
# The sessions README shows are what the program prints. A session is a
# fenced block whose first line is a command, "$ ...", each command followed
# by the lines it prints (standard output and standard error as a terminal
# shows them); a block that shows no output at all is not run. The blocks
# run in README's order, one after the other, in one folder that holds a
# copy of the samples, with fontsheet on PATH, no display and no terminal.
# Prints every difference and fails on any.
#   readme_sessions.sh PROGRAM README SAMPLES
set -euo pipefail
program=$(realpath "$1") readme=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/blocks" "$work/run"
ln -s "$program" "$work/bin/fontsheet"
cp -r "$samples" "$work/run/samples"
# The TrueType font README adds characters from (fonts-dejavu-core); a
# session that needs it is passed over without it, except in the project's
# own CI (FONTSHEET_CI), which installs it.
typeface=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [[ -f "$typeface" ]]; then
  cp "$typeface" "$work/run/"
elif [[ -n "${FONTSHEET_CI:-}" ]]; then
  echo "README's sessions need $typeface (fonts-dejavu-core)"
  exit 1
fi

# One file per session block, in order.
awk -v out="$work/blocks" '
  /^ *```/ && !inside { inside = 1; first = 1; next }
  /^ *```$/ && inside { inside = 0; if (file) close(file); file = ""; next }
  inside && first { first = 0; if (substr($0, 1, 2) == "$ ") file = sprintf("%s/%03d", out, ++count) }
  inside && file { print > file }
' "$readme"

failed=0
sessions=0
for block in "$work"/blocks/*; do
  [[ -e "$block" ]] || continue
  grep -q -v '^\$ ' "$block" || continue
  if grep -q 'DejaVuSans\.ttf' "$block" && [[ ! -f "$work/run/DejaVuSans.ttf" ]]; then
    echo "passed over without $typeface: $(head -n 1 "$block")"
    continue
  fi
  sessions=$((sessions + 1))
  command="" expected=""
  run_command() {
    [[ -n "$command" ]] || return 0
    local shown
    shown=$(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" bash -c "$command" </dev/null 2>&1) || true
    if [[ "$shown" != "$expected" ]]; then
      echo "README shows for \`$command\`:"
      printf '%s\n' "$expected"
      echo "but the program prints:"
      printf '%s\n' "$shown"
      failed=1
    fi
  }
  while IFS= read -r line; do
    if [[ "$line" == '$ '* ]]; then
      run_command
      command=${line#'$ '} expected=""
    else
      expected+="${expected:+$'\n'}$line"
    fi
  done <"$block"
  run_command
done
((sessions > 0)) || { echo "found no session in $readme"; exit 1; }
((failed == 0)) && echo "the $sessions sessions README shows are what the program prints"
exit "$failed"
