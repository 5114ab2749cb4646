// grant USER: what a database server's user needs to work with the books, on both databases,
// given by the owner of the tables (SYSDBA). Run it again after an upgrade added tables.
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uServerGrant.h"
#include <cstdio>

int CmdGrant(const QStringList& args) {
    const QString user = args.value(0);
    if (!IsServerUserName(user)) {
        std::fprintf(stderr, "Not a server user name: %s (letters, digits, _ and $, starting with a letter)\n",
                     user.toLocal8Bit().constData());
        return 2;
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    try {
        const int main = GrantServerUser(dm.SQLConn_Main(), user, true);
        const int patch = GrantServerUser(dm.SQLConn_DbPatch(), user, false);
        std::printf("%s\n", QStringLiteral("%1 may now work with the books: %2 rights on the main database, %3 on the patch database.")
                                .arg(user.toUpper())
                                .arg(main)
                                .arg(patch)
                                .toLocal8Bit()
                                .constData());
    } catch (const DbError& e) {
        std::fprintf(stderr, "The rights could not be given (run grant as SYSDBA, the owner of the tables): %s\n", e.what());
        return 1;
    }
    return 0;
}
