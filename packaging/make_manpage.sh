#!/usr/bin/env bash
# The man page of invoice-cli, made from its own --help text so the two never disagree.
#   make_manpage.sh INVOICE_CLI VERSION OUT
set -euo pipefail
cli=$1 version=$2 out=$3
help=$(QT_QPA_PLATFORM=offscreen "$cli" --help)
esc() { sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\\&'/" -e 's/-/\\-/g'; }
{
  echo ".TH INVOICE-CLI 1 \"\" \"Invoice $version\" \"User Commands\""
  echo ".SH NAME"
  echo "invoice-cli \\- the Invoice books from the command line"
  echo ".SH SYNOPSIS"
  echo ".B invoice-cli"
  echo ".I COMMAND"
  echo "[options]"
  echo ".SH COMMANDS"
  # Each "  name ...   text" line: the command with its options as the tag, the rest below it.
  printf '%s\n' "$help" | sed -n '2,$p' | grep '^  ' | while IFS= read -r line; do
    line=${line#  }
    syn=$(printf '%s' "$line" | sed -E 's/ {3,}.*$//')
    text=$(printf '%s' "$line" | sed -E 's/^.*[^ ] {3,}//')
    [ "$syn" = "$line" ] && text=""
    echo ".TP"
    printf '.B %s\n' "$(printf '%s' "$syn" | esc)"
    [ -n "$text" ] && printf '%s\n' "$(printf '%s' "$text" | esc)"
  done
  echo ".SH FILES"
  printf '%s\n' "$help" | grep -v '^  ' | sed -n '2,$p' | esc
  echo ".SH EXIT STATUS"
  echo "0 on success, 1 when the command failed (the reason on standard error), 2 for wrong usage."
} > "$out"
