#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "mail/uMailAssistant.h"
#include "mail/uMailThread.h"
#include <QSqlQuery>
#include <cstdio>

// mail assistant [--dry-run] [--user CODE]: job 2 in this process, its log on stdout. --dry-run
// lists per rule the orders it would mail and writes nothing: a safe check of a new rule.
int CmdMailAssistant(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    // The order log names a user: by code, the administrator when none is named.
    const QString code = CliOption(args, QStringLiteral("--user"));
    QSqlQuery u = code.isEmpty() ? ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE ID=0"))
                                 : ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SYS_USER WHERE CODE=?"), {code});
    if (!u.next()) {
        std::fprintf(stderr, "No such user: %s\n", code.toLocal8Bit().constData());
        return 1;
    }
    const int userId = u.value(0).toInt();
    const QString userName = u.value(1).toString();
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
