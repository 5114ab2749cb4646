#include "core/ui/uMainWindowIntf.h"
#include <QWidget>

IMainWindow::TQuickAddHooks& IMainWindow::QuickAddHooks() {
    static TQuickAddHooks hooks;
    return hooks;
}

IMainWindow* MainWindowOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* m = dynamic_cast<IMainWindow*>(w)) return m;
    return nullptr;
}
