#!/usr/bin/env bash
# Set-up for Invoice on Debian 12.
#   scripts/setup.sh run  [program args]  install what is missing, build, start the program
#   scripts/setup.sh test [ctest args]    the same plus the test packages, then run every test,
#                                         then again in a sanitizer build (INVOICE_SANITIZE=0: not)
#   scripts/setup.sh package              build the Debian package (build/invoice_*.deb)
# Both are idempotent: a second run installs nothing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}
shift || true
case "$mode" in
  run|test|package) ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

RUN_PKGS=(cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libqt6sql6-ibase qt6-charts-dev qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  firebird3.0-server-core firebird3.0-utils libfbclient2
  libcurl4-openssl-dev libgmime-3.0-dev libxlsxwriter-dev libsodium-dev libqpdf-dev
  fonts-wqy-microhei fonts-liberation2 fonts-dejavu-core adwaita-icon-theme tzdata)
TEST_PKGS=(googletest libgtest-dev libgmock-dev libbenchmark-dev poppler-utils unzip xvfb openbox xdotool imagemagick
  dovecot-pop3d python3 python3-aiosmtpd openssl firebird3.0-server desktop-file-utils file dpkg-dev lintian
  libxml2-utils libsaxonhe-java default-jre-headless
  optipng)  # scripts/help-pictures.sh makes the guide's pictures smaller with it
# dpkg-shlibdeps reads the package's dependencies off its shared libraries.
PKG_PKGS=(dpkg-dev file)

pkgs=("${RUN_PKGS[@]}")
[ "$mode" = test ] && pkgs+=("${TEST_PKGS[@]}")
[ "$mode" = package ] && pkgs+=("${PKG_PKGS[@]}")

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD=${INVOICE_BUILD_DIR:-build}
# One build folder for every mode. The tests need googletest, which only the test mode installs:
# run and package configure without them unless googletest is already there, and the test mode
# switches them on in the same folder, so nothing is built twice.
have_gtest() { dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; }
tests=OFF
if [ "$mode" = test ] || have_gtest; then tests=ON; fi
cached=
[ -f "$BUILD/CMakeCache.txt" ] && cached=$(sed -n 's/^INVOICE_TESTS:BOOL=//p' "$BUILD/CMakeCache.txt")
# INVOICE_WERROR=1 (CI sets it) makes every compiler warning an error.
werror=()
[ "${INVOICE_WERROR:-0}" = 1 ] && werror=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if [ ! -f "$BUILD/build.ninja" ] || { [ "$tests" = ON ] && [ "$cached" != ON ]; } || [ ${#werror[@]} -gt 0 ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICE_TESTS="$tests" "${werror[@]}"
fi
case "$mode" in
  # The program, its databases, icons and man pages; the tests only when the test mode asks.
  run|package) cmake --build "$BUILD" -j "$(nproc)" --target invoice invoice-cli shipped_db install_extras ;;
  *) cmake --build "$BUILD" -j "$(nproc)" ;;
esac

case "$mode" in
  run)
    exec "$BUILD/bin/invoice" "$@" ;;
  test)
    (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" "$@")
    # The same tests once more, built with the address and undefined-behaviour sanitizers in a
    # folder of their own: a use after free, an overflow or a bad cast fails the run.
    # INVOICE_SANITIZE=0 leaves this out of a quick local run.
    [ "${INVOICE_SANITIZE:-1}" = 0 ] && exit 0
    SAN=${INVOICE_SANITIZE_BUILD_DIR:-$BUILD-sanitize}
    cmake -S . -B "$SAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICE_TESTS=ON -DINVOICE_BENCH=OFF \
      -DINVOICE_SANITIZE=ON "${werror[@]}"
    cmake --build "$SAN" -j "$(nproc)"
    cd "$SAN"
    # Leaks of the libraries' own caches at exit are not faults of the program.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    exec ctest --output-on-failure -j "$(nproc)" "$@" ;;
  package)
    cd "$BUILD"
    exec cpack -G DEB ;;
  *)
    echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac
