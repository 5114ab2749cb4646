#pragma once
// The file dialogs answered by the test: each answer a function of what the window offers;
// unset, the dialog is cancelled. Installed for the object's lifetime.
#include "core/ui/uDialogs.h"
#include <functional>

class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() { Dialogs::install(this); }
    ~ScriptedDialogs() override { Dialogs::install(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    std::function<QString()> Open;                            // the file to read
    std::function<QString(const QString& suggested)> Save;    // the file to write

    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return Open ? Open() : QString(); }
    QString saveFile(QWidget*, const QString&, const QString& suggested, const QString&, QString*) override {
        return Save ? Save(suggested) : QString();
    }
};
