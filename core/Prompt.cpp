/*
 * Keeps one process-wide prompt and falls back to a stderr version when none is installed. The
 * fallback prints each text through toStderr and returns the declining answer at once, so a run
 * without a user does not wait for input.
 */
#include "core/Prompt.h"
#include <cstdio>

namespace {
StderrPrompt g_stderrPrompt;
Prompt* g_current = nullptr;

void toStderr(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, PromptDisplayText(text).toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

// An installed prompt must be replaced or reset with nullptr before it is destroyed, or this
// returns a dangling reference.
Prompt& Prompt::current() { return g_current ? *g_current : g_stderrPrompt; }
void Prompt::install(Prompt* p) { g_current = p; }

QString PromptDisplayText(const QString& text) {
    QString s = text;
    // Pairs go first: otherwise "a\r\nb" would become "a\n\nb", with an extra blank line.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

void StderrPrompt::error(const QString& text) { toStderr("Error", text); }
void StderrPrompt::warning(const QString& text) { toStderr("Warning", text); }
void StderrPrompt::information(const QString& text) { toStderr("Information", text); }
bool StderrPrompt::confirm(const QString& text) {
    toStderr("Question (answered No)", text);
    return false;
}
Prompt::Answer StderrPrompt::confirmCancel(const QString& text) {
    toStderr("Question (answered Cancel)", text);
    return Answer::Cancel;
}
std::optional<QString> StderrPrompt::input(const QString& caption, const QString& label,
                                           const QString&, bool) {
    toStderr("Input (cancelled)", caption + QLatin1String(": ") + label);
    return std::nullopt;
}
