#!/usr/bin/env bash
# The Debian package as a user installs it: built from this build folder into a temporary
# folder, checked by lintian (no errors, no warnings), and holding what the program needs.
#   test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$tmp"/invoice_*.deb)
[ -s "$deb" ] || fail "no package made"

# What the package says of itself.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = invoice ] || fail "package name"
case "$(field Maintainer)" in *@localhost*|"") fail "maintainer: $(field Maintainer)" ;; esac
for dep in firebird3.0-server-core libqt6sql6-ibase qt6-qpa-plugins adwaita-icon-theme fonts-wqy-microhei tzdata; do
  field Depends | tr ',' '\n' | grep -qE "^ *$dep( |$)" || fail "does not depend on $dep: $(field Depends)"
done

# What it holds.
dpkg-deb -c "$deb" >"$tmp/contents"
for f in ./usr/bin/invoice ./usr/bin/invoice-cli ./usr/share/invoice/main.fdb ./usr/share/doc/invoice/copyright \
         ./usr/share/doc/invoice/changelog.Debian.gz ./usr/share/man/man1/invoice.1.gz \
         ./usr/share/man/man1/invoice-cli.1.gz ./usr/share/applications/invoice.desktop; do
  grep -qE " $f\$" "$tmp/contents" || fail "$f not in the package"
done

# lintian as a Debian maintainer runs it; any error or warning fails.
lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 || {
  cat "$tmp/lintian.log" >&2
  fail "lintian"
}
cat "$tmp/lintian.log"
echo "package test passed"
