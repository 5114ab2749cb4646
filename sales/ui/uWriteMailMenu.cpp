/*
 * Hangs a sub-menu, owned by the form, under a separator in the grid menu and returns it empty.
 */
#include "sales/ui/uWriteMailMenu.h"
#include "records/ui/uChild.h"
#include <QMenu>

QMenu* AddWriteMailMenu(TfmChild& form, const QString& caption) {
    auto* menu = new QMenu(caption, &form);
    menu->menuAction()->setObjectName(QStringLiteral("actWriteMail"));
    form.PopupDbGrid->addSeparator();
    form.PopupDbGrid->addAction(menu->menuAction());
    return menu;
}
