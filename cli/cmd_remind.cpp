#include "cli/CliCommon.h"
#include "core/uDmMain.h"
#include "mail/uReminder.h"
#include <cstdio>

// remind [--dry-run] [--user CODE]: one payment-reminder run in this process, its log on stdout;
// 1 when a customer's reminder failed. --dry-run lists the mails it would make and writes nothing.
int CmdRemind(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    if (!CliUser(dm, args)) return 1;
    TReminderRun run(dm, [](const QString& line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    return run.Run(CliFlag(args, QStringLiteral("--dry-run"))) ? 0 : 1;
}
