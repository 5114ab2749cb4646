// set-password CODE: the way back in when a password is lost. The password is read from
// standard input (never from the command line, where other users could see it): on a terminal
// twice and without echo, else one line.
#include "cli/CliCommon.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uUserAccess.h"
#include <cstdio>

namespace {
int Refuse(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return 1;
}
}  // namespace

int CmdSetPassword(const QStringList& args) {
    const QString code = args.value(0);
    const bool allowEmpty = CliFlag(args, QStringLiteral("--allow-empty"));
    // Read before the books are opened: nothing is connected for an answer that is refused.
    const auto password = ReadStdinLine(QStringLiteral("New password: "), true);
    if (!password) return Refuse("No password was given (end of input); nothing was changed.");
    if (StdinIsTerminal()) {
        const auto again = ReadStdinLine(QStringLiteral("Type it again: "), true);
        if (!again) return Refuse("No password was given (end of input); nothing was changed.");
        if (*again != *password) return Refuse("The two passwords differ; nothing was changed.");
    }
    if (password->isEmpty() && !allowEmpty)
        return Refuse("An empty password removes the password; give --allow-empty to do that. Nothing was changed.");
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    if (!SetPasswordByCode(dm.SQLConn_Main(), code, *password)) {
        std::fprintf(stderr, "No user has the code %s.\n", code.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", (password->isEmpty() ? QStringLiteral("The password of %1 was removed.")
                                             : QStringLiteral("The password of %1 was set."))
                            .arg(code)
                            .toLocal8Bit()
                            .constData());
    return 0;
}
