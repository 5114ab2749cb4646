#include "cli/CliArgs.h"

QString CheckCliArgs(const QStringList& args, const TCliSpec& spec) {
    int positional = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--"))) {
            if (spec.Flags.contains(a)) continue;
            if (!spec.Valued.contains(a)) return QStringLiteral("unknown option %1").arg(a);
            // "--dir" at the end, or followed by another option, has no value: it must not fall
            // back to the default.
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(QLatin1String("--")))
                return QStringLiteral("option %1 needs a value").arg(a);
            ++i;
            continue;
        }
        if (++positional > spec.MaxPositional) return QStringLiteral("unexpected argument %1").arg(a);
    }
    if (positional < spec.MinPositional) return QStringLiteral("missing argument");
    return {};
}
