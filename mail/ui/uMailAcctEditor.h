#pragma once
// The edits of one mail account, one set for the options page and the mail wizard alike: each
// window places them in its own layout. The stored password is never shown: the edit stays
// empty and only a typed one is stored.
#include "mail/uMailAccounts.h"
#include <QDate>
#include <optional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QWidget;

class TMailAcctEditor {
public:
    explicit TMailAcctEditor(QWidget* parent);

    QLineEdit *Email, *Pop3, *Smtp, *Acct, *Passwd;
    QCheckBox *SmtpAuth, *SSL;
    QDateEdit* LastDate;
    QTimeEdit* LastTime;

    // Shows r (texts trimmed, the password edit empty); a row never downloaded shows noDate at
    // midnight. What the user changes is told from the row as shown.
    void Show(const TMailAccount& r, const QDate& noDate);
    // What differs from the row as shown; defAcct: the default box of a form that has one.
    TMailAcctEdit Changes(std::optional<bool> defAcct = std::nullopt) const;

private:
    TMailAccount FShown;
};
