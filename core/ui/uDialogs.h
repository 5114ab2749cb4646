#pragma once
// Every file, printer or colour a window asks the user for goes through here, beside Prompt for
// the boxes: the desktop program shows Qt's dialogs, tests install a scripted set.
#include <QColor>
#include <QString>

class QPrinter;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A file to read; empty when the user cancelled.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    // A file to write, offered as suggested; empty when the user cancelled. selectedFilter: the
    // filter shown first, and the one chosen. askOverwrite false: the window asks on its own.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                             QString* selectedFilter = nullptr, bool askOverwrite = true) = 0;

    // Sets up printer for printing; false when the user cancelled.
    virtual bool print(QWidget* parent, QPrinter& printer) = 0;
    // A colour; invalid when the user cancelled.
    virtual QColor pickColor(QWidget* parent, const QColor& initial) = 0;
    // Opens a file in the program the desktop gives it; false when none was started.
    virtual bool showFile(const QString& path) = 0;

    static Dialogs& current();
    // Installs d (not owned) as the current set; nullptr restores Qt's dialogs.
    static void install(Dialogs* d);
};

// Qt's file dialogs.
class QtDialogs : public Dialogs {
public:
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                     QString* selectedFilter, bool askOverwrite) override;
    bool print(QWidget* parent, QPrinter& printer) override;
    QColor pickColor(QWidget* parent, const QColor& initial) override;
    bool showFile(const QString& path) override;
};
