#!/usr/bin/env bash
# Checks the shipped databases: runs check/main_checks.sql and
# check/patch_checks.sql against COPIES of main.fdb and patch.fdb (the checks
# write test rows and DDL). Exits non-zero and prints the failed checks when
# any assertion does not hold.
#   check_db.sh          build into a temporary folder, then check
#   check_db.sh DIR      check DIR/main.fdb and DIR/patch.fdb
set -euo pipefail

ISQL=${ISQL:-isql-fb}
SRC_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/invoice-dbcheck.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [[ $# -ge 1 ]]; then
    DB_DIR=$(cd "$1" && pwd)
else
    bash "$SRC_DIR/build_db.sh" "$WORK/built" >/dev/null
    DB_DIR="$WORK/built"
fi

failed=0
# check NAME: copies NAME.fdb, adds the exception the checks raise, runs them.
check() {
    local name=$1 db="$WORK/$1.fdb" driver="$WORK/$1.sql" log
    cp "$DB_DIR/$name.fdb" "$db"
    {
        echo "SET NAMES UTF8;"
        echo "CONNECT '$db' USER 'SYSDBA';"
        echo "CREATE EXCEPTION CHECK_FAILED 'check failed';"
        echo "COMMIT;"
        echo "INPUT '$SRC_DIR/check/${name}_checks.sql';"
        echo "COMMIT;"
    } >"$driver"
    # No bail-out: every check runs and reports.
    log=$("$ISQL" -q -ch UTF8 -i "$driver" </dev/null 2>&1) || true
    if grep -q -E 'Statement failed|SQLSTATE|^Use CONNECT' <<<"$log"; then
        echo "$name.fdb: FAILED" >&2
        echo "$log" >&2
        failed=1
    else
        echo "$name.fdb: all checks passed"
    fi
}

check main
check patch
exit $failed
