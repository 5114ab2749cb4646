#!/usr/bin/env bash
# Copies the shipped databases beside the program, only where no copy exists yet:
# the copy beside the program holds the user's data and is never overwritten.
set -euo pipefail
src=$1 dst=$2
mkdir -p "$dst"
for f in main.fdb patch.fdb OM.txt; do
  [ -e "$dst/$f" ] || cp "$src/$f" "$dst/$f"
done
mkdir -p "$dst/UserData/DbGrids" "$dst/UserData/Images/InvoiceTemplates" "$dst/UserData/EmailAttach"
