#include "cli/CliCommon.h"
#include "core/uDmMain.h"
#include "mail/uMailThread.h"
#include <cstdio>

// mail send: job 3 in this process, its log on stdout; 1 when no sending account is set up or
// a mail failed.
int CmdMailSend(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    TMailThread job(dm.SQLConn_Main(), MailJob::Send);
    QObject::connect(&job, &TMailThread::LogLine, &job, [](int, int, const QString& line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    }, Qt::DirectConnection);
    job.start();
    job.wait();
    return job.Failed() ? 1 : 0;
}
