// The timer view offscreen: timers started at start-up without a run, run-now with its log in the
// job's box, ticks while a job runs, stopping a job, stale notices, the settings dialog, clearing
// and exporting a log, and the end of the program with a worker running. Ticks are driven directly.
#include "core/ui/uMain.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/uWorkers.h"
#include "mail/uMailJobs.h"
#include "mail/uMailThread.h"
#include "mail/ui/uTimer.h"
#include "records/uTreeView.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Members are built in this order and destroyed in reverse, so the main form goes before the
// prompts and the database it was built on. The timer view is a plain pointer that is handed to
// the main form and never deleted here.
struct TimerView {
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    TfmMain fm{*t.dm};
    TfmTimer* timer = nullptr;
    // The callback runs before the view is constructed, so the SYS_TIMER rows it changes are
    // already in place when the constructor decides which timers to start.
    explicit TimerView(const std::function<void(TestDb&)>& before = {}) {
        t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
        if (before) before(t);
        timer = new TfmTimer(*t.dm);
        fm.RegisterChildForm(timer, fm.System_Timer);
        // Set before the action is triggered, so the hook is in place the first time the child
        // form is brought up.
        fm.FirstBringUpHook = ChildFormFirstBringUp;
        fm.show();
        fm.System_Timer->trigger();
    }
    ~TimerView() {
        // The runner is global to TMailThread and captures the address of a HeldJob local to one
        // test. Clearing it here keeps a later test from calling into an object that is gone.
        TMailThread::SetJobRunner(MailJob::Assistant, nullptr);
    }
    void select(int folder) { SelectTreeNodeById(timer->TreeView1, folder); }
    // Handles queued notices until the job's worker is collected.
    bool waitCollected(int job, int ms = 20000) {
        // Returns as soon as the view lets go of the worker, or false once the time is up. It is
        // also true at once when no worker exists, so callers check first that one was started.
        QDeadlineTimer d(ms);
        while (timer->Worker(job) && !d.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return timer->Worker(job) == nullptr;
    }
    // Reads the run count from the database, not from the view's dataset, which may lag behind it.
    int runNo(int job) { return t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=?", {job}); }
};

// A mail-assistant run that holds on until released or asked to stop.
struct HeldJob {
    // Both are atomic because the runner uses them on the worker's thread while the test reads or
    // sets them on its own.
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    HeldJob() {
        // The lambda keeps this, so the object must outlive the runs it starts. It logs before it
        // holds, which means a stopped run does have a line that could reach the box. The loop
        // looks at both flags every 5 ms.
        TMailThread::SetJobRunner(MailJob::Assistant, [this](TMailJobContext& c) {
            ++runs;
            c.Log(QStringLiteral("assistant line"));
            while (!release && !c.StopRequested()) QThread::msleep(5);
        });
    }
};
}  // namespace

TEST(Timer, AutoStartTimersStartAtCreationWithoutARunAndBadIntervalsAreSafe) {
    // Job 1 belongs to TimerLoad, 2 to TimerGenMail, 3 to TimerSend and 4 to TimerGenOrder. The
    // four rows cover a normal interval, a negative one, zero, and one far too large.
    TimerView v([](TestDb& t) {
        t.exec("UPDATE SYS_TIMER SET AUTOSTART=1, INTERVAL=30 WHERE ID=1");
        t.exec("UPDATE SYS_TIMER SET AUTOSTART=1, INTERVAL=0 WHERE ID=3");
        t.exec("UPDATE SYS_TIMER SET AUTOSTART=1, INTERVAL=-5 WHERE ID=2");
        t.exec("UPDATE SYS_TIMER SET AUTOSTART=1, INTERVAL=2000000000 WHERE ID=4");
    });
    EXPECT_TRUE(v.timer->TimerLoad->isActive());
    EXPECT_EQ(v.timer->TimerLoad->interval(), 30 * 60000);
    EXPECT_FALSE(v.timer->TimerSend->isActive());     // 0 minutes never fires
    EXPECT_FALSE(v.timer->TimerGenMail->isActive());  // nor does a negative interval
    EXPECT_TRUE(v.timer->TimerGenOrder->isActive());  // clamped, not overflowed
    // QTimer takes its interval as an int of milliseconds, which holds 35,791 whole minutes at
    // most. 2,000,000,000 minutes would be 1.2e14 ms, so the value is cut to the maximum before it
    // is multiplied.
    EXPECT_EQ(v.timer->TimerGenOrder->interval(), int(TimerIntervalMaxMinutes * 60000));
    // Arming a timer is not a run: no worker exists and no run is counted until a tick or run-now.
    for (int job = 1; job <= 4; ++job) {
        EXPECT_EQ(v.timer->Worker(job), nullptr) << job;
        EXPECT_EQ(v.runNo(job), 0) << job;
    }
    // Starting a stopped timer by hand does not run its job either; the icon follows the timer.
    v.select(395);
    ASSERT_EQ(v.timer->CurrentJobId(), 3);
    // Job 3 still has the interval 0 from above, with which its timer did not start. The row is
    // changed behind the open dataset, so the dataset is refreshed before the actions are worked
    // out from it.
    v.t.exec("UPDATE SYS_TIMER SET INTERVAL=15 WHERE ID=3");
    v.timer->Child_CDS.Refresh(true);
    v.timer->SetActionStatus();
    EXPECT_TRUE(v.timer->Action_StartTimer->isEnabled());
    EXPECT_FALSE(v.timer->Action_StopTimer->isEnabled());
    v.timer->Action_StartTimer->trigger();
    EXPECT_TRUE(v.timer->TimerSend->isActive());
    EXPECT_EQ(v.timer->Worker(3), nullptr);
    // Icons are compared as pixels because QIcon has no equality. The lambda draws the node's
    // present icon at each call, while the folder picture is taken once as the yardstick.
    const auto picture = [&] { return v.timer->TreeView1.Selected()->icon().pixmap(16).toImage(); };
    const QImage folder = TFolderTree::FolderIcon(v.timer->TreeView1.Data(v.timer->TreeView1.Selected()).ImgIndex).pixmap(16).toImage();
    EXPECT_FALSE(v.timer->TreeView1.Selected()->icon().isNull());
    EXPECT_NE(picture(), folder);  // the running mark
    EXPECT_FALSE(v.timer->Action_StartTimer->isEnabled());
    // The settings cannot be opened while the timer runs; it has to be stopped first.
    EXPECT_FALSE(v.timer->Action_Update->isEnabled());
    v.timer->Action_StopTimer->trigger();
    EXPECT_FALSE(v.timer->TimerSend->isActive());
    EXPECT_EQ(picture(), folder);  // back to the folder picture the other timers show

    // Just the value 1 reads as automatic. Another number such as 2 reads as manual, and null
    // gives an empty text.
    const std::pair<QVariant, QString> texts[] = {{1, "自动"}, {0, "手动"}, {2, "手动"}, {QVariant(), ""}};
    for (const auto& [value, text] : texts) EXPECT_EQ(TfmTimer::AutoStartText(value), text);
}

TEST(Timer, RunNowPutsTheWorkersLogInTheJobsBoxAndCountsTheRun) {
    TimerView v([](TestDb& t) {
        // An account whose server refuses the connection: a real run with a real log line.
        QFile om(t.folder.file("OM.txt"));
        // Appending keeps the settings already in the file, and the leading line break puts the
        // section header on its own line even if the file does not end with one.
        om.open(QIODevice::Append);
        om.write("\n[Mail]\nPop3Port=9\n");
        om.close();
        t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,POP3,SMTP,ACCT,PASSWD,SMTPAUTH,SSL,DEFACCT,LOADORDER) "
               "VALUES (101,'nobody@test','127.0.0.1','127.0.0.1','nobody','',0,0,1,0)");
    });
    v.select(393);
    ASSERT_EQ(v.timer->CurrentJobId(), 1);
    EXPECT_EQ(v.timer->stackMemo->currentWidget(), v.timer->MemoLoad);
    v.timer->SetActionStatus();
    EXPECT_TRUE(v.timer->Action_ExecuteNow->isEnabled());
    EXPECT_FALSE(v.timer->Action_TerminateProcess->isEnabled());
    v.timer->Action_ExecuteNow->trigger();
    // Holds however fast the run fails, because the worker is collected through a queued notice
    // and no events are handled until waitCollected.
    ASSERT_NE(v.timer->Worker(1), nullptr);
    EXPECT_FALSE(v.timer->Action_ExecuteNow->isEnabled());
    EXPECT_TRUE(v.timer->Action_TerminateProcess->isEnabled());
    ASSERT_TRUE(v.waitCollected(1));
    EXPECT_TRUE(v.timer->MemoLoad->toPlainText().contains("nobody@test")) << v.timer->MemoLoad->toPlainText().toStdString();
    EXPECT_TRUE(v.timer->MemoSend->toPlainText().isEmpty());
    EXPECT_EQ(v.runNo(1), 1);
    EXPECT_FALSE(MailJobBusy::IsBusy(1));
    // A second run appends after the first run's lines.
    const int lines = v.timer->MemoLoad->blockCount();
    // Calls the tick handler directly instead of waiting for the interval. It takes the job
    // number, so the same method serves the other jobs too.
    v.timer->TimerLoadTimer(1);
    ASSERT_TRUE(v.waitCollected(1));
    // The count has to grow: a box that was replaced instead of appended to would show the same
    // number of lines again.
    EXPECT_GT(v.timer->MemoLoad->blockCount(), lines);
    EXPECT_EQ(v.runNo(1), 2);
    // A refused connection is reported in the log alone, with no message on screen.
    EXPECT_TRUE(v.p.records.empty());
}

TEST(Timer, ATickWhileTheJobRunsStartsNothingAndStoppingDiscardsTheLogWhileTheRunStillCounts) {
    TimerView v;
    HeldJob job;
    v.select(394);
    ASSERT_EQ(v.timer->CurrentJobId(), 2);
    v.timer->TimerLoadTimer(2);
    TMailThread* first = v.timer->Worker(2);
    ASSERT_NE(first, nullptr);
    // The job is busy for every starter in the program: the timer, run-now and the wizard.
    v.timer->TimerLoadTimer(2);
    v.timer->Action_ExecuteNow->trigger();
    EXPECT_EQ(v.timer->Worker(2), first);
    EXPECT_TRUE(MailJobBusy::IsBusy(2));
    EXPECT_FALSE(MailJobBusy::Take(2));
    // A notice that is not the current worker's is ignored.
    v.timer->MailThreadNotice(2, first->Serial() + 1000);
    EXPECT_EQ(v.timer->Worker(2), first);

    // Refused: the worker runs on.
    v.p.confirmAnswers = {false};
    v.timer->Action_TerminateProcess->trigger();
    EXPECT_EQ(v.timer->Worker(2), first);
    EXPECT_EQ(v.p.texts(), QStringList{"邮件助理进程仍在进行中,确认要中断进程吗?"});
    v.p.clear();
    v.p.confirmAnswers = {true};
    // The job is not released here, so the run can end just by seeing the stop request in its
    // loop. The worker is already gone when the action returns.
    v.timer->Action_TerminateProcess->trigger();
    EXPECT_EQ(v.timer->Worker(2), nullptr);
    EXPECT_EQ(v.p.texts(), (QStringList{"邮件助理进程仍在进行中,确认要中断进程吗?",
                                        "您选择了要强行中断正在进行中的进程，系统在中断过程中可能出现短期无反应现象，请耐心等待."}));
    // The stopped worker's own notice arrives afterwards and finds nothing.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(v.timer->MemoGenMail->toPlainText().isEmpty());
    // The run is counted although its log was thrown away.
    EXPECT_EQ(v.runNo(2), 1);
    EXPECT_FALSE(MailJobBusy::IsBusy(2));
    EXPECT_EQ(job.runs, 1);

    // Free again: the next tick runs, and its log arrives.
    job.release = true;
    v.timer->TimerLoadTimer(2);
    ASSERT_TRUE(v.waitCollected(2));
    // Exactly one line: had the stopped run's log been kept, the text would appear twice.
    EXPECT_EQ(v.timer->MemoGenMail->toPlainText(), "assistant line");
    EXPECT_EQ(v.runNo(2), 2);
}

TEST(Timer, TheSettingsDialogWritesOnlyWhatChanged) {
    TimerView v;
    v.select(395);
    ASSERT_EQ(v.timer->CurrentJobId(), 3);
    // The last two columns are what the database must hold afterwards. The cancelled case enters 5
    // and off but still expects the 45 and 1 of the case before it.
    struct Case {
        bool save;
        int interval;
        bool autoStart;
        int expectInterval, expectAuto;
    } cases[] = {
        {true, 45, true, 45, 1},
        {false, 5, false, 45, 1},  // cancelled
        {true, 45, false, 45, 0},
    };
    for (const Case& c : cases) {
        // Queued before the action is triggered, because the action opens a modal dialog and
        // returns when that closes. The lambda runs inside the dialog's own event loop, so
        // capturing the loop variable by reference is sound.
        QTimer::singleShot(0, [&] {
            auto* d = v.timer->findChild<TfmTimerUpdate*>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "设置定时器");
            EXPECT_EQ(d->edName->text(), "发送邮件");
            EXPECT_TRUE(d->edName->isReadOnly());
            d->edInterval->setValue(c.interval);
            d->cbAutoStart->setChecked(c.autoStart);
            (c.save ? d->btnSave : d->btnCancel)->click();
        });
        v.timer->Action_Update->trigger();
        EXPECT_EQ(v.t.count("SELECT INTERVAL FROM SYS_TIMER WHERE ID=3"), c.expectInterval);
        EXPECT_EQ(v.t.count("SELECT AUTOSTART FROM SYS_TIMER WHERE ID=3"), c.expectAuto);
        // The view's own dataset must follow the database without a refresh from the test.
        EXPECT_EQ(v.timer->Child_CDS.Value("INTERVAL").toInt(), c.expectInterval);
    }
    // A run finished meanwhile by another workstation is not overwritten by the dialog.
    v.t.exec("UPDATE SYS_TIMER SET RUNNO=7 WHERE ID=3");
    QTimer::singleShot(0, [&] {
        auto* d = v.timer->findChild<TfmTimerUpdate*>();
        d->edInterval->setValue(20);
        d->btnSave->click();
    });
    v.timer->Action_Update->trigger();
    EXPECT_EQ(v.t.count("SELECT RUNNO FROM SYS_TIMER WHERE ID=3"), 7);
    EXPECT_EQ(v.t.count("SELECT INTERVAL FROM SYS_TIMER WHERE ID=3"), 20);
}

TEST(Timer, ClearingALogAndExportingItWritesAnEmptyFile) {
    TimerView v;
    v.select(393);
    QString target = v.t.folder.file("log.txt");
    // Stands in for the save dialog and hands back the path without showing anything.
    v.dialogs.Save = [&](const QString&) { return target; };
    v.timer->MemoLoad->appendPlainText("line one\nline two");
    v.timer->btnExport->click();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The box holds no line break after its last line; the export ends both lines with one.
    EXPECT_EQ(f.readAll(), "line one\nline two\n");
    f.close();
    EXPECT_EQ(v.p.last(), "日志已被保存到文件: " + target);

    v.p.confirmAnswers = {false};
    v.timer->btnClear->click();
    EXPECT_FALSE(v.timer->MemoLoad->toPlainText().isEmpty());
    v.p.confirmAnswers = {true};
    v.timer->btnClear->click();
    EXPECT_EQ(v.p.last(), "确认要清除当前日志吗?");
    EXPECT_TRUE(v.timer->MemoLoad->toPlainText().isEmpty());
    v.timer->btnExport->click();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second export goes to the same path, so the 18 bytes of the first must be cut off and
    // not just left in place.
    EXPECT_EQ(f.size(), 0);
}

TEST(Timer, TheEndOfTheProgramStopsTheTimersAndWaitsForRunningWorkersWithoutQuestions) {
    // No WHERE clause, so all four jobs start their timers. Ten minutes is long enough that none
    // fires during the test.
    TimerView v([](TestDb& t) { t.exec("UPDATE SYS_TIMER SET AUTOSTART=1, INTERVAL=10"); });
    HeldJob job;
    v.timer->TimerLoadTimer(2);
    // A QPointer turns null when the thread object is deleted, which is how the test later tells
    // deletion from merely being forgotten by the view.
    QPointer<TMailThread> w = v.timer->Worker(2);
    ASSERT_TRUE(w);
    QDeadlineTimer d(5000);
    while (job.runs == 0 && !d.hasExpired()) QThread::msleep(5);
    // The job is never released, so it ends through the stop request, well within the 5 seconds
    // allowed.
    EXPECT_EQ(TWorkerRegistry::instance().stopAll(5000), 0);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_FALSE(v.timer->TimerOf(j)->isActive()) << j;
        EXPECT_EQ(v.timer->Worker(j), nullptr) << j;
    }
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(v.p.records.empty());
    EXPECT_FALSE(MailJobBusy::IsBusy(2));
}

TEST(Timer, TheAssistantsRunNowMailsTheDueOrdersUnderTheLoginAndLogsInItsBox) {
    // No runner is installed here, so the real assistant works. All mail types are switched off
    // and one is switched on again, for status 351 at 0 days; the order is in 351 and paid today,
    // so it is due at once.
    TimerView v([](TestDb& t) {
        t.exec("UPDATE SYS_MAILTYPE SET ENABLED=0");
        t.exec("UPDATE SYS_MAILTYPE SET ENABLED=1, ORDERSTATUS='351', DAYS='0' WHERE ID=1");
        t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@example.com')");
        t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
        t.exec("INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,PAIDMAIL) VALUES (1,351,901,1,CURRENT_DATE,0)");
    });
    v.select(394);
    ASSERT_EQ(v.timer->CurrentJobId(), 2);
    v.t.dm->Curr_User_ID = 5;  // the login the run is started under
    v.timer->Action_ExecuteNow->trigger();
    v.t.dm->Curr_User_ID = 0;  // a change of user meanwhile does not reach the running job
    ASSERT_TRUE(v.waitCollected(2));
    EXPECT_TRUE(v.timer->MemoGenMail->toPlainText().contains(" Generate [ann@example.com] : "))
        << v.timer->MemoGenMail->toPlainText().toStdString();
    EXPECT_EQ(v.t.count("SELECT PAIDMAIL FROM SO_ORDER WHERE ID=1"), 1);
    // The order log must name user 5, the login at the start of the run, and not 0, which was
    // current while the job went on.
    EXPECT_EQ(v.t.count("SELECT SYS_USER_ID FROM SO_ORDERLOG WHERE SO_ORDER_ID=1"), 5);
    EXPECT_EQ(v.runNo(2), 1);
}
