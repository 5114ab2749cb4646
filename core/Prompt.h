#pragma once
// Every message, warning, information, confirmation and input box goes through here, so the
// core can ask the user without knowing about widgets and tests can script the answers.
#include <QString>
#include <optional>

class Prompt {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~Prompt() = default;
    virtual void error(const QString& text) = 0;        // error icon, OK
    virtual void warning(const QString& text) = 0;      // warning icon, OK
    virtual void information(const QString& text) = 0;  // information icon, OK
    virtual bool confirm(const QString& text) = 0;      // Yes / No
    virtual Answer confirmCancel(const QString& text) = 0;  // Yes / No / Cancel (save questions)
    // An input box; nullopt when cancelled. masked: the typed characters are not shown.
    virtual std::optional<QString> input(const QString& caption, const QString& label,
                                         const QString& defaultValue, bool masked = false) = 0;

    static Prompt& current();
    // Installs p (not owned) as the current prompt; nullptr restores the stderr prompt.
    static void install(Prompt* p);
};

// Writes every box to stderr and answers No / Cancel: the headless programs use it. An input
// box is asked on a terminal (masked ones without echo) and cancelled elsewhere.
class StderrPrompt : public Prompt {
public:
    void error(const QString& text) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    Answer confirmCancel(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& label,
                                 const QString& defaultValue, bool masked) override;
};

// Standard input for the headless programs.
bool StdinIsTerminal();
// One line of standard input without its line end; nullopt at the end of input. On a terminal
// label goes to stderr first and, when secret, what is typed is not echoed.
std::optional<QString> ReadStdinLine(const QString& label = QString(), bool secret = false);

// Message texts use a lone carriage return as line break; terminals and widgets want "\n".
QString PromptDisplayText(const QString& text);
