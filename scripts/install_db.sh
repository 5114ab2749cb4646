#!/usr/bin/env bash
# Copies the shipped databases beside the program, and the templates' background pictures
# into UserData/Images/InvoiceTemplates, only where no copy exists yet: what is beside the
# program holds the user's data and is never overwritten.
set -euo pipefail
src=$1 dst=$2 images=${3:-}
mkdir -p "$dst"
for f in main.fdb patch.fdb OM.txt; do
  [ -e "$dst/$f" ] || cp "$src/$f" "$dst/$f"
done
mkdir -p "$dst/UserData/DbGrids" "$dst/UserData/Images/InvoiceTemplates" "$dst/UserData/EmailAttach"
if [ -n "$images" ]; then
  for f in "$images"/*; do
    [ -e "$f" ] || continue
    t="$dst/UserData/Images/InvoiceTemplates/$(basename "$f")"
    [ -e "$t" ] || cp "$f" "$t"
  done
fi
