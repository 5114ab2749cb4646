#pragma once
// The "Write Mail" sub-menu of the customer and supplier windows: the mail subsystem subscribes
// to ChildFormHooks().Menu(WriteMailMenuId) with the kinds it writes to (AR_ACCT, AP_ACCT) and
// adds its templates; without a subscriber the sub-menu stays empty.
#include <QString>

inline const QString WriteMailMenuId = QStringLiteral("mnuWriteMail");
