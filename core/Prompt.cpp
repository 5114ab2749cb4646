/*
 * Sends messages and questions through one replaceable prompt and falls back to the terminal when
 * none is installed. The fallback writes to stderr with line breaks normalised, declines questions
 * without waiting, and reads typed input through ReadStdinLine. That reader writes its label to
 * stderr too, which leaves stdout free.
 */
#include "core/Prompt.h"
#include <termios.h>
#include <unistd.h>
#include <cstdio>

namespace {
StderrPrompt g_stderrPrompt;
Prompt* g_current = nullptr;

void toStderr(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, PromptDisplayText(text).toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

// Looked up on each call, so an installed prompt must stay alive until another one or nullptr is
// installed.
Prompt& Prompt::current() { return g_current ? *g_current : g_stderrPrompt; }
void Prompt::install(Prompt* p) { g_current = p; }

QString PromptDisplayText(const QString& text) {
    QString s = text;
    // Pairs go first: replacing lone returns first would turn "\r\n" into two line breaks.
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
                                           const QString&, bool masked) {
    // The default value is ignored, so an empty answer comes back as an empty string.
    if (StdinIsTerminal()) return ReadStdinLine(caption + QLatin1String(": ") + label + QLatin1Char(' '), masked);
    toStderr("Input (cancelled)", caption + QLatin1String(": ") + label);
    return std::nullopt;
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<QString> ReadStdinLine(const QString& label, bool secret) {
    const bool tty = StdinIsTerminal();
    termios saved{};
    bool echoOff = false;
    if (tty) {
        // Echo goes off before the question: an answer typed at once is never shown.
        if (secret && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // With echo off, ECHONL still shows the line break of the Enter key, so later output
            // starts on a fresh line.
            quiet.c_lflag |= ECHONL;
            echoOff = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        }
        std::fprintf(stderr, "%s", PromptDisplayText(label).toLocal8Bit().constData());
        std::fflush(stderr);
    }
    QByteArray line;
    bool any = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        any = true;
        if (c == '\n') break;
        line.append(char(c));
    }
    if (echoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // Tells the end of input from an empty line, which returns an empty string.
    if (!any) return std::nullopt;
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromLocal8Bit(line);
}
