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
    std::function<bool(QPrinter&)> Print;                     // sets the printer up
    std::function<QColor()> Color;                            // the colour picked
    std::function<bool(const QString& path)> Show;            // a file opened on the desktop

    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return Open ? Open() : QString(); }
    QString saveFile(QWidget*, const QString&, const QString& suggested, const QString&, QString*, bool) override {
        return Save ? Save(suggested) : QString();
    }
    bool print(QWidget*, QPrinter& printer) override { return Print && Print(printer); }
    QColor pickColor(QWidget*, const QColor&) override { return Color ? Color() : QColor(); }
    bool showFile(const QString& path) override { return Show && Show(path); }
};
