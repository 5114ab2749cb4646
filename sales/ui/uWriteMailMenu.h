#pragma once
// The "Write Mail" sub-menu of the customer and supplier windows: the mail subsystem subscribes
// to ChildFormHooks().Menu(WriteMailMenuId) with the kinds it writes to (AR_ACCT, AP_ACCT) and
// adds its templates; without a subscriber the sub-menu stays empty.
#include <QString>

class QMenu;
class TfmChild;

inline const QString WriteMailMenuId = QStringLiteral("mnuWriteMail");

// Puts the sub-menu, under this caption, at the end of the window's grid menu; the window fills
// it with FillMenu(WriteMailMenuId, ...) when the grid menu pops up.
QMenu* AddWriteMailMenu(TfmChild& form, const QString& caption);
