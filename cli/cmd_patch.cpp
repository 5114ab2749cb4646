#include "cli/CliCommon.h"
#include "core/uDbPatch.h"
#include "core/uDmMain.h"
#include "sales/uArStatus.h"
#include <cstdio>

// Lists (--dry-run) or runs the pending upgrade batches with the upgrade window's log and its
// version rule; non-zero when a command failed.
int CmdPatch(const QStringList& args) {
    TdmMain dm;
    if (!CliConnect(dm, args)) return 1;
    const QList<TPatchStep> steps = PendingPatchSteps(dm);
    if (CliFlag(args, QStringLiteral("--dry-run"))) {
        for (const TPatchStep& s : steps)
            std::printf("%s\t%s\t%s\n", s.Version.toString(Qt::ISODate).toUtf8().constData(),
                        s.Description.toUtf8().constData(), s.Command.toUtf8().constData());
        return 0;
    }
    const TPatchRunResult r = RunPatchSteps(dm, steps, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
    });
    if (r.Failed > 0) {
        for (const QString& line : PatchPendingTexts(r)) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        return 1;
    }
    // Invoices from before the due-date column get theirs from their terms.
    if (const int filled = FillMissingDueDates(dm.SQLConn_Main()))
        std::printf("Due dates filled: %d\n", filled);
    return 0;
}
