#pragma once
// The welcome page: the window in front when no record window is. Record counts and sales
// values, the user's to-do items, the monthly sales chart, the latest notices and the date line.
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QToolButton;
class QGroupBox;
class TdmMain;
class QChartView;

class TfmDefault : public QWidget {
    Q_OBJECT
public:
    explicit TfmDefault(TdmMain& dm, QWidget* parent = nullptr);

    QLabel *lbTitle, *lbInfo, *lbDate;
    QGroupBox *gbCounts, *gbValues, *gbToday, *gbRecent, *gbChart, *gbNotices;
    QListWidget *lbxCounts, *lbxValues, *lbxToday, *lbxRecent, *lbxNotices;
    QToolButton *sbRefreshToDo, *sbRefreshChart, *sbRefreshNotices, *btnHowTo;
    QChartView* chartView;

    // Opens a notice's address (the main window's web-address rule); tests record it.
    std::function<void(const QString&)> OpenUrl;
    // Opens the invoices still owed (a click on the unpaid count); none: the count is plain text.
    std::function<void()> OpenUnpaid;

    // Statistics, to-do summary and the date line (also after every login).
    // recomputePaid: the paid amounts of every invoice checked first (the refresh button); the
    // login reads them as kept by the receipts' saves.
    void sbRefreshToDoClick(bool recomputePaid = true);
    void FillStatsBox(bool recomputePaid = true);
    void FillTodoList();
    void RefreshChart();
    // reload: fetch the notices file from the maker's address first (waiting without freezing).
    void refreshAnnounceMents(bool reload);
    // The file the notices are fetched into, beside the program.
    static QString AnnouncementFile();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TdmMain& FDm;
    bool FFetching = false;
};
