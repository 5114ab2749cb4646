// set-password CODE: the way back in when a password is lost. The password is read from
// standard input (never from the command line, where other users could see it).
#include "cli/CliCommon.h"
#include "core/uDmMain.h"
#include "core/uUserAccess.h"
#include <QTextStream>
#include <cstdio>

int CmdSetPassword(const QStringList& args) {
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: invoice-cli set-password CODE [--dir DIR]   (the password is read from stdin)\n");
        return 2;
    }
    const QString code = args.first();
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    QTextStream in(stdin);
    QString password = in.readLine();
    if (password.endsWith(QLatin1Char('\r'))) password.chop(1);
    if (!SetPasswordByCode(dm.SQLConn_Main(), code, password)) {
        std::fprintf(stderr, "No user has the code %s.\n", code.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", (password.isEmpty() ? QStringLiteral("The password of %1 was removed.")
                                            : QStringLiteral("The password of %1 was set."))
                            .arg(code)
                            .toLocal8Bit()
                            .constData());
    return 0;
}
