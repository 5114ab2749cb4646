/*
 * Drives the login dialog with key presses and button clicks against a test database, in both of
 * its modes. As a login it compares the typed password with the stored hash and sets the current
 * user on the data module. As a password change it keeps that user, asks for confirmation and
 * stores a new hash. The scripted prompt supplies the answers and records the messages, so no real
 * message box blocks the tests.
 */
#include "core/PasswordHash.h"
#include "core/ui/uLogin.h"
#include "core/ui/uLogin.h"
#include "tests/common/TestSupport.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(LoginDialog, ListsUsersAndLogsInWithEnter) {
    TestDb t;
    ScriptedPrompt p;
    // The password is stored hashed, while the test types the plain text. A DISABLED value of 2
    // does not keep this user out.
    t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED) VALUES (5, 'ZED', 'Zed', ?, 2)", {HashPassword("pw")});
    TfmLogin dlg(*t.dm);
    ASSERT_GE(dlg.cbLogin->count(), 2);
    EXPECT_EQ(dlg.cbLogin->itemText(0), QStringLiteral("ADMIN"));
    EXPECT_EQ(dlg.cbLogin->currentText(), QStringLiteral("ADMIN"));
    EXPECT_EQ(dlg.edLogin->echoMode(), QLineEdit::Password);
    // The dialog has not been shown yet, so isVisible would be false for any child; isVisibleTo
    // tells whether the button would appear with its parent.
    EXPECT_FALSE(dlg.btnOk->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.lbHint->text(), QStringLiteral("(No password for first time login)"));
    dlg.show();

    dlg.cbLogin->setCurrentText(QStringLiteral("ZED"));
    QTest::keyClicks(dlg.edLogin, QStringLiteral("bad"));
    QTest::keyClick(dlg.edLogin, Qt::Key_Return);
    EXPECT_EQ(p.last(), QStringLiteral("Invalid Password"));
    EXPECT_FALSE(dlg.Successful);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.edLogin->text(), QStringLiteral("bad"));  // fields unchanged after a refusal

    dlg.edLogin->setText(QStringLiteral("pw"));
    QTest::keyClick(dlg.edLogin, Qt::Key_Return);
    EXPECT_TRUE(dlg.Successful);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(t.dm->Curr_User_ID, 5);
    EXPECT_EQ(t.dm->Curr_User_Name, QStringLiteral("Zed"));
}

TEST(LoginDialog, CancelLeavesNobodyLoggedIn) {
    TestDb t;
    ScriptedPrompt p;
    // User 0 is a real user, the administrator, so -1 has to stand for nobody.
    t.dm->Curr_User_ID = -1;
    bool result = true;
    // Queued first, because LoginOk does not return until the dialog is closed.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->btnCancel->click();
    });
    result = LoginOk(*t.dm);
    EXPECT_FALSE(result);
    EXPECT_EQ(t.dm->Curr_User_ID, -1);
}

TEST(LoginDialog, ChangePasswordModeEnterActsAsOk) {
    TestDb t;
    ScriptedPrompt p;
    t.dm->Curr_User_ID = 0;
    t.dm->Curr_User_Name = QStringLiteral("Administrator");
    TfmLogin dlg(*t.dm);
    dlg.SetModeForChangePasswd();
    dlg.show();
    EXPECT_FALSE(dlg.btnLogin->isVisible());
    EXPECT_FALSE(dlg.cbLogin->isVisible());
    EXPECT_TRUE(dlg.btnOk->isVisible());
    EXPECT_EQ(dlg.lbUser->text(), QStringLiteral("Hello Administrator, Please enter your new password"));

    QTest::keyClicks(dlg.edLogin, QStringLiteral("n3w"));
    p.confirmAnswers = {false};
    // The answer is no, so the dialog stays open with the typed password and nothing is stored.
    // The second Enter can therefore confirm the same text.
    QTest::keyClick(dlg.edLogin, Qt::Key_Return);
    EXPECT_EQ(p.last(), QStringLiteral("Are you sure to change password?"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(t.dm->SelectStringFieldById("PASSWD", "SYS_USER", 0), QString());

    p.confirmAnswers = {true};
    QTest::keyClick(dlg.edLogin, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    const QString stored = t.dm->SelectStringFieldById("PASSWD", "SYS_USER", 0);
    // What is stored is a hash, so it is verified rather than compared with the typed text.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("n3w"), stored));
    EXPECT_EQ(t.dm->Curr_User_ID, 0);  // no login happened
    for (const auto& r : p.records) EXPECT_NE(r.text, QStringLiteral("Locate failed"));
}
