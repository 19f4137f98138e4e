#!/usr/bin/env bash
# Each manual page names the same commands and options as its program's --help, so that neither
# changes without the other.
#   ManCheck.sh DORYOU-CLI DORYOU MANDIR
set -euo pipefail
cli=$1 gui=$2 mandir=$3

if ! command -v groff >/dev/null; then
  echo "ManCheck: skipped, groff is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

# The page as plain text on one long line a paragraph, without hyphenation.
render() { groff -k -man -Tutf8 -rLL=400n -rHY=0 -P-cbou "$1" 2>/dev/null; }
# Options: a dash or two after a blank, a bracket, a bar or a comma.
options() { grep -oE '(^|[][ ,|(])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ ,|(]//' | sort -u; }
# The SYNOPSIS section of a rendered page: a line a call, blanks squeezed.
synopsis() { sed -n '/^SYNOPSIS/,/^[A-Z]/{/^[A-Z]/d;p}' | tr -s ' ' | sed -E 's/^ //; /^$/d'; }
# The calls in --help: a line that starts with the program's name (after "使い方:" or blanks),
# with the lines of ten blanks right below it that carry on its options; blanks squeezed.
help_synopsis() {
  awk -v prog="$1" '
    index($0, prog " ") && $0 ~ ("^(使い方: |       )" prog " ") {
      if (call != "") print call
      call = substr($0, index($0, prog " ")); going = 1; next
    }
    going && /^          [^ ]/ { call = call " " $0; next }
    { going = 0 }
    END { if (call != "") print call }' | tr -s ' '
}

status=0
compare() { # WHAT PROGRAM-LIST PAGE-LIST
  if [ "$2" != "$3" ]; then
    echo "ManCheck: $1 differ"
    diff <(echo "$2") <(echo "$3") | sed 's/^</  --help:/; s/^>/  page:/' | grep -E 'help:|page:' || true
    status=1
  fi
}

help=$("$cli" --help)
page=$(render "$mandir/doryou-cli.1")
compare "doryou-cli's options" "$(options <<<"$help")" "$(options <<<"$page")"
# The synopsis in --help comes from the program's table of commands: the page shows the same.
compare "doryou-cli's synopses" "$(help_synopsis doryou-cli <<<"$help")" "$(synopsis <<<"$page")"

help=$("$gui" --help)
page=$(render "$mandir/doryou.1")
compare "doryou's options" "$(options <<<"$help")" "$(options <<<"$page")"

[ $status -eq 0 ] && echo "ManCheck: the manual pages match the programs' --help"
exit $status
