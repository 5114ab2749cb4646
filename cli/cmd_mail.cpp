/*
 * Dispatches the mail commands and runs the download job itself. Sending and the assistant are
 * handed on with their own word removed; fetch connects, resolves an optional account address to
 * its ID and runs a TMailThread to its end. The exit code is 2 for wrong usage, 1 for a failure
 * and 0 for success.
 */
#include "cli/CliCommon.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "mail/uMailThread.h"
#include <QSqlQuery>
#include <cstdio>

// mail fetch [--account EMAIL]: the download job in this process, its log on stdout.
int CmdMail(const QStringList& args) {
    if (args.value(0) == QLatin1String("send")) return CmdMailSend(args.mid(1));
    if (args.value(0) == QLatin1String("assistant")) return CmdMailAssistant(args.mid(1));
    if (args.value(0) != QLatin1String("fetch")) {
        std::fprintf(stderr, "usage: invoice-cli mail fetch [--account EMAIL] [--dir DIR]\n"
                             "       invoice-cli mail send [--dir DIR]\n"
                             "       invoice-cli mail assistant [--dry-run] [--user CODE] [--dir DIR]\n");
        return 2;
    }
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    int accountId = 0;
    const QString email = CliOption(args, QStringLiteral("--account"));
    if (!email.isEmpty()) {
        // If several accounts share the address, the one with the lowest LOADORDER is taken.
        QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID FROM SYS_MAILACCT WHERE EMAIL=? ORDER BY LOADORDER"), {email});
        if (!q.next()) {
            std::fprintf(stderr, "No mail account %s\n", email.toLocal8Bit().constData());
            return 1;
        }
        accountId = q.value(0).toInt();
    }
    TMailThread job(dm.SQLConn_Main(), MailJob::Download, accountId);
    // Lines are printed as the job writes them, from its own thread.
    QObject::connect(&job, &TMailThread::LogLine, &job, [](int, int, const QString& line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    }, Qt::DirectConnection);
    job.start();
    // Blocks without an event loop, so log lines sent through a queued connection would not arrive
    // while the job runs.
    job.wait();
    return job.Failed() ? 1 : 0;
}
