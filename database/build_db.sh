#!/usr/bin/env bash
# Builds the shipped databases from the scripts beside this file:
#   OUTDIR/main.fdb   main database  (database/main/*.sql, in file-name order)
#   OUTDIR/patch.fdb  patch database (database/patch/*.sql, in file-name order)
#   OUTDIR/OM.txt     configuration naming both files
# Each database is built into a temporary file in OUTDIR and moved into place
# only when every script ran cleanly, so a failed build never leaves half a
# database behind. Uses the embedded engine of isql-fb: no server needed.
set -euo pipefail

if [[ $# -ne 1 || -z "$1" ]]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi

ISQL=${ISQL:-isql-fb}
GFIX=${GFIX:-gfix}
PAGE_SIZE=16384
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in "$ISQL" "$GFIX"; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "$0: $tool not found (install firebird3.0-utils)" >&2
        exit 1
    }
done

mkdir -p "$1"
OUT_DIR=$(cd "$1" && pwd)

TMP_FILES=()
cleanup() {
    local f
    for f in "${TMP_FILES[@]}"; do
        rm -f "$f"
    done
}
trap cleanup EXIT

# run_isql NAME DRIVER: runs one isql driver script; fails on any error.
run_isql() {
    local name=$1 driver=$2 log
    if ! log=$("$ISQL" -b -q -ch UTF8 -i "$driver" </dev/null 2>&1); then
        echo "$0: building $name.fdb failed:" >&2
        echo "$log" >&2
        return 1
    fi
    # isql reports some failures without a non-zero status; never ship those.
    if grep -q -E 'Statement failed|SQLSTATE|^Use CONNECT or CREATE DATABASE' <<<"$log"; then
        echo "$0: building $name.fdb failed:" >&2
        echo "$log" >&2
        return 1
    fi
}

# build_db NAME SCRIPT_DIR: runs every script of SCRIPT_DIR against a new
# database and moves it to OUT_DIR/NAME.fdb.
build_db() {
    local name=$1 script_dir=$2
    local tmp_db="$OUT_DIR/.$name.$$.fdb.tmp"
    local driver="$OUT_DIR/.$name.$$.sql.tmp"
    TMP_FILES+=("$tmp_db" "$driver")
    rm -f "$tmp_db"

    local scripts=()
    local f
    while IFS= read -r f; do
        scripts+=("$f")
    done < <(find "$script_dir" -maxdepth 1 -type f -name '*.sql' | LC_ALL=C sort)
    if [[ ${#scripts[@]} -eq 0 ]]; then
        echo "$0: no scripts in $script_dir" >&2
        return 1
    fi

    # 1. Create the empty database.
    {
        echo "SET BAIL ON;"
        echo "SET NAMES UTF8;"
        echo "SET SQL DIALECT 3;"
        echo "CREATE DATABASE '${tmp_db//\'/\'\'}' USER 'SYSDBA'"
        echo "  PAGE_SIZE $PAGE_SIZE DEFAULT CHARACTER SET UTF8;"
    } >"$driver"
    run_isql "$name" "$driver" || return 1

    # 2. Every DDL statement commits, and with forced writes each commit is a
    #    disk sync: build without them, switch them back on before shipping.
    "$GFIX" -user SYSDBA -write async "$tmp_db"

    # 3. Run the scripts in file-name order.
    {
        echo "SET BAIL ON;"
        echo "SET NAMES UTF8;"
        echo "SET SQL DIALECT 3;"
        echo "CONNECT '${tmp_db//\'/\'\'}' USER 'SYSDBA';"
        for f in "${scripts[@]}"; do
            echo "INPUT '${f//\'/\'\'}';"
        done
        echo "COMMIT;"
    } >"$driver"
    run_isql "$name" "$driver" || return 1

    "$GFIX" -user SYSDBA -write sync "$tmp_db"
    mv -f "$tmp_db" "$OUT_DIR/$name.fdb"
}

build_db main "$SRC_DIR/main"
build_db patch "$SRC_DIR/patch"

TMP_FILES+=("$OUT_DIR/.OM.txt.$$")
printf '%s\n' '[DB]' 'Main=.\main.fdb' 'Patch=.\patch.fdb' '[Pinyin]' 'Pinyin=0' \
    >"$OUT_DIR/.OM.txt.$$"
mv -f "$OUT_DIR/.OM.txt.$$" "$OUT_DIR/OM.txt"

echo "built $OUT_DIR/main.fdb, $OUT_DIR/patch.fdb, $OUT_DIR/OM.txt"
