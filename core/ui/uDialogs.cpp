/*
 * Passes each request for a file, printer or colour to the installed set of dialogs, or to Qt's
 * own when none is installed. QtDialogs holds no state, so one static object serves every window.
 */
#include "core/ui/uDialogs.h"
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace {
QtDialogs g_qtDialogs;
Dialogs* g_current = nullptr;
}  // namespace

Dialogs& Dialogs::current() { return g_current ? *g_current : g_qtDialogs; }
// Only the pointer is kept: d has to outlive its installation, or be replaced by nullptr before it
// is destroyed.
void Dialogs::install(Dialogs* d) { g_current = d; }

QString QtDialogs::openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                           QString* selectedFilter, bool askOverwrite) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, selectedFilter,
                                        askOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

bool QtDialogs::print(QWidget* parent, QPrinter& printer) {
    QPrintDialog dlg(&printer, parent);
    return dlg.exec() == QDialog::Accepted;
}

QColor QtDialogs::pickColor(QWidget* parent, const QColor& initial) { return QColorDialog::getColor(initial, parent); }

// fromLocalFile() keeps characters such as "#" as part of the path; parsed as a plain address, the
// rest would be cut off as a fragment.
bool QtDialogs::showFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
