#pragma once
// TfmTimer: the mail jobs and their timers. One worker per job at most; its result log
// goes into that job's log box when its notice is handled. Logs live in memory only.
#include "mail/uMailThread.h"
#include "records/ui/uChild.h"
#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QTimer;
class TMailThread;

// The settings of one timer row: name shown, interval and auto-start edited.
class TfmTimerUpdate : public QDialog {
    Q_OBJECT
public:
    TfmTimerUpdate(TdmMain& dm, int timerId, QWidget* parent = nullptr);
    QLineEdit* edName;
    QSpinBox* edInterval;
    QCheckBox* cbAutoStart;
    QPushButton *btnSave, *btnCancel;
    // After a confirmed close: writes the columns that changed; true when something was written.
    bool ApplyChanges();

private:
    TdmMain& FDm;
    int FId;
    int FInterval = 0, FAutoStart = 0;
};

class TfmTimer : public TfmChild {
    Q_OBJECT
public:
    explicit TfmTimer(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmTimer() override;

    static const QString NoteText;
    // The grid's text of AUTOSTART.
    static QString AutoStartText(const QVariant& v);

    // Per job 1..MailJob::Last (index 0 unused).
    TMailThread*& Worker(int jobId) { return FWorkers[jobId]; }
    QTimer* TimerOf(int jobId) const { return FTimers[jobId]; }
    // FMailThread_Load, _GenMail, _Send, _GenOrder are Worker(1..4); the payment reminders are 5.
    QTimer *TimerLoad, *TimerGenMail, *TimerSend, *TimerGenOrder, *TimerRemind;
    QPlainTextEdit *MemoLoad, *MemoGenMail, *MemoSend, *MemoGenOrder, *MemoRemind;
    QStackedWidget* stackMemo;
    QLabel* lbNote;
    QPushButton *btnClear, *btnExport;
    QToolButton *btnTimerFunc, *btnTimerSetting, *btnSysSetting;
    QMenu *popTimerFunc, *popUpdate, *popSysSetting;
    QAction *Action_ExecuteNow, *Action_TerminateProcess, *Action_StartTimer, *Action_StopTimer, *Action_Update;
    QAction *SysOption_MailAcct, *SysOption_MailAssis, *SysOption_MailFilter;

    // The export file for btnExportClick (tests replace it); empty: cancelled.

    // The current row's job id (0 when none).
    int CurrentJobId() const;
    // Selects the job's folder and runs it now; true when a worker was started.
    bool RunJobNow(int timerFolderId);

    void FormCreate();
    bool CreateMailThread(TMailThread*& worker, int jobId, QPlainTextEdit* memo, const QString& filter);
    bool TerminateThread(TMailThread*& worker, const QString& jobName);
    void StopTimers();
    // The end of the program: timers off, then every worker stopped and waited for, no questions.
    void StopAllWithoutQuestions();
    void StartTimer(int jobId, qint64 intervalMinutes);
    void SetActionStatus();
    void SetTreeViewIcon();
    void Action_ExecuteNowExecute();
    void Action_TerminateProcessExecute();
    void Action_StartTimerExecute();
    void Action_StopTimerExecute();
    void Action_UpdateExecute();
    void popUpdatePopup();
    void TimerLoadTimer(int jobId);
    void btnClearClick();
    void btnExportClick();
    void MailThreadNotice(int jobId, int serial);
    void TreeView1Change(QStandardItem* node) override;
    bool DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx,
                               const TField& field) override;

private:
    void BuildTimerPage();
    void ShowMemoOfCurrentJob();
    void collect(int jobId);
    std::array<TMailThread*, MailJob::Last + 1> FWorkers{};
    std::array<QTimer*, MailJob::Last + 1> FTimers{};
    std::array<QPlainTextEdit*, MailJob::Last + 1> FMemos{};
};
