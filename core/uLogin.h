#pragma once
// The rules of the login and change-password dialogs, without widgets.
#include <QString>
#include <QStringList>

class TdmMain;

class LoginService {
public:
    enum class Result { Ok, LocateFailed, Disabled, InvalidPassword };
    explicit LoginService(TdmMain& dm) : FDm(dm) {}

    // The codes listed in the user box, in key order.
    QStringList UserCodes();
    // Checks code and password, reports a refusal through the prompt, and on success sets the
    // login values, records the login and upgrades a plain-text password to its hash.
    Result TryLogin(const QString& code, const QString& password);
    // Asks for confirmation; on Yes stores the new password (empty removes it) and returns true.
    bool ChangePassword(const QString& newPassword);

private:
    TdmMain& FDm;
};
