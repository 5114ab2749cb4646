#pragma once
// What each command accepts, checked before anything is opened: an unknown option or one
// without its value is refused, never ignored or taken as absent.
#include <QString>
#include <QStringList>

struct TCliSpec {
    int MinPositional = 0;
    int MaxPositional = 0;
    QStringList Flags;   // options on their own
    QStringList Valued;  // options followed by a value
};

// The refusal text for args against spec; empty when they fit.
QString CheckCliArgs(const QStringList& args, const TCliSpec& spec);
