// Access rights and user passwords on the real database: the rows the editor's ticks stand for,
// replacing them in one unit, matching rows against captions, the stored hash, and the command
// line's way back in.
#include "core/DbError.h"
#include "core/PasswordHash.h"
#include "core/uUserAccess.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
#include <gtest/gtest.h>

namespace {
QList<TAccessRow> rowsOf(const TestDb& t, int user) { return ReadUserAccess(t.db(), user); }

void addClerk(const TestDb& t, int id = 9) {
    t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED) VALUES (?, ?, 'Clerk', '', 2)",
           {id, QStringLiteral("CLERK%1").arg(id)});
}
}  // namespace

TEST(UserAccess, TicksBecomeRowsInHeadingOrder) {
    const QList<TAccessChoice> headings = {
        {"Systems", true, {{"Options", false}, {"Dictionary", true}}},
        // An unticked heading withholds every entry of its list and then itself.
        {"Reports", false, {{"Sales Ranking Report", true}, {"Bank Transactions Report", false}}},
        {"Sales", true, {{"Templates", true}, {"Invoices", true}}},
    };
    const QList<TAccessRow> expected = {{1, "Options"},
                                        {1, "Sales Ranking Report"},
                                        {1, "Bank Transactions Report"},
                                        {0, "Reports"},
                                        {2, QStringLiteral("删除客户资料")},
                                        {2, QStringLiteral("删除订单")}};
    EXPECT_EQ(AccessRowsFromChoices(headings, {true, false, true, false}), expected);
    EXPECT_TRUE(AccessRowsFromChoices({{"Sales", true, {{"Invoices", true}}}}, {true, true, true, true}).isEmpty());
}

TEST(UserAccess, RowsMatchCaptionsAsStored) {
    TestDb t;
    addClerk(t);
    addClerk(t, 10);
    ASSERT_TRUE(SaveUserAccess(*t.dm, 9, {{0, "&reports"}, {1, "Templates"}, {2, QStringLiteral("删除商品")}, {2, "other"}}));
    const TUserAccess a = LoadUserAccess(t.db(), 9);
    EXPECT_TRUE(a.HeadingWithheld("Reports"));  // headings: no case, no accelerator marks
    EXPECT_TRUE(a.HeadingWithheld("&Reports"));
    EXPECT_FALSE(a.HeadingWithheld("Sales"));
    EXPECT_TRUE(a.CommandWithheld("Templates"));  // commands: exactly
    EXPECT_FALSE(a.CommandWithheld("templates"));
    EXPECT_FALSE(a.CommandWithheld("Reports"));  // a heading row is no command row
    EXPECT_TRUE(a.DeleteWithheld(TDeleteRight::Product));
    EXPECT_FALSE(a.DeleteWithheld(TDeleteRight::Cust));
    EXPECT_TRUE(LoadUserAccess(t.db(), 10).Rows.isEmpty());
    // The administrator may do everything, whatever rows were written for ID 0 by hand.
    t.exec("INSERT INTO SYS_USER_ACCESS (ID, SYS_USER_ID, \"LEVEL\", \"ACTION\", VISIBLE) VALUES (900, 0, 0, 'Reports', 0)");
    EXPECT_FALSE(LoadUserAccess(t.db(), 0).HeadingWithheld("Reports"));
}

TEST(UserAccess, SavingReplacesTheRowsInOneUnit) {
    TestDb t;
    addClerk(t);
    addClerk(t, 10);
    ASSERT_TRUE(SaveUserAccess(*t.dm, 10, {{0, "Reports"}}));
    ASSERT_TRUE(SaveUserAccess(*t.dm, 9, {{1, "Options"}, {0, "Systems"}}));
    const qint64 gen = t.generator("SYS_USER_ACCESS");
    EXPECT_FALSE(SaveUserAccess(*t.dm, 9, {{1, "Options"}, {0, "Systems"}}));  // the same rows: nothing written
    EXPECT_EQ(t.generator("SYS_USER_ACCESS"), gen);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_USER_ACCESS WHERE SYS_USER_ID=9 AND VISIBLE=0 AND ID<=?", {gen}), 2);

    // A failure after the delete keeps the old rows: the user never ends with full rights.
    t.exec("CREATE EXCEPTION E_ACCESS_REFUSED 'refused'");
    t.exec("CREATE TRIGGER T_ACCESS_REFUSE FOR SYS_USER_ACCESS BEFORE INSERT AS BEGIN "
           "IF (NEW.\"ACTION\" = 'Banks') THEN EXCEPTION E_ACCESS_REFUSED; END");
    EXPECT_THROW(SaveUserAccess(*t.dm, 9, {{1, "Invoices"}, {1, "Banks"}}), DbError);
    EXPECT_EQ(rowsOf(t, 9), (QList<TAccessRow>{{1, "Options"}, {0, "Systems"}}));
    EXPECT_EQ(rowsOf(t, 10), (QList<TAccessRow>{{0, "Reports"}}));  // another user's rows untouched
    ASSERT_TRUE(SaveUserAccess(*t.dm, 9, {}));
    EXPECT_TRUE(rowsOf(t, 9).isEmpty());
}

TEST(UserAccess, RulesOfTheUserRows) {
    EXPECT_TRUE(IsAdminRow(0, "X"));
    EXPECT_TRUE(IsAdminRow(5, "ADMIN"));
    EXPECT_FALSE(IsAdminRow(5, "admin2"));
    EXPECT_TRUE(MaySetPassword(0, 9));
    EXPECT_TRUE(MaySetPassword(9, 9));   // his own
    EXPECT_FALSE(MaySetPassword(9, 0));  // nobody else resets the administrator
    EXPECT_FALSE(MaySetPassword(9, 10));
    EXPECT_TRUE(MaySetDisabled(0));
    EXPECT_FALSE(MaySetDisabled(9));
}

TEST(UserPassword, CommandLineStoresTheHashReadFromStdin) {
    TestDb t;
    addClerk(t);
    const QString dir = t.folder.path();
    const auto run = [&](const QStringList& args, const QByteArray& input) {
        t.dm.reset();  // the command opens the database itself
        QProcess p;
        p.start(QStringLiteral(INVOICE_CLI), args + QStringList{"--dir", dir});
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        const auto out = std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()));
        t.dm = std::make_unique<TdmMain>();
        QString err;
        EXPECT_TRUE(t.dm->ConnectAll(err)) << err.toStdString();
        return out;
    };
    auto r = run({"set-password", "ADMIN"}, "s3cret pass\n");
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    const QString stored = t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword("s3cret pass", stored));
    EXPECT_FALSE(stored.contains("s3cret"));

    r = run({"set-password", "NOBODY"}, "x\n");
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.contains("No user has the code NOBODY.")) << r.second.toStdString();
    // End of input and an empty line are refused before anything is opened.
    for (const QByteArray& input : {QByteArray(), QByteArray("\n")}) {
        r = run({"set-password", "ADMIN"}, input);
        EXPECT_EQ(r.first, 1) << r.second.toStdString();
        EXPECT_TRUE(r.second.contains(input.isEmpty() ? "No password was given (end of input); nothing was changed."
                                                      : "give --allow-empty to do that"))
            << r.second.toStdString();
        EXPECT_EQ(t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString(), stored);
    }
    // On a terminal: asked twice, never echoed; two different answers change nothing.
    t.dm.reset();
    CliRun tty = RunInvoiceCliOnTerminal({"set-password", "ADMIN", "--dir", dir}, {"t3rm pw", "t3rm px"});
    EXPECT_EQ(tty.code, 1) << tty.out.toStdString();
    EXPECT_TRUE(tty.out.contains("The two passwords differ; nothing was changed.")) << tty.out.toStdString();
    tty = RunInvoiceCliOnTerminal({"set-password", "ADMIN", "--dir", dir}, {"t3rm pw", "t3rm pw"});
    EXPECT_EQ(tty.code, 0) << tty.out.toStdString();
    EXPECT_TRUE(tty.out.contains("New password: ") && tty.out.contains("Type it again: ")) << tty.out.toStdString();
    EXPECT_FALSE(tty.out.contains("t3rm")) << "echoed: " << tty.out.toStdString();
    t.reconnect();
    EXPECT_TRUE(VerifyPassword("t3rm pw", t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString()));
    // Said on purpose, an empty line removes the password; the clerk's row is untouched.
    t.exec("UPDATE SYS_USER SET PASSWD=? WHERE ID=9", {HashPassword("clerk")});
    r = run({"set-password", "ADMIN", "--allow-empty"}, "\n");
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=0").toString(), QString());
    EXPECT_TRUE(VerifyPassword("clerk", t.scalar("SELECT PASSWD FROM SYS_USER WHERE ID=9").toString()));
}
