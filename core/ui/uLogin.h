#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class TdmMain;

// The login dialog; SetModeForChangePasswd turns it into the change-password dialog.
// Shows the login dialog; true once a user logged in. False at once without a main connection.
bool LoginOk(TdmMain& dm, QWidget* parent = nullptr);

class TfmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogin(TdmMain& dm, QWidget* parent = nullptr);
    void SetModeForChangePasswd();
    // False when the user list could not be read (the error was shown): no login is possible.
    bool UsersLoaded = false;
    bool Successful = false;

    QComboBox* cbLogin;
    QLineEdit* edLogin;
    QLabel* lbUser;
    QLabel* lbPassword;
    QLabel* lbHint;
    QPushButton* btnLogin;
    QPushButton* btnCancel;
    QPushButton* btnOk;

private slots:
    void LoginClick();
    void OkClick();
    void PasswordReturn();

private:
    TdmMain& FDm;
    bool FChangeMode = false;
};
