/*
 * Declares the Qt version of the Prompt interface, whose calls return once the user has closed the
 * box.
 */
#pragma once
#include "core/Prompt.h"

class QWidget;

// The desktop program's prompt: modal message and input boxes.
class QtPrompt : public Prompt {
public:
    void error(const QString& text) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    Answer confirmCancel(const QString& text) override;
    // No value means the user cancelled; an empty string is a real answer.
    std::optional<QString> input(const QString& caption, const QString& label,
                                 const QString& defaultValue, bool masked) override;
};
