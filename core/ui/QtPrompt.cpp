/*
 * Shows the program's messages and questions as modal Qt boxes over the active window, titled with
 * the application's display name. Message texts pass through PromptDisplayText first, while the
 * caption and label of an input box are used as given.
 */
#include "core/ui/QtPrompt.h"
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget* parentWidget() { return QApplication::activeWindow(); }
QString title() { return QApplication::applicationDisplayName(); }
}  // namespace

void QtPrompt::error(const QString& text) {
    QMessageBox::critical(parentWidget(), title(), PromptDisplayText(text));
}
void QtPrompt::warning(const QString& text) {
    QMessageBox::warning(parentWidget(), title(), PromptDisplayText(text));
}
void QtPrompt::information(const QString& text) {
    QMessageBox::information(parentWidget(), title(), PromptDisplayText(text));
}
bool QtPrompt::confirm(const QString& text) {
    // No is the default button, so pressing Enter at once does not confirm.
    return QMessageBox::question(parentWidget(), title(), PromptDisplayText(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
Prompt::Answer QtPrompt::confirmCancel(const QString& text) {
    switch (QMessageBox::question(parentWidget(), title(), PromptDisplayText(text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Whatever is not a clear Yes or No counts as Cancel.
    default: return Answer::Cancel;
    }
}
std::optional<QString> QtPrompt::input(const QString& caption, const QString& label,
                                       const QString& defaultValue, bool masked) {
    bool ok = false;
    const QString s = QInputDialog::getText(parentWidget(), caption, label,
                                            masked ? QLineEdit::Password : QLineEdit::Normal, defaultValue, &ok);
    // The flag separates a cancelled box from one accepted with an empty field, which returns an
    // empty string.
    if (!ok) return std::nullopt;
    return s;
}
