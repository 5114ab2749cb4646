/*
 * Runs the mail jobs in worker threads, started by timers or by hand, and keeps a log for each. A
 * job ID from 1 to MailJob::Last is the index into FTimers, FWorkers and FMemos alike. A start
 * takes the job's mark in MailJobBusy and fills its worker slot; the worker's notice comes back
 * through the event queue, and collect then appends the log, deletes the worker and releases the
 * mark. Every path that deletes a worker must wait for it, empty the slot and release the mark. A
 * small dialog edits a timer's interval and automatic start.
 */
#include "mail/ui/uTimer.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uWorkers.h"
#include "core/ui/uMainWindowIntf.h"
#include "mail/uMailJobs.h"
#include "mail/uMailThread.h"
#include "records/ui/uDbGrid.h"
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfmTimer::NoteText = QStringLiteral(
    "出于节省数据库磁盘空间考虑, 定时器日志仅为暂时信息,系统不进行数据保存, 在每次开启系统后日志将重新记录,"
    "如需要可以按右面导出键将现有的日志内容导出到外部文件中.");

namespace {
QIcon RunningIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0xa0, 0x43));
    p.setPen(Qt::NoPen);
    // The circle starts at 2 and is 12 pixels wide, which leaves a transparent margin of 2 pixels
    // on each side of the 16-pixel picture.
    p.drawEllipse(2, 2, 12, 12);
    return QIcon(pm);
}
}  // namespace

// ---------------------------------------------------------------- TfmTimerUpdate

TfmTimerUpdate::TfmTimerUpdate(TdmMain& dm, int timerId, QWidget* parent) : QDialog(parent), FDm(dm), FId(timerId) {
    setObjectName(QStringLiteral("fmTimerUpdate"));
    setWindowTitle(QStringLiteral("设置定时器"));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setReadOnly(true);
    edInterval = new QSpinBox(this);
    edInterval->setObjectName(QStringLiteral("edInterval"));
    // 0 can be entered and saved, but StartTimer does not start a timer with that interval.
    edInterval->setRange(0, int(TimerIntervalMaxMinutes));
    cbAutoStart = new QCheckBox(QStringLiteral("系统启动后自动启动"), this);
    cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("定时器"), edName);
    form->addRow(QStringLiteral("间隔(分钟)"), edInterval);
    form->addRow(QString(), cbAutoStart);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    // Save only closes the dialog as accepted. The caller has to call ApplyChanges afterwards to
    // write the values.
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT ID,NAME,AUTOSTART,INTERVAL FROM SYS_TIMER WHERE ID=?"), {FId});
    if (q.next()) {
        edName->setText(q.value(1).toString());
        FAutoStart = q.value(2).toInt();
        FInterval = q.value(3).toInt();
    }
    // A stored interval outside the range is shown at the nearest bound: -5 appears as 0, and
    // ApplyChanges then sees a difference and writes the 0.
    edInterval->setValue(std::clamp<qint64>(FInterval, 0, TimerIntervalMaxMinutes));
    cbAutoStart->setChecked(FAutoStart == 1);
}

// Updates only the columns that changed and returns false if there are none, so the caller can
// skip its refresh. Ticking the box alone gives "SET AUTOSTART=? WHERE ID=?" with the values 1 and
// the timer's ID.
bool TfmTimerUpdate::ApplyChanges() {
    QStringList sets;
    QVariantList binds;
    if (edInterval->value() != FInterval) {
        sets << QStringLiteral("INTERVAL=?");
        binds << edInterval->value();
    }
    const int autoStart = cbAutoStart->isChecked() ? 1 : 0;
    // Any stored value other than 1 counts as off, so leaving the box unticked does not rewrite
    // such a value.
    if (autoStart != (FAutoStart == 1 ? 1 : 0)) {
        sets << QStringLiteral("AUTOSTART=?");
        binds << autoStart;
    }
    if (sets.isEmpty()) return false;
    // The ID belongs to the last placeholder and must be added after the values of the changed
    // columns.
    binds << FId;
    ExecSql(FDm.SQLConn_Main(), QStringLiteral("UPDATE SYS_TIMER SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ID=?"),
            binds);
    return true;
}

// ---------------------------------------------------------------- TfmTimer

QString TfmTimer::AutoStartText(const QVariant& v) {
    // A missing value stays blank in the grid instead of being shown as a manual start.
    if (v.isNull() || v.toString().isEmpty()) return {};
    return v.toInt() == 1 ? QStringLiteral("自动") : QStringLiteral("手动");
}

// The order matters: the timers and actions come first because SetActionStatus uses them, then the
// log page, and FormCreate last, since it starts timers.
TfmTimer::TfmTimer(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmTimer", .Caption = QStringLiteral("定时器"), .Mode = 2, .Table = "SYS_TIMER", .NameField = "NAME",
               .SelectList = "*", .FilterField = "NOT APPLICABLE", .TreeShow = true, .TreeShowCount = false,
               .PageCaptions = {QStringLiteral("日志")}});
    // The record form's own buttons are not used here.
    for (QAction* a : ToolBar2->actions()) a->setVisible(false);

    for (int job = 1; job <= MailJob::Last; ++job) {
        auto* t = new QTimer(this);
        // Index 0 is empty because job IDs start at 1. A new job needs a name here and in the list
        // of BuildTimerPage.
        t->setObjectName(QStringList{"", "TimerLoad", "TimerGenMail", "TimerSend", "TimerGenOrder", "TimerRemind"}.at(job));
        // job is captured by value, so each timer keeps passing its own ID after the loop has
        // moved on.
        connect(t, &QTimer::timeout, this, Guarded([this, job] { TimerLoadTimer(job); }));
        FTimers[job] = t;
    }
    TimerLoad = FTimers[1];
    TimerGenMail = FTimers[2];
    TimerSend = FTimers[3];
    TimerGenOrder = FTimers[4];
    TimerRemind = FTimers[MailJob::Reminders];

    auto action = [this](QAction*& a, const char* name, const QString& caption, void (TfmTimer::*m)()) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, Guarded(this, m));
    };
    action(Action_ExecuteNow, "Action_ExecuteNow", QStringLiteral("立刻执行"), &TfmTimer::Action_ExecuteNowExecute);
    action(Action_TerminateProcess, "Action_TerminateProcess", QStringLiteral("中断进程"), &TfmTimer::Action_TerminateProcessExecute);
    action(Action_StartTimer, "Action_StartTimer", QStringLiteral("启动定时器"), &TfmTimer::Action_StartTimerExecute);
    action(Action_StopTimer, "Action_StopTimer", QStringLiteral("停止定时器"), &TfmTimer::Action_StopTimerExecute);
    action(Action_Update, "Action_Update", QStringLiteral("设置"), &TfmTimer::Action_UpdateExecute);

    auto dropDown = [this](QToolButton*& b, QMenu*& m, const char* name, const QString& caption) {
        m = new QMenu(this);
        b = new QToolButton(ToolBar2);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setMenu(m);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ToolBar2->addWidget(b);
    };
    dropDown(btnTimerFunc, popTimerFunc, "btnTimerFunc", QStringLiteral("定时器功能"));
    popTimerFunc->addActions({Action_ExecuteNow, Action_TerminateProcess});
    popTimerFunc->addSeparator();
    popTimerFunc->addActions({Action_StartTimer, Action_StopTimer});
    dropDown(btnTimerSetting, popUpdate, "btnTimerSetting", QStringLiteral("定时器设置"));
    popUpdate->addAction(Action_Update);
    dropDown(btnSysSetting, popSysSetting, "btnSysSetting", QStringLiteral("系统设置"));
    SysOption_MailAcct = popSysSetting->addAction(QStringLiteral("邮件帐号设置"));
    SysOption_MailAssis = popSysSetting->addAction(QStringLiteral("邮件助理设置"));
    SysOption_MailFilter = popSysSetting->addAction(QStringLiteral("邮件过滤器设置"));
    QAction* settings = popSysSetting->addAction(QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("SysOption_MailSettings"));
    // 98, 99 and 100 are the numbers in MailOptionPage; page 3 is not among those that
    // ShowMailOptionPage handles.
    const std::pair<QAction*, int> pages[] = {
        {SysOption_MailAcct, 3}, {SysOption_MailAssis, 99}, {SysOption_MailFilter, 100}, {settings, 98}};
    for (const auto& [a, page] : pages)
        connect(a, &QAction::triggered, this, Guarded([this, page = page] {
            if (IMainWindow* m = MainWindowOf(this)) m->OpenOptionsPage(page);
        }));
    // Timers and workers change state while the menus are closed, so the enabled states are worked
    // out again each time one opens.
    for (QMenu* m : {popTimerFunc, popUpdate, PopupTreeView, PopupDbGrid})
        connect(m, &QMenu::aboutToShow, this, Guarded(this, &TfmTimer::SetActionStatus));
    connect(popUpdate, &QMenu::aboutToShow, this, Guarded(this, &TfmTimer::popUpdatePopup));
    const QList<QAction*> own{Action_ExecuteNow, Action_TerminateProcess, Action_StartTimer, Action_StopTimer};
    for (QMenu* m : {PopupTreeView, PopupDbGrid}) {
        // In an empty menu this is null, and insertActions then appends. The same action objects
        // serve both popup menus and the toolbar menu, so enabling one takes effect everywhere.
        QAction* first = m->actions().value(0);
        m->insertActions(first, own);
        m->insertSeparator(first);
    }

    // A counted run (not a wizard's) wrote its run number and time into its row.
    connect(&TMailJobNotifier::instance(), &TMailJobNotifier::Finished, this, Guarded([this](int, int accountId) {
        // Reads the rows again only if no edit is open and no change is waiting, so that a run
        // ending in the background does not disturb the user's input.
        if (accountId <= 0 && Child_CDS.Active() && !MasterEditing() && Child_CDS.ChangeCount() == 0) Child_CDS.Refresh();
    }));

    BuildTimerPage();
    InitControls();
    // Whoever ends the program stops the timers first, then waits for their workers.
    TWorkerRegistry::instance().addStopHook(this, [this] { GuardCall([this] { StopAllWithoutQuestions(); }); });
    FormCreate();
}

// Interrupts and waits for each remaining worker, since a thread object must not be deleted while
// its thread is running. After StopAllWithoutQuestions the slots are already empty and the loop
// finds nothing to do.
TfmTimer::~TfmTimer() {
    StopTimers();
    for (int job = 1; job <= MailJob::Last; ++job)
        if (TMailThread*& w = FWorkers[job]) {
            w->requestInterruption();
            w->wait();
            delete w;
            w = nullptr;
            MailJobBusy::Release(job);
        }
}

// Puts one read-only memo per job into a stack; ShowMemoOfCurrentJob later brings the selected
// job's memo to the front.
void TfmTimer::BuildTimerPage() {
    HidePageBox(gb0);
    auto* holder = new QWidget(pgTs0);
    holder->setObjectName(QStringLiteral("pnTimerLog"));
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lbNote = new QLabel(NoteText, holder);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbNote->setWordWrap(true);
    lay->addWidget(lbNote);
    auto* row = new QHBoxLayout;
    stackMemo = new QStackedWidget(holder);
    stackMemo->setObjectName(QStringLiteral("stackMemo"));
    const char* names[] = {"", "MemoLoad", "MemoGenMail", "MemoSend", "MemoGenOrder", "MemoRemind"};
    for (int job = 1; job <= MailJob::Last; ++job) {
        auto* m = new QPlainTextEdit(stackMemo);
        m->setObjectName(QString::fromLatin1(names[job]));
        m->setReadOnly(true);
        stackMemo->addWidget(m);
        FMemos[job] = m;
    }
    MemoLoad = FMemos[1];
    MemoGenMail = FMemos[2];
    MemoSend = FMemos[3];
    MemoGenOrder = FMemos[4];
    MemoRemind = FMemos[MailJob::Reminders];
    row->addWidget(stackMemo, 1);
    auto* buttons = new QVBoxLayout;
    btnClear = new QPushButton(QStringLiteral("清除日志"), holder);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnExport = new QPushButton(QStringLiteral("导出日志"), holder);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    buttons->addWidget(btnClear);
    buttons->addWidget(btnExport);
    buttons->addStretch();
    row->addLayout(buttons);
    lay->addLayout(row, 1);
    pgTs0->layout()->addWidget(holder);
    connect(btnClear, &QPushButton::clicked, this, Guarded(this, &TfmTimer::btnClearClick));
    connect(btnExport, &QPushButton::clicked, this, Guarded(this, &TfmTimer::btnExportClick));
}

// Rows whose ID is no job or whose interval gives no running time are passed over by StartTimer,
// so they need no test here.
void TfmTimer::FormCreate() {
    // Timers marked for it start with the program; the first run comes one interval later.
    QSqlQuery q = ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT * FROM SYS_TIMER WHERE AUTOSTART=1"));
    while (q.next()) StartTimer(q.value(QStringLiteral("ID")).toInt(), q.value(QStringLiteral("INTERVAL")).toLongLong());
}

// Returns 0 when there is no current row or its ID is not a known job. Callers must test for 0
// before they use the result as an index.
int TfmTimer::CurrentJobId() const {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return 0;
    const int id = Child_CDS.Value(QStringLiteral("ID")).toInt();
    return id >= 1 && id <= MailJob::Last ? id : 0;
}

// Starting a timer that is already running restarts it, so the full interval has to pass again.
void TfmTimer::StartTimer(int jobId, qint64 intervalMinutes) {
    if (jobId < 1 || jobId > MailJob::Last) return;
    // 0 minutes would fire without pause: such a timer never starts.
    const int ms = TimerIntervalMs(intervalMinutes);
    if (ms <= 0) return;
    FTimers[jobId]->setInterval(ms);
    FTimers[jobId]->start();
}

// worker refers to the job's slot in FWorkers and is filled in place. The memo and the text are
// not used; the log reaches its memo in collect. False means that no new run was started.
bool TfmTimer::CreateMailThread(TMailThread*& worker, int jobId, QPlainTextEdit*, const QString&) {
    if (worker) return false;  // still running, or its notice not handled yet: the tick is lost
    // A run of the job elsewhere in the program (the wizard) counts as well.
    if (!MailJobBusy::Take(jobId)) return false;
    worker = new TMailThread(DataModule().SQLConn_Main(), jobId);
    // The order log of the assistant's mails names the user logged in when the run began.
    worker->SetUser(DataModule().Curr_User_ID, DataModule().Curr_User_Name);
    // Connected before the start so that a very short run cannot end unnoticed. The queued
    // connection moves the handling to this window's thread, where collect may wait for the worker
    // and delete it.
    connect(worker, &TMailThread::finished, this, Guarded([this](int job, int serial) { MailThreadNotice(job, serial); }),
            Qt::QueuedConnection);
    worker->start();
    return true;
}

// Accepts a notice only if it belongs to the worker now in the slot. If worker 7 was stopped and
// worker 8 has taken its place, a late notice from 7 does not match and leaves 8 running.
void TfmTimer::MailThreadNotice(int jobId, int serial) {
    if (jobId < 1 || jobId > MailJob::Last) return;
    TMailThread* w = FWorkers[jobId];
    // A stopped worker's notice, or one of an earlier worker, finds no reference of its own.
    if (!w || w->Serial() != serial) return;
    collect(jobId);
    SetActionStatus();
}

void TfmTimer::collect(int jobId) {
    TMailThread*& w = FWorkers[jobId];
    // The notice is sent while the thread may still be finishing, so its end is awaited before the
    // log is read and the object deleted. The slot must not be empty here.
    w->wait();
    const QStringList log = w->ResultLog();
    if (!log.isEmpty()) FMemos[jobId]->appendPlainText(log.join(QLatin1Char('\n')));
    delete w;
    w = nullptr;
    MailJobBusy::Release(jobId);
}

// Returns true if nothing is running or the run was stopped, and false if the user declined.
bool TfmTimer::TerminateThread(TMailThread*& worker, const QString& jobName) {
    if (!worker) return true;
    if (!Prompt::current().confirm(jobName + QStringLiteral("进程仍在进行中,确认要中断进程吗?"))) return false;
    Prompt::current().information(
        QStringLiteral("您选择了要强行中断正在进行中的进程，系统在中断过程中可能出现短期无反应现象，请耐心等待."));
    // Tested again because messages can be handled while the dialogs are open: the run may have
    // ended and been collected. worker is a reference to the slot, so it shows null in that case.
    if (worker) {
        // Read before the delete, because the busy mark can only be released by job ID.
        const int job = worker->JobId();
        worker->requestInterruption();
        worker->wait();
        delete worker;  // its log is discarded
        worker = nullptr;
        MailJobBusy::Release(job);
    }
    SetActionStatus();
    return true;
}

void TfmTimer::StopTimers() {
    for (int job = 1; job <= MailJob::Last; ++job)
        if (FTimers[job]) FTimers[job]->stop();
}

// Asks every worker to stop before waiting for the first one. They wind down side by side, so the
// wait is close to that of the slowest worker, not the sum of all.
void TfmTimer::StopAllWithoutQuestions() {
    StopTimers();
    for (TMailThread* w : FWorkers)
        if (w) w->requestInterruption();
    for (int job = 1; job <= MailJob::Last; ++job)
        if (FWorkers[job]) {
            FWorkers[job]->wait();
            delete FWorkers[job];
            FWorkers[job] = nullptr;
            MailJobBusy::Release(job);
        }
}

// Derives the enabled states from the selected job, its worker and its timer. The timer and the
// worker are independent: a run can be in progress while the timer is stopped. Without a job,
// everything is disabled.
void TfmTimer::SetActionStatus() {
    const int job = CurrentJobId();
    const bool worker = job && FWorkers[job];
    const bool running = job && FTimers[job]->isActive();
    Action_ExecuteNow->setEnabled(job && !worker);
    Action_TerminateProcess->setEnabled(worker);
    Action_StartTimer->setEnabled(job && !running);
    Action_StopTimer->setEnabled(running);
    // The settings can be changed only while the timer is stopped; Action_StartTimerExecute reads
    // the interval from the row at the next start.
    Action_Update->setEnabled(job && !running);
}

void TfmTimer::popUpdatePopup() {
    const QString text = TreeView1.Text(TreeView1.Selected());
    // The entry carries the caption of the selected tree node, so the menu shows which timer would
    // be changed.
    Action_Update->setText(text.isEmpty() ? QStringLiteral("设置") : text);
}

// Changes the picture of the selected node only, so it has to be called again after each change of
// selection or timer state.
void TfmTimer::SetTreeViewIcon() {
    QStandardItem* node = TreeView1.Selected();
    if (!node) return;
    const int job = CurrentJobId();
    // A stopped timer shows its folder picture again, like the other timers.
    node->setIcon(job && FTimers[job]->isActive() ? RunningIcon() : TFolderTree::FolderIcon(TreeView1.Data(node).ImgIndex));
}

void TfmTimer::TimerLoadTimer(int jobId) {
    if (jobId < 1 || jobId > MailJob::Last) return;
    // The result is ignored: if the job is still busy, this tick is dropped and the next one tries
    // again.
    CreateMailThread(FWorkers[jobId], jobId, FMemos[jobId], QString());
    SetActionStatus();
}

void TfmTimer::Action_ExecuteNowExecute() {
    const int job = CurrentJobId();
    if (!job) return;
    // With this window's own worker excluded here, a refusal below means that the job is busy
    // elsewhere in the program, and the user is told so.
    if (FWorkers[job]) return;
    if (!CreateMailThread(FWorkers[job], job, FMemos[job], QString()))
        Prompt::current().information(TMailThread::JobName(job) + QStringLiteral("进程仍在进行中"));
    SetActionStatus();
}

void TfmTimer::Action_TerminateProcessExecute() {
    const int job = CurrentJobId();
    if (job) TerminateThread(FWorkers[job], TMailThread::JobName(job));
}

// Takes the interval from the current row. If it is 0 the timer stays stopped, and the icon and
// actions set afterwards reflect the timer's real state.
void TfmTimer::Action_StartTimerExecute() {
    const int job = CurrentJobId();
    if (job) StartTimer(job, Child_CDS.Value(QStringLiteral("INTERVAL")).toLongLong());
    if (TreeView1.Count() > 0) SetTreeViewIcon();
    SetActionStatus();
}

// Stops future ticks only; a run already in progress goes on to its end.
void TfmTimer::Action_StopTimerExecute() {
    const int job = CurrentJobId();
    if (job) FTimers[job]->stop();
    SetTreeViewIcon();
    SetActionStatus();
}

void TfmTimer::Action_UpdateExecute() {
    const int job = CurrentJobId();
    // Repeats the rule of SetActionStatus, so the dialog does not open for a running timer even if
    // the action was still enabled.
    if (!job || FTimers[job]->isActive()) return;
    TfmTimerUpdate dlg(DataModule(), Child_CDS.Value(QStringLiteral("ID")).toInt(), this);
    if (dlg.exec() != QDialog::Accepted) return;
    // Reads the rows again only if something was written, so that the next start uses the new
    // interval.
    if (dlg.ApplyChanges()) Child_CDS.Refresh(true);
}

// Empties the memo of the selected job only. The log exists nowhere else in this window, hence the
// question first.
void TfmTimer::btnClearClick() {
    const int job = CurrentJobId();
    if (!job) return;
    if (Prompt::current().confirm(QStringLiteral("确认要清除当前日志吗?"))) FMemos[job]->clear();
}

void TfmTimer::btnExportClick() {
    const int job = CurrentJobId();
    if (!job) return;
    const QString file =
        Dialogs::current().saveFile(this, QStringLiteral("导出日志"), QString(), QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (file.isEmpty()) return;
    // QSaveFile writes to a temporary file and replaces the target at commit, so an error before
    // that leaves an existing file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) throw DbError(f.errorString() + QStringLiteral(": ") + file);
    const QString text = FMemos[job]->toPlainText();
    // An empty log still produces a file, but an empty one, without a lone line break.
    if (!text.isEmpty()) f.write((text + QLatin1Char('\n')).toUtf8());
    // Write errors show up here too, because commit fails if an earlier write did.
    if (!f.commit()) throw DbError(f.errorString() + QStringLiteral(": ") + file);
    Prompt::current().information(QStringLiteral("日志已被保存到文件: ") + file);
}

void TfmTimer::ShowMemoOfCurrentJob() {
    if (const int job = CurrentJobId()) stackMemo->setCurrentWidget(FMemos[job]);
}

// The base class goes first because the three steps after it depend on CurrentJobId, which reads
// the current row.
void TfmTimer::TreeView1Change(QStandardItem* node) {
    TfmChild::TreeView1Change(node);
    ShowMemoOfCurrentJob();
    SetTreeViewIcon();
    SetActionStatus();
}

// Selects the timer in the tree and starts its job as the menu entry would. Returns false if the
// ID is no job, the job already has a worker here, or the start is refused.
bool TfmTimer::RunJobNow(int timerFolderId) {
    // The tree is still empty if the window has not been brought up yet, and there would be no
    // node to select.
    if (TreeView1.Count() == 0) ChildFormFirstBringUp(this);
    SelectTreeNodeById(TreeView1, timerFolderId);
    const int job = CurrentJobId();
    if (!job || FWorkers[job]) return false;
    Action_ExecuteNowExecute();
    // Even a run that has already ended still occupies the slot, because its notice waits in the
    // event queue; a filled slot therefore means that the start succeeded.
    return FWorkers[job] != nullptr;
}

// Draws the automatic start column as words instead of its stored number and leaves the other
// columns to the base class. True tells the caller that the cell has been drawn.
bool TfmTimer::DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx, const TField& field) {
    if (field.FieldName() != QLatin1String("AUTOSTART")) return TfmChild::DBGrid1DrawColumnCell(p, opt, idx, field);
    // The passed option is const, so the text is replaced in a copy.
    QStyleOptionViewItem o(opt);
    o.text = AutoStartText(idx.data(Qt::EditRole));
    o.features &= ~QStyleOptionViewItem::HasDisplay;
    o.features |= QStyleOptionViewItem::HasDisplay;
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    return true;
}
