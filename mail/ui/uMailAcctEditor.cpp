#include "mail/ui/uMailAcctEditor.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>

namespace {
QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}
}  // namespace

TMailAcctEditor::TMailAcctEditor(QWidget* parent) {
    Email = makeEdit(parent, "edEmail", 100);
    Pop3 = makeEdit(parent, "edPop3", 50);
    Smtp = makeEdit(parent, "edSmtp", 50);
    Acct = makeEdit(parent, "edAcct", 100);
    Passwd = makeEdit(parent, "edPasswd", 100);
    Passwd->setEchoMode(QLineEdit::Password);
    Passwd->setPlaceholderText(QStringLiteral("(unchanged)"));
    SmtpAuth = new QCheckBox(QStringLiteral("Needs SMTP Authentication"), parent);
    SmtpAuth->setObjectName(QStringLiteral("cbSmtpAuth"));
    SSL = new QCheckBox(QStringLiteral("Use SSL"), parent);
    SSL->setObjectName(QStringLiteral("cbSSL"));
    LastDate = new QDateEdit(parent);
    LastDate->setObjectName(QStringLiteral("dtLastDate"));
    LastDate->setCalendarPopup(true);
    LastTime = new QTimeEdit(parent);
    LastTime->setObjectName(QStringLiteral("dtLastTime"));
    LastTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

void TMailAcctEditor::Show(const TMailAccount& r, const QDate& noDate) {
    FShown = r;
    FShown.Email = r.Email.trimmed();
    FShown.Pop3 = r.Pop3.trimmed();
    FShown.Smtp = r.Smtp.trimmed();
    FShown.Acct = r.Acct.trimmed();
    Email->setText(FShown.Email);
    Pop3->setText(FShown.Pop3);
    Smtp->setText(FShown.Smtp);
    Acct->setText(FShown.Acct);
    Passwd->clear();
    SmtpAuth->setChecked(r.SmtpAuth);
    SSL->setChecked(r.SSL);
    LastDate->setDate(r.LastDate.isValid() ? r.LastDate.date() : noDate);
    LastTime->setTime(r.LastDate.isValid() ? r.LastDate.time() : QTime(0, 0));
    FShown.LastDate = QDateTime(LastDate->date(), LastTime->time());
}

TMailAcctEdit TMailAcctEditor::Changes(std::optional<bool> defAcct) const {
    TMailAccount typed;
    typed.Email = Email->text();
    typed.Pop3 = Pop3->text();
    typed.Smtp = Smtp->text();
    typed.Acct = Acct->text();
    typed.SmtpAuth = SmtpAuth->isChecked();
    typed.SSL = SSL->isChecked();
    typed.DefAcct = defAcct.value_or(false);
    typed.LastDate = QDateTime(LastDate->date(), LastTime->time());
    return MailAcctChanges(FShown, typed, Passwd->text(), defAcct.has_value());
}
