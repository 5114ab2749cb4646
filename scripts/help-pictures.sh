#!/usr/bin/env bash
# Pictures of the real windows for the user guide: a scratch copy of the shipped book filled with
# demo data, the program's windows made on it by the build's help-pictures tool on a virtual
# screen, every picture optimised and written to help/pictures/.
#   scripts/help-pictures.sh [BUILDDIR] [WIDTHxHEIGHT]    (defaults: build, 1280x800)
# Needs the build (cmake --build BUILDDIR); the windows are drawn on Qt's offscreen screen;
# optipng makes the files smaller when it is installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
size=${2:-1280x800}
tool=$build/tools/help-pictures
cli=$build/bin/invoice-cli
for f in "$tool" "$cli" "$build/shipped/main.fdb"; do
  [ -e "$f" ] || { echo "help-pictures: $f is missing: build first" >&2; exit 1; }
done

# A fixed place: the welcome page and the status bar show the book's path.
work=${TMPDIR:-/tmp}/invoice-guide
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
bash "$here/scripts/install_db.sh" "$build/shipped" "$work/Invoice" "$here/database/images"
# A fixed seed: the same book every time, dated up to today so nothing looks a year overdue.
"$cli" demo-data --dir "$work/Invoice" --customers 40 --products 30 --invoices 150 --orders 20 --seed 7 >/dev/null

mkdir -p "$work/out"
export HOME=$work/home LANG=C.UTF-8 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$HOME"
"$tool" "$work/Invoice" "$work/out" "$size"

dest=$here/help/pictures
mkdir -p "$dest"
for f in "$work/out"/*.png; do
  if command -v optipng >/dev/null; then optipng -quiet -o5 -strip all "$f"; fi
  cp "$f" "$dest/"
done
ls -l "$dest"
