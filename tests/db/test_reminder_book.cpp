// A book from before payment reminders is brought up by the upgrade batches: the columns, the
// levels with their templates, the merge captions and the timer, each once, and a reminder
// run works on it.
#include "core/DbError.h"
#include "core/uDbPatch.h"
#include "mail/uReminder.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {
// Takes the reminder parts out of a new test database one by one, so the upgrade steps have
// something to add. A column, catalogue row or template left in place here would make the later
// counts pass without the upgrade having done anything.
void MakeBookFromBefore(TestDb& t) {
    t.exec("DROP TABLE SYS_REMINDER");
    t.exec("ALTER TABLE AR_ACCT DROP NOREMINDERS");
    t.exec("ALTER TABLE AR_TRAN DROP REMINDLEVEL");
    t.exec("ALTER TABLE AR_TRAN DROP REMINDDATE");
    t.exec("DELETE FROM SYS_OBJECT WHERE FIELD IN ('NOREMINDERS', 'REMINDLEVEL', 'REMINDDATE')");
    t.exec("DELETE FROM SYS_MAILMERGE WHERE CAPTION STARTING WITH '[Reminder.'");
    t.exec("DELETE FROM SYS_MAILTEMPLATE WHERE ID IN (371, 372, 373)");
    t.exec("DELETE FROM SYS_TREEVIEW WHERE ID IN (374, 375, 376, 397)");
    t.exec("DELETE FROM SYS_TIMER WHERE ID = 5");
    // The old version is what makes the reminder batches pending again; the connection is then
    // renewed before the pending steps are asked for.
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();
}

// Keeps only the pending steps with batch numbers from 3740 up to 3799, in the order
// PendingPatchSteps gives them. The version set back can make other batches pending too, and those
// are not run here.
QList<TPatchStep> ReminderSteps(TestDb& t) {
    QList<TPatchStep> mine;
    for (const TPatchStep& s : PendingPatchSteps(*t.dm))
        if (s.BatchID >= 3740 && s.BatchID < 3800) mine << s;
    return mine;
}
}  // namespace

TEST(ReminderBook, AnOldBookGetsTheRemindersFromTheUpgradeBatches) {
    TestDb t;
    MakeBookFromBefore(t);
    const QList<TPatchStep> steps = ReminderSteps(t);
    // The count is exact, so a step added to or taken from this batch range has to be followed
    // here.
    ASSERT_EQ(steps.size(), 20);
    QStringList log;
    const TPatchRunResult r = RunPatchSteps(*t.dm, steps, [&](const QString& l) { log << l; });
    EXPECT_EQ(r.Failed, 0) << log.join('\n').toStdString();
    t.reconnect();
    // At least this version, so a batch that raises it further still passes.
    EXPECT_GE(t.scalar("SELECT VERSION FROM SYS WHERE ID=1").toDate(), QDate(2026, 12, 13));

    const std::vector<TReminderLevel> levels = LoadReminderLevels(t.db());
    ASSERT_EQ(levels.size(), 3u);
    // Days and templates run in step: the first level is 7 days with template 371, the third 45
    // days with template 373.
    const int days[] = {7, 21, 45};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(levels[size_t(i)].Used()) << i;
        EXPECT_EQ(levels[size_t(i)].Days, days[i]);
        EXPECT_EQ(levels[size_t(i)].TemplateId, 371 + i);
    }
    EXPECT_EQ(t.scalar("SELECT NAME FROM SYS_TIMER WHERE ID=5").toString(), QStringLiteral("付款提醒"));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE CAPTION STARTING WITH '[Reminder.'"), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD IN ('NOREMINDERS', 'REMINDLEVEL', 'REMINDDATE')"), 3);
    // The templates came as the new book has them.
    TestDb fresh;
    // Compared with an untouched database instead of a fixed text, so the upgrade script and the
    // new database cannot drift apart in wording.
    EXPECT_EQ(t.scalar("SELECT BODY FROM SYS_MAILTEMPLATE WHERE ID=373").toString(),
              fresh.scalar("SELECT BODY FROM SYS_MAILTEMPLATE WHERE ID=373").toString());
    EXPECT_EQ(t.scalar("SELECT SUBJECT FROM SYS_MAILTEMPLATE WHERE ID=371").toString(),
              fresh.scalar("SELECT SUBJECT FROM SYS_MAILTEMPLATE WHERE ID=371").toString());

    // The upgraded book reminds.
    t.exec("INSERT INTO AR_ACCT (ID, NAME, EMAIL) VALUES (77, 'Old Customer', 'o@old.test')");
    // Due ten days ago with nothing paid: past the 7 days of the first level and short of the 21
    // of the second, so one mail is queued and level 1 is stored.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, DUEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, AMTTOTAL, AMTPAID) "
           "VALUES (770, 'OLD-1', ?, ?, 1, 77, 0, 10, 0)",
           {QDate::currentDate().addDays(-40), QDate::currentDate().addDays(-10)});
    TReminderRun run(*t.dm, {});
    EXPECT_TRUE(run.Run(false));
    EXPECT_EQ(run.Queued(), 1);
    EXPECT_EQ(t.scalar("SELECT REMINDLEVEL FROM AR_TRAN WHERE ID=770").toInt(), 1);

    // Run again (a half-upgraded book is brought up the same way): nothing doubles.
    t.exec("UPDATE SYS SET VERSION='2026-01-01' WHERE ID=1");
    t.reconnect();
    // This time only the version went back. The steps meet the table, the columns and the rows
    // they made before and must neither fail nor add them twice.
    const TPatchRunResult again = RunPatchSteps(*t.dm, ReminderSteps(t), [](const QString&) {});
    EXPECT_EQ(again.Failed, 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_REMINDER"), 3);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE CAPTION STARTING WITH '[Reminder.'"), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_TIMER WHERE ID=5"), 1);
}
