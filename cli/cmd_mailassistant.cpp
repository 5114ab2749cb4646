#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "mail/uMailAssistant.h"
#include "mail/uMailThread.h"
#include <cstdio>

// mail assistant [--dry-run] [--user CODE]: job 2 in this process, its log on stdout. --dry-run
// lists per rule the orders it would mail and writes nothing: a safe check of a new rule.
int CmdMailAssistant(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    // The order log names a user: by code, the administrator when none is named.
    if (!CliUser(dm, args)) return 1;
    const int userId = dm.Curr_User_ID;
    const QString userName = dm.Curr_User_Name;
    const auto print = [](const QString& line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    if (CliFlag(args, QStringLiteral("--dry-run"))) {
        TMailAssistant a(dm.SQLConn_Main(), userId, userName, QString(), print);
        a.GenerateMails(true);
        return a.Failed() ? 1 : 0;
    }
    TMailThread job(dm.SQLConn_Main(), MailJob::Assistant);
    job.SetUser(userId, userName);
    QObject::connect(&job, &TMailThread::LogLine, &job, [print](int, int, const QString& line) { print(line); },
                     Qt::DirectConnection);
    job.start();
    job.wait();
    return job.Failed() ? 1 : 0;
}
