#!/usr/bin/env bash
# The options and exit statuses that --help lists are those the manual page
# and the README's option and status tables describe: none missing, none left
# over. Prints every difference and fails on any.
#   documents_match_help.sh PROGRAM MANUAL_PAGE README
set -euo pipefail
program=$1 manual=$2 readme=$3
help=$("$program" --help)

# --help: the option column ("  -o, --output FILE", "      --bmfont FILE") and
# the status lines after "Exit status:".
help_options=$(grep -E '^ {2,6}-' <<<"$help" | sed -E 's/^ +//; s/  .*$//' | grep -o -E '(^|, )--?[A-Za-z][-A-Za-z]*' |
  sed -E 's/^, //' | sort -u)
help_statuses=$(sed -n '/^Exit status:/,$p' <<<"$help" | grep -o -E '^  [0-9]+  ' | tr -d ' ' | sort -u)

# The manual page: the tag lines after each .TP of OPTIONS and EXIT STATUS.
section() { sed -n "/^\\.SH $1\$/,/^\\.SH /p" "$manual" | sed 's/\\-/-/g'; }
tags() { awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }'; }
manual_options=$(section OPTIONS | tags | grep -o -E '(^|[ "])--?[A-Za-z][-A-Za-z]*' | tr -d ' "' | sort -u)
manual_statuses=$(section 'EXIT STATUS' | tags | grep -o -E '^\.B [0-9]+$' | cut -d' ' -f2 | sort -u)

# README: the rows of the table of options (first cell in code spans) and of
# the table of exit statuses (first cell a number).
readme_options=$(grep -E '^\| `-' "$readme" | cut -d'|' -f2 | grep -o -E '`--?[A-Za-z][-A-Za-z]*' | tr -d '`' | sort -u)
readme_statuses=$(grep -E '^ *\| [0-9]+ \|' "$readme" | cut -d'|' -f2 | tr -d ' ' | sort -u)

failed=0
compare() {
  local what=$1 where=$2 listed=$3 described=$4
  local missing extra
  missing=$(comm -23 <(echo "$listed") <(echo "$described") | tr '\n' ' ')
  extra=$(comm -13 <(echo "$listed") <(echo "$described") | tr '\n' ' ')
  if [[ -n "${missing// /}" ]]; then echo "$where lacks the $what ${missing% } of --help"; failed=1; fi
  if [[ -n "${extra// /}" ]]; then echo "$where describes the $what ${extra% }, which --help does not list"; failed=1; fi
}
[[ -n "$help_options" && -n "$help_statuses" ]] || { echo "found no options or exit statuses in --help"; exit 1; }
compare options "the manual page" "$help_options" "$manual_options"
compare "exit statuses" "the manual page" "$help_statuses" "$manual_statuses"
compare options README.md "$help_options" "$readme_options"
compare "exit statuses" README.md "$help_statuses" "$readme_statuses"
((failed == 0)) && echo "the manual page and README.md describe the $(wc -w <<<"$help_options") options and" \
  "$(wc -w <<<"$help_statuses") exit statuses of --help"
exit "$failed"
