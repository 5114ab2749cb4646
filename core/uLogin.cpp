/*
 * Checks sign-ins against SYS_USER and changes the current user's password. TryLogin refuses in a
 * fixed order (unknown code, disabled account, wrong password) and fills the current-user values
 * in FDm only when all three checks pass. ChangePassword relies on the id held there.
 */
#include "core/uLogin.h"
#include "core/DbError.h"
#include "core/PasswordHash.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uUserAccess.h"
#include <QSqlQuery>

QStringList LoginService::UserCodes() { return FDm.FillComboBoxWithData(3); }

LoginService::Result LoginService::TryLogin(const QString& code, const QString& password) {
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(),
                          QStringLiteral("SELECT ID, CODE, NAME, PASSWD, DISABLED FROM SYS_USER WHERE CODE=?"),
                          {code});
    // The code is compared again in memory, so a row the database matched more loosely, say by
    // letter case, is still refused.
    if (!q.next() || q.value(1).toString() != code) {
        Prompt::current().error(QStringLiteral("Locate failed"));
        return Result::LocateFailed;
    }
    const qint64 id = q.value(0).toLongLong();
    const QString name = q.value(2).toString();
    const QString stored = q.value(3).toString();
    if (IntToBool(q.value(4))) {
        Prompt::current().information(QStringLiteral(
            "This user account has been set as \u201CDisabled\u201D, Please contact system administrator."));
        return Result::Disabled;
    }
    bool rehash = false;
    if (!VerifyPassword(password, stored, &rehash)) {
        Prompt::current().information(QStringLiteral("Invalid Password"));
        return Result::InvalidPassword;
    }
    // The row's values are already copied, so the query can be released before the same row is
    // updated.
    q.finish();
    // The typed password is at hand only now, so an old stored form is replaced at this point.
    if (rehash)
        ExecSql(FDm.SQLConn_Main(), QStringLiteral("UPDATE SYS_USER SET PASSWD=? WHERE ID=?"),
                {HashPassword(password), id});
    FDm.Curr_User_ID = static_cast<int>(id);
    FDm.Curr_User_Name = name;
    FDm.UpdateSysUser(id);
    return Result::Ok;
}

bool LoginService::ChangePassword(const QString& newPassword) {
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to change password?"))) return false;
    StoreUserPassword(FDm.SQLConn_Main(), FDm.Curr_User_ID, newPassword);
    return true;
}
