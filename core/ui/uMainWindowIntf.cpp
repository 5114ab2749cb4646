/*
 * Holds the one installed quick-add callback and finds the main window by climbing from a widget
 * through its parents.
 */
#include "core/ui/uMainWindowIntf.h"
#include <QWidget>

namespace {
IMainWindow::QuickAddRunner& quickAddRunner() {
    // Created on first use, empty until set.
    static IMainWindow::QuickAddRunner r;
    return r;
}
}  // namespace

void IMainWindow::SetQuickAddRunner(QuickAddRunner r) { quickAddRunner() = std::move(r); }
const IMainWindow::QuickAddRunner& IMainWindow::QuickAddRunnerInstalled() { return quickAddRunner(); }

IMainWindow* MainWindowOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* m = dynamic_cast<IMainWindow*>(w)) return m;
    return nullptr;
}
