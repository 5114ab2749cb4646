#!/usr/bin/env bash
# An installed program on a user's first and second start: installs the build into a temporary
# prefix, points HOME and the XDG folders at a temporary home, and runs invoice-cli from there.
#   test_install.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME"
cli=$tmp/usr/bin/invoice-cli
data=$XDG_DATA_HOME/Invoice config=$XDG_CONFIG_HOME/Invoice

# What the prefix holds.
for f in bin/invoice bin/invoice-cli share/invoice/main.fdb share/invoice/patch.fdb share/invoice/OM.txt \
         share/invoice/images/invoice_standard.svg share/applications/invoice.desktop \
         share/icons/hicolor/scalable/apps/invoice.svg share/icons/hicolor/48x48/apps/invoice.png \
         share/icons/hicolor/256x256/apps/invoice.png share/man/man1/invoice-cli.1.gz share/man/man1/invoice.1.gz \
         share/doc/invoice/copyright share/doc/invoice/changelog.Debian.gz; do
  [ -s "$tmp/usr/$f" ] || fail "$f not installed"
done
[ -e "$tmp/usr/bin/OM.txt" ] && fail "OM.txt beside the installed program"
file "$tmp/usr/share/icons/hicolor/48x48/apps/invoice.png" | grep -q "PNG image data, 48 x 48" || fail "48x48 icon"
desktop-file-validate "$tmp/usr/share/applications/invoice.desktop" || fail "desktop entry"
man=$(zcat "$tmp/usr/share/man/man1/invoice-cli.1.gz")
grep -q '^\.TH INVOICE-CLI 1' <<<"$man" || fail "man page header"
# Every command of --help is in the man page.
for c in check recompute demo-data print report patch set-password grant "mail fetch" "mail send" "mail assistant"; do
  grep -qF ".B ${c//-/\\-}" <<<"$man" || fail "man page lacks $c"
done

# First start: the user's folders made from the pristine copies.
out=$("$cli" check) || fail "first check: $out"
echo "$out" | grep -qF "$data/main.fdb" || fail "first check used another database: $out"
for f in "$config/OM.txt" "$data/main.fdb" "$data/patch.fdb" "$data/UserData/Images/InvoiceTemplates/invoice_standard.svg"; do
  [ -s "$f" ] || fail "$f not made on the first start"
done
[ "$(stat -c %a "$data/main.fdb")" = 600 ] || fail "main.fdb readable by others"

# Changes made in between survive the second start: the books and the user's own OM.txt.
"$cli" demo-data --customers 2 --products 2 --invoices 3 --lines 1 --receipts 0 >/dev/null || fail "demo-data"
echo "; kept" >> "$config/OM.txt"
out=$("$cli" check) || fail "second check: $out"
echo "$out" | grep -qF "$data/main.fdb" || fail "second check: $out"
grep -q "^; kept" "$config/OM.txt" || fail "OM.txt overwritten"
rows=$("$cli" report ranking --from 2000-01-01 --to 2100-12-31 | wc -l)
[ "$rows" -ge 2 ] || fail "the demo invoices are gone after the second start"

# --dir still wins, and a folder with OM.txt beside the program is used as it is.
mkdir -p "$tmp/copy" "$tmp/port"
cp "$tmp/usr/share/invoice/"{main.fdb,patch.fdb,OM.txt} "$tmp/copy/"
out=$("$cli" check --dir "$tmp/copy") || fail "check --dir: $out"
echo "$out" | grep -qF "$tmp/copy/main.fdb" || fail "--dir ignored: $out"
cp "$cli" "$tmp/usr/share/invoice/"{main.fdb,patch.fdb,OM.txt} "$tmp/port/"
out=$("$tmp/port/invoice-cli" check) || fail "portable check: $out"
echo "$out" | grep -qF "$tmp/port/main.fdb" || fail "OM.txt beside the program ignored: $out"

# An installed program whose pristine copies lost a file: that file is named, nothing half made.
rm -rf "$data" "$config"
mv "$tmp/usr/share/invoice/main.fdb" "$tmp/main.fdb.away"
if err=$("$cli" check 2>&1); then fail "check without the installed database succeeded"; fi
[ "$err" = "The installed file $tmp/usr/share/invoice/main.fdb is missing." ] || fail "unclear failure: $err"
[ -e "$data/main.fdb" ] && fail "a database made from nothing"
# No pristine copies at all: not an installed program, but a program folder without its OM.txt.
rm -rf "$data" "$config"
mv "$tmp/usr/share/invoice" "$tmp/usr/share/invoice.away"
if err=$("$cli" check 2>&1); then fail "check without OM.txt succeeded"; fi
[ "$err" = "$(printf 'Cannot find system configuration(ini) file:\n\n%s\n' "$tmp/usr/bin/OM.txt")" ] || fail "not the start-up text: $err"
[ -e "$config/OM.txt" ] && fail "the user's OM.txt made without pristine copies"
echo "install test passed"
