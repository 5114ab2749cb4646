/*
 * Asks for a user and password, or only for a new password once switched to change mode. Button
 * and Return key lead to the same handlers, which pass the entries to LoginService and close the
 * dialog only when it accepts them. LoginOk wraps the login form into one yes-or-no answer for
 * callers, taken from Successful.
 */
#include "core/ui/uLogin.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLogin.h"
#include "core/uShutdown.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfmLogin::TfmLogin(TdmMain& dm, QWidget* parent) : QDialog(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/invoice.svg")));
    cbLogin = new QComboBox(this);
    cbLogin->setObjectName(QStringLiteral("cbLogin"));
    cbLogin->setEditable(true);
    cbLogin->setInsertPolicy(QComboBox::NoInsert);
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edLogin->setEchoMode(QLineEdit::Password);
    edLogin->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));  // '#'
    lbUser = new QLabel(QStringLiteral("User"), this);
    lbPassword = new QLabel(QStringLiteral("Password"), this);
    lbHint = new QLabel(QStringLiteral("(No password for first time login)"), this);
    lbHint->setEnabled(false);
    btnLogin = new QPushButton(QStringLiteral("Login"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->hide();
    // Return in the password field is handled by PasswordReturn. A default button would react to
    // the same key press as well and run the action twice.
    for (QPushButton* b : {btnLogin, btnCancel, btnOk}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(lbUser, 0, 0);
    grid->addWidget(cbLogin, 0, 1);
    grid->addWidget(lbPassword, 1, 0);
    grid->addWidget(edLogin, 1, 1);
    grid->addWidget(lbHint, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    QLabel* db = new QLabel(dm.Curr_DbFile, this);
    db->setEnabled(false);
    db->setWordWrap(true);
    top->addLayout(grid);
    top->addWidget(db);
    top->addLayout(buttons);
    setMinimumWidth(420);

    connect(btnLogin, &QPushButton::clicked, this, Guarded(this, &TfmLogin::LoginClick));
    connect(btnOk, &QPushButton::clicked, this, Guarded(this, &TfmLogin::OkClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edLogin, &QLineEdit::returnPressed, this, Guarded(this, &TfmLogin::PasswordReturn));

    // A database without the program's tables cannot list users: say so, the dialog still opens.
    UsersLoaded = GuardCall([this] { cbLogin->addItems(LoginService(FDm).UserCodes()); });
    // With users listed, the first is preselected and the cursor waits in the password field.
    if (cbLogin->count() > 0) cbLogin->setCurrentIndex(0);
    edLogin->setFocus();
}

// To be called before exec(). Nothing switches back, so each use needs a dialog of its own.
void TfmLogin::SetModeForChangePasswd() {
    FChangeMode = true;
    btnLogin->hide();
    cbLogin->hide();
    lbHint->hide();
    btnOk->show();
    lbUser->setText(QStringLiteral("Hello %1, Please enter your new password").arg(FDm.Curr_User_Name));
    setWindowTitle(QStringLiteral("Change Password"));
}

void TfmLogin::PasswordReturn() {
    if (FChangeMode) OkClick();
    else LoginClick();
}

// An emptied name falls back to the first listed user. Any result other than Ok leaves the dialog
// open for another try.
void TfmLogin::LoginClick() {
    if (cbLogin->currentText().isEmpty() && cbLogin->count() > 0) cbLogin->setCurrentIndex(0);
    if (LoginService(FDm).TryLogin(cbLogin->currentText(), edLogin->text()) == LoginService::Result::Ok) {
        Successful = true;
        accept();
    }
}

// Takes no user name: a refused password keeps the dialog open.
void TfmLogin::OkClick() {
    if (LoginService(FDm).ChangePassword(edLogin->text())) accept();
}

// A quit signal that arrived while the dialog was open counts as no login, even if the password
// was accepted.
bool LoginOk(TdmMain& dm, QWidget* parent) {
    if (!dm.SQLConn_Main().isOpen()) return false;
    TfmLogin dlg(dm, parent);
    if (!dlg.UsersLoaded) return false;  // the reason was shown
    dlg.exec();
    return dlg.Successful && !QuitSignalReceived();
}
