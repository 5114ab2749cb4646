/*
 * Lays out the welcome page and fills it from the database: counts and sales values, to-do items,
 * a bar chart of monthly sales and the latest notices. The constructor only builds and connects
 * widgets; data arrives through the fill methods, called by the refresh buttons, by showEvent()
 * for notices and chart, and by the main window after login for the figures. Notices take a
 * detour: a worker thread downloads a file, the window's own thread stores its contents, and the
 * list is then read from the database. OpenUrl and OpenUnpaid are callbacks set from outside and
 * are tested before each use.
 */
#include "core/ui/uDefault.h"
#include "core/uHelp.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "core/uSettings.h"
#include "sales/uWelcome.h"
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QToolTip>
#include <QCursor>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {
// The text doubles as a fallback: a QToolButton that has no icon shows its text, so the button
// stays readable when the theme lacks "view-refresh".
QToolButton* RefreshButton(QWidget* parent, const char* name, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    b->setText(QStringLiteral("Refresh"));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// A titled box holding a list, with an optional button at the title's right.
QGroupBox* ListBox(QWidget* parent, const QString& title, QListWidget*& list, QToolButton* button = nullptr) {
    auto* box = new QGroupBox(title, parent);
    auto* lay = new QVBoxLayout(box);
    if (button) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(button);
        lay->addLayout(row);
    }
    // list is a reference to the caller's pointer, so this line is what sets members such as
    // lbxCounts. They are not usable before their ListBox() call.
    list = new QListWidget(box);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(list);
    return box;
}
}  // namespace

TfmDefault::TfmDefault(TdmMain& dm, QWidget* parent) : QWidget(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmDefault"));
    setWindowTitle(QStringLiteral("Main"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/invoice.svg")).pixmap(48, 48));
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont f = lbTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    lbTitle->setFont(f);
    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbDate = new QLabel(this);
    lbDate->setObjectName(QStringLiteral("lbDate"));
    lbDate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnHowTo = new QToolButton(this);
    btnHowTo->setObjectName(QStringLiteral("btnHowTo"));
    btnHowTo->setText(QStringLiteral("Help"));
    btnHowTo->setPopupMode(QToolButton::InstantPopup);
    btnHowTo->setVisible(false);  // until the how-to entries are given

    // Made before the boxes because ListBox() puts sbRefreshNotices into its layout, which also
    // moves the button into that box.
    sbRefreshToDo = RefreshButton(this, "sbRefreshToDo", QStringLiteral("Refresh Statistical Data"));
    sbRefreshChart = RefreshButton(this, "sbRefreshChart", QStringLiteral("Refresh Chart"));
    sbRefreshNotices = RefreshButton(this, "sbRefreshNotices", QStringLiteral("Refresh Notices"));
    gbCounts = ListBox(this, QStringLiteral("Record Counts"), lbxCounts);
    gbValues = ListBox(this, QStringLiteral("Sales Values"), lbxValues);
    gbToday = ListBox(this, QStringLiteral("Today's Task"), lbxToday);
    gbRecent = ListBox(this, QStringLiteral("Recent Task"), lbxRecent);
    gbNotices = ListBox(this, QStringLiteral("Notices and Resources"), lbxNotices, sbRefreshNotices);
    // Undoes the NoSelection that ListBox() sets, since notices are meant to be clicked. Wrapping
    // without a horizontal bar folds a long notice onto several lines.
    lbxNotices->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxNotices->setWordWrap(true);
    lbxNotices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbxNotices->setCursor(Qt::PointingHandCursor);

    gbChart = new QGroupBox(QStringLiteral("Monthly Sales Value Chart"), this);
    auto* chartLay = new QVBoxLayout(gbChart);
    auto* chartBar = new QHBoxLayout;
    chartBar->addStretch();
    chartBar->addWidget(sbRefreshChart);
    chartLay->addLayout(chartBar);
    chartView = new QChartView(gbChart);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(220);
    chartLay->addWidget(chartView, 1);

    auto* head = new QHBoxLayout;
    head->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->addWidget(lbTitle);
    names->addWidget(lbDate);
    names->addWidget(lbInfo);
    head->addLayout(names, 1);
    head->addWidget(sbRefreshToDo, 0, Qt::AlignTop);
    head->addWidget(btnHowTo, 0, Qt::AlignTop);
    sbRefreshToDo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* grid = new QGridLayout;
    grid->addWidget(gbCounts, 0, 0);
    grid->addWidget(gbValues, 0, 1);
    grid->addWidget(gbToday, 0, 2);
    grid->addWidget(gbRecent, 0, 3);
    // The chart covers columns 0 to 2 of the second row and the notices column 3; the row stretch
    // gives both whatever height the fixed lists above leave.
    grid->addWidget(gbChart, 1, 0, 1, 3);
    grid->addWidget(gbNotices, 1, 3);
    grid->setRowStretch(1, 1);
    // Four to five lines each: the chart takes the rest.
    for (QListWidget* l : {lbxCounts, lbxValues, lbxToday, lbxRecent})
        l->setFixedHeight(l->fontMetrics().height() * 5 + 8);
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->addLayout(head);
    lay->addLayout(grid, 1);

    // Called without an argument, so recomputePaid is true here, unlike at login.
    connect(sbRefreshToDo, &QToolButton::clicked, this, Guarded([this] { sbRefreshToDoClick(); }));
    connect(sbRefreshChart, &QToolButton::clicked, this, Guarded([this] { RefreshChart(); }));
    connect(sbRefreshNotices, &QToolButton::clicked, this, Guarded([this] { refreshAnnounceMents(true); }));
    // OpenUnpaid is tested at the click because it can be set after the constructor has run. The
    // row is recognised by the start of its text, the same test FillStatsBox() uses for the tool
    // tip; the two must stay alike.
    connect(lbxCounts, &QListWidget::itemClicked, this, Guarded([this](QListWidgetItem* item) {
        if (item && OpenUnpaid && item->text().startsWith(QLatin1String("Unpaid Invoices"))) OpenUnpaid();
    }));
    // The address comes from the item's UserRole data, stored by refreshAnnounceMents(), and not
    // from the visible text.
    connect(lbxNotices, &QListWidget::itemClicked, this, Guarded([this](QListWidgetItem* item) {
        if (item && OpenUrl) OpenUrl(NoticeAddress(item->data(Qt::UserRole).toString()));
    }));
}

QString TfmDefault::AnnouncementFile() { return GetExePath() + QStringLiteral("Announcement.txt"); }

// The main window creates this page before any login, so a show can come while no connection is
// open; nothing is read then. The guard keeps an exception from escaping into Qt's event handling.
void TfmDefault::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!FDm.SQLConn_Main().isOpen()) return;
    GuardCall([this] {
        refreshAnnounceMents(true);
        RefreshChart();
    });
}

void TfmDefault::sbRefreshToDoClick(bool recomputePaid) {
    FillStatsBox(recomputePaid);
    FillTodoList();
    lbDate->setText(WelcomeDateLine(QDate::currentDate(), BuildSettings().SupportAddress));
}

// The lists are emptied before the read, so if the read throws they stay blank instead of showing
// outdated figures.
void TfmDefault::FillStatsBox(bool recomputePaid) {
    lbxCounts->clear();
    lbxValues->clear();
    const TWelcomeStats s = ReadWelcomeStats(FDm, recomputePaid);
    lbxCounts->addItems(s.Counts);
    // The hint is added only when a click would do something. This has to follow addItems(), which
    // creates the rows it looks for.
    if (OpenUnpaid)
        for (int i = 0; i < lbxCounts->count(); ++i)
            if (lbxCounts->item(i)->text().startsWith(QLatin1String("Unpaid Invoices")))
                lbxCounts->item(i)->setToolTip(QStringLiteral("Click to list the unpaid invoices"));
    lbxValues->addItems(s.Values);
}

// Filled for the user and the day at the time of the call, so it has to run again after a change
// of user.
void TfmDefault::FillTodoList() {
    lbxToday->clear();
    lbxRecent->clear();
    const TTodoSummary t = ReadTodoSummary(FDm, FDm.Curr_User_ID, QDate::currentDate());
    lbxToday->addItems(t.Today);
    lbxRecent->addItems(t.Recent);
}

// Builds a complete new chart and swaps it in at the end. If reading the sales throws, the view
// still holds the old chart.
void TfmDefault::RefreshChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    const std::vector<TMonthSales> months = ChartMonths(ReadMonthlySales(FDm), QDate::currentDate());
    auto* set = new QBarSet(QStringLiteral("Sales"));
    set->setColor(QColor(0x1f, 0x4e, 0x79));
    // Bars, labels and amounts are filled in the same loop and share one index; the hover handler
    // relies on this to find a month's label and text.
    QStringList labels;
    double top = 0;
    QStringList amounts;
    for (const TMonthSales& m : months) {
        *set << m.Amount;
        labels << QString::number(m.Period);
        amounts << m.Text;
        top = std::max(top, m.Amount);
    }
    // Each month's amount, in the chart's format, under the pointer.
    connect(set, &QBarSet::hovered, chartView, [this, amounts, labels](bool on, int index) {
        // The lists are captured by value because the handler outlives this method.
        if (on && index >= 0 && index < amounts.size())
            QToolTip::showText(QCursor::pos(), labels[index] + QStringLiteral(": ") + amounts[index], chartView);
        else
            QToolTip::hideText();
    });
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    chart->addAxis(x, Qt::AlignBottom);
    // Qt Charts attaches an axis only when series and axis already belong to the same chart, hence
    // addSeries() and addAxis() before each attachAxis().
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // Without sales a scale of whole hundreds: 0 to 1 in whole numbers read "0 0 0 1 1 1".
    y->setRange(0, top > 0 ? top * 1.1 : 100);
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Rounds the range set above to even steps: a best month of 1000 gives 0 to 1100 first, which
    // is then widened to round tick values.
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // setChart() takes ownership of the new chart and hands the old one back to the caller, so it
    // must be deleted here, after the swap, or each refresh would leak one.
    QChart* old = chartView->chart();
    chartView->setChart(chart);
    delete old;
}

// With reload the notices file is downloaded and stored first; in either case the list is then
// rebuilt from the database. A failed download therefore still leaves the stored notices on show.
void TfmDefault::refreshAnnounceMents(bool reload) {
    // The wait below runs an event loop, in which another show event can call this method again.
    // FFetching makes such a call skip the download and just list what is stored.
    if (reload && !FFetching) {
        const TBuildSettings b = BuildSettings();
        bool fetched = false;
        if (!b.NoticesUrl.isEmpty()) {
            // Fetched beside the window's work: the loop keeps painting and answering.
            FFetching = true;
            QApplication::setOverrideCursor(Qt::BusyCursor);
            QString error;
            QEventLoop wait;
            // The worker writes to fetched and error and reads b by reference, all locals of this
            // block or the one around it, so the block must not be left before the thread has
            // ended.
            QThread* worker = QThread::create([&] { fetched = GetInetFile(b.NoticesUrl, AnnouncementFile(), b.DownloadTimeout, &error); });
            connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
            worker->start();
            // Painting and timers go on while clicks and keys are held back. The finished signal
            // was connected before the start, so a very quick download still ends this loop.
            wait.exec(QEventLoop::ExcludeUserInputEvents);
            // finished is emitted shortly before the thread really ends; deleting a QThread that
            // still runs would abort the program.
            worker->wait();
            delete worker;
            QApplication::restoreOverrideCursor();
            FFetching = false;
        }
        if (fetched) {
            // Parsing and storing happen here and not in the worker, because a Qt SQL connection
            // may be used only in the thread that opened it.
            QFile f(AnnouncementFile());
            if (f.open(QIODevice::ReadOnly)) StoreNotices(FDm, ParseNotices(f.readAll()));
        }
        // Without a notices address there is nothing to be out of date with.
        gbNotices->setTitle(b.NoticesUrl.isEmpty() ? QStringLiteral("Notices and Resources")
                            : fetched            ? QStringLiteral("Notices and Resources (UpToDate)")
                                                 : QStringLiteral("Notices and Resources (OutDated)"));
    }
    lbxNotices->clear();
    for (const auto& [text, url] : LatestNotices(FDm, 3)) {
        auto* item = new QListWidgetItem(text, lbxNotices);
        item->setData(Qt::UserRole, url);
        item->setToolTip(url);
    }
}
