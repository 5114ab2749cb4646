/*
 * Exercises LoginService against a test database: the result TryLogin returns, the message it
 * shows, and what it leaves in Curr_User_ID and in the user's SYS_USER row. Each test builds its
 * own TestDb, so counters and passwords start fresh. A ScriptedPrompt is set up before the service
 * is used; it records the messages and supplies the answers to confirmations.
 */
#include "core/PasswordHash.h"
#include "core/uDmMain.h"
#include "core/uLogin.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {
// Stores pw exactly as given, so the caller decides whether the row holds a hash or plain text.
// With disabled 1 the account is refused; with 2 it goes on to the password check. LOGINS starts
// at 0, so a later count shows only what the test did.
void addUser(TestDb& t, int id, const QString& code, const QString& pw, int disabled) {
    t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED, LOGINS) VALUES (?, ?, ?, ?, ?, 0)",
           {id, code, QStringLiteral("User ") + code, pw, disabled});
}
}  // namespace

TEST(Login, AdministratorWithEmptyPassword) {
    TestDb t;
    ScriptedPrompt p;
    // Differs from the administrator's ID 0, so the check below proves that the login itself set
    // the current user.
    t.dm->Curr_User_ID = -1;
    LoginService login(*t.dm);
    EXPECT_EQ(login.TryLogin("ADMIN", ""), LoginService::Result::Ok);
    EXPECT_TRUE(p.records.empty());
    EXPECT_EQ(t.dm->Curr_User_ID, 0);
    EXPECT_EQ(t.scalar("SELECT LOGINS FROM SYS_USER WHERE ID=0").toInt(), 1);
}

TEST(Login, RefusalsInOrderWithExactTexts) {
    TestDb t;
    ScriptedPrompt p;
    // BOB's case uses the right password, so his refusal can only come from the disabled flag.
    addUser(t, 50, "BOB", HashPassword("pw"), 1);
    addUser(t, 51, "ANN", HashPassword("pw"), 2);
    struct Case { const char* code; const char* pw; LoginService::Result r; const char* kind; QString text; };
    // "ADMIN " and "admin" show that a code must match exactly, trailing blank and letter case
    // included.
    const Case cases[] = {
        {"NOBODY", "", LoginService::Result::LocateFailed, "error", "Locate failed"},
        {"ADMIN ", "", LoginService::Result::LocateFailed, "error", "Locate failed"},
        {"admin", "", LoginService::Result::LocateFailed, "error", "Locate failed"},
        {"x' OR '1'='1", "", LoginService::Result::LocateFailed, "error", "Locate failed"},
        {"BOB", "pw", LoginService::Result::Disabled, "information",
         QStringLiteral("This user account has been set as \u201CDisabled\u201D, Please contact system administrator.")},
        {"ANN", "wrong", LoginService::Result::InvalidPassword, "information", "Invalid Password"},
        {"ANN", "", LoginService::Result::InvalidPassword, "information", "Invalid Password"},
    };
    LoginService login(*t.dm);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for each case, so the single record expected below belongs to this attempt.
        p.clear();
        t.dm->Curr_User_ID = -1;
        EXPECT_EQ(login.TryLogin(c.code, c.pw), c.r);
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_EQ(p.records[0].kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(p.records[0].text, c.text);
        EXPECT_EQ(t.dm->Curr_User_ID, -1);
    }
    // ANN was refused twice above, and neither attempt was counted.
    EXPECT_EQ(t.scalar("SELECT LOGINS FROM SYS_USER WHERE ID=51").toInt(), 0);
}

TEST(Login, OddCharactersInCodeAndPassword) {
    TestDb t;
    ScriptedPrompt p;
    const QString code = QStringLiteral("O'Brien\\%\u5f20");
    const QString pw = QStringLiteral("p'w\\%\u00e9");
    addUser(t, 60, code, HashPassword(pw), 2);
    LoginService login(*t.dm);
    EXPECT_EQ(login.TryLogin(code, pw), LoginService::Result::Ok) << p.last().toStdString();
    EXPECT_EQ(t.dm->Curr_User_ID, 60);
    EXPECT_EQ(t.dm->Curr_User_Name, QStringLiteral("User ") + code);
}

TEST(Login, PlainTextPasswordIsUpgradedOnce) {
    TestDb t;
    ScriptedPrompt p;
    addUser(t, 70, "OLD", "legacy", 2);
    LoginService login(*t.dm);
    EXPECT_EQ(login.TryLogin("OLD", "legacy"), LoginService::Result::Ok);
    // Read after the first login, which should have replaced "legacy" with its hash.
    const QString stored = t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=70").toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_EQ(login.TryLogin("OLD", "legacy"), LoginService::Result::Ok);
    // Typing the hash itself is refused: once upgraded, the column is no longer compared as plain
    // text.
    EXPECT_EQ(login.TryLogin("OLD", stored), LoginService::Result::InvalidPassword);
}

TEST(Login, ChangePasswordAsksFirst) {
    TestDb t;
    ScriptedPrompt p;
    LoginService login(*t.dm);
    // No login has run yet, so the user whose password changes is set by hand.
    t.dm->Curr_User_ID = 0;
    p.confirmAnswers = {false};
    EXPECT_FALSE(login.ChangePassword("new"));
    EXPECT_EQ(p.last(), QStringLiteral("Are you sure to change password?"));
    // COALESCE lets a NULL password and an empty one both count as unchanged.
    EXPECT_TRUE(t.scalar("SELECT COALESCE(PASSWD,'') FROM SYS_USER WHERE ID=0").toString().isEmpty());
    p.confirmAnswers = {true};
    EXPECT_TRUE(login.ChangePassword("new"));
    EXPECT_EQ(login.TryLogin("ADMIN", ""), LoginService::Result::InvalidPassword);
    EXPECT_EQ(login.TryLogin("ADMIN", "new"), LoginService::Result::Ok);
    p.confirmAnswers = {true};
    EXPECT_TRUE(login.ChangePassword(""));  // removes the password
    EXPECT_EQ(login.TryLogin("ADMIN", ""), LoginService::Result::Ok);
}
