/*
 * Runs the database upgrade window on a test database. Each test queues batches, then lets the
 * window, the main form's dbPatch or ShowDbPatch deal with them, and reads the result from the
 * window's log, the scripted prompt and SYS.VERSION. The stored version is the shared state: the
 * fixture sets it back to 2024-01-01, and it moves on to a batch's date once that batch has run
 * without error. Batches have to be queued before a window is built, because the tests read its
 * list straight after construction.
 */
#include "app/uStartup.h"
#include "core/DbError.h"
#include "core/ui/uDbPatch.h"
#include "core/ui/uMain.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The version has to be an ISO date such as 2024-01-10, or QDate::fromString yields an invalid
// date. The items get no sequence number here, yet the first test expects them listed in the order
// given.
void batch(TestDb& t, int id, const char* version, const char* description, const QStringList& commands) {
    QSqlDatabase p = t.dm->SQLConn_DbPatch();
    ExecSql(p, "INSERT INTO BATCH (ID, VERSION, DESCRIPTION) VALUES (?, ?, ?)",
            {id, QDate::fromString(version, Qt::ISODate), description});
    for (const QString& c : commands) ExecSql(p, "INSERT INTO BATCH_ITEM (BATCH_ID, COMMAND) VALUES (?, ?)", {id, c});
}

struct PatchWindow : ::testing::Test {
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        ClearShippedBatches(t);  // each test brings its own
        t.exec("UPDATE SYS SET VERSION='2024-01-01' WHERE ID=1");
        t.exec("UPDATE SYS_USER SET SHOWTIP=0");
    }
    // Reads the table again on every call, so it shows what was stored and not what a window
    // believes.
    QDate version() { return t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(); }
};
}  // namespace

TEST_F(PatchWindow, ListsTheCommandsAndExecuteLogsEachOnce) {
    batch(t, 1, "2024-01-10", "first", {"CREATE TABLE PATCH_W (A INTEGER)"});
    // The first command needs the table made by batch 1, so it also proves that batches run in
    // date order. The second fails because NOPE does not exist.
    batch(t, 2, "2024-02-01", "second", {"INSERT INTO PATCH_W (A) VALUES (7)", "INSERT INTO NOPE VALUES (1)"});
    TfmDbPatch w(*t.dm);
    EXPECT_EQ(w.windowTitle(), "Upgrade");
    EXPECT_EQ(w.lbNote->text(),
              "System has detected the following SQL commands to upgrade, please click \"Execute\" to start.");
    // One row per command, not per batch: 1 + 2.
    ASSERT_EQ(w.DBGrid1->rowCount(), 3);
    EXPECT_EQ(w.DBGrid1->horizontalHeaderItem(2)->text(), "SQL Command");
    EXPECT_EQ(w.DBGrid1->item(1, 0)->text(), "2024-02-01");
    EXPECT_EQ(w.DBGrid1->item(1, 1)->text(), "second");
    EXPECT_EQ(w.DBGrid1->item(2, 2)->text(), "INSERT INTO NOPE VALUES (1)");

    w.btnExecute->click();
    const QStringList log = w.Memo1->toPlainText().split('\n');
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], "Execution succeeded: CREATE TABLE PATCH_W (A INTEGER) ");
    EXPECT_TRUE(log[2].startsWith("Execution failed: INSERT INTO NOPE VALUES (1), error: "));
    EXPECT_EQ(log[4], "Batches still pending: 2024-02-01 second");
    EXPECT_FALSE(w.btnExecute->isEnabled());
    // Batch 2 had one good and one failed command, which is not enough to move the version to its
    // date.
    EXPECT_EQ(version(), QDate(2024, 1, 10));
    EXPECT_TRUE(p.records.empty());  // the log says it all; no box
}

TEST_F(PatchWindow, LoginShowsTheInstalledWindowOnlyWhenBatchesWait) {
    TfmMain fm(*t.dm);
    InstallProgramHooks(fm);
    int shown = 0;
    auto runDialog = [&] {
        // The timer has to be set before dbPatch, which blocks while the modal window is up; the
        // callback then runs inside that window's event loop. Without a window it returns
        // uncounted.
        QTimer::singleShot(0, [&] {
            auto* w = dynamic_cast<TfmDbPatch*>(QApplication::activeModalWidget());
            if (!w) return;
            ++shown;
            w->btnExecute->click();
            w->btnClose->click();
        });
    };
    runDialog();
    EXPECT_FALSE(fm.dbPatch(false));
    batch(t, 1, "2024-03-01", "one", {"UPDATE SYS SET PROGNAME='Patched' WHERE ID=1"});
    runDialog();
    EXPECT_TRUE(fm.dbPatch(false));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(version(), QDate(2024, 3, 1));
    EXPECT_EQ(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(), "Patched");

    // Silent: no window; a failure is still reported.
    batch(t, 2, "2024-04-01", "bad", {"INSERT INTO NOPE VALUES (1)"});
    EXPECT_TRUE(fm.dbPatch(true));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "warning");
    EXPECT_TRUE(p.records[0].text.startsWith("Execution failed: INSERT INTO NOPE VALUES (1), error: "));
    EXPECT_TRUE(p.records[0].text.endsWith("Batches still pending: 2024-04-01 bad"));
    EXPECT_EQ(version(), QDate(2024, 3, 1));
}

TEST_F(PatchWindow, OnlyTheAdministratorRunsTheBatches) {
    batch(t, 1, "2024-01-10", "table", {"CREATE TABLE PATCH_W (A INTEGER)"});
    t.dm->Curr_User_ID = 9;
    {
        TfmDbPatch w(*t.dm);
        EXPECT_EQ(w.DBGrid1->rowCount(), 1) << "he sees what waits";
        EXPECT_EQ(w.lbNote->text(), UpgradeWaitsForAdminText);
        EXPECT_FALSE(w.btnExecute->isEnabled());
        // Called directly because click() does nothing on a disabled button.
        w.Execute();  // reached anyway: nothing runs
    }
    ShowDbPatch(*t.dm, true, nullptr);
    EXPECT_EQ(p.texts(), QStringList({UpgradeWaitsForAdminText}));
    EXPECT_EQ(version(), QDate(2024, 1, 1));
    // RDB$RELATIONS is Firebird's own list of tables, so a count of 0 proves that the CREATE TABLE
    // did not run.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='PATCH_W'"), 0);
    t.dm->Curr_User_ID = 0;
    TfmDbPatch w(*t.dm);
    EXPECT_TRUE(w.btnExecute->isEnabled());
    w.btnExecute->click();
    EXPECT_EQ(version(), QDate(2024, 1, 10));
}
