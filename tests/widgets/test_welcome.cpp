// The wizard frame on a test wizard, the welcome page and the to-do window offscreen on a real
// database.
#include "controls/ui/uPnDbEdit.h"
#include "core/uDmMain.h"
#include "core/uSettings.h"
#include "core/uHelp.h"
#include "core/ui/uDefault.h"
#include "core/ui/uWizard.h"
#include "sales/ui/uUserTodo.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QChartView>
#include <QChart>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <gtest/gtest.h>

namespace {
// A wizard with up to three titled pages, enough to drive the frame's buttons and step labels. The
// constructor registers all steps and pages before it builds the flow, and bold() tells the tests
// which step is marked as current.
class TTestWizard : public TfmWizard {
public:
    explicit TTestWizard(int pages) {
        const QStringList names = {"Account", "Download", "Done"};
        // Pages are numbered from 1 and names from 0, so page 1 takes "Account". There are three
        // names, so pages must not exceed 3.
        for (int i = 1; i <= pages; ++i) {
            FStepList << names[i - 1];
            AddPage(i, QStringLiteral("Step %1 of the test").arg(i));
        }
        // Both calls follow the loop so that the labels and button states are worked out from the
        // full set of steps.
        constructFlow();
        SetButtons();
    }
    // Returns a list, not a single text, so that no marked step, or two at once, also fails the
    // comparison.
    QStringList bold() const {
        QStringList out;
        for (QLabel* l : StepLabels())
            if (l->font().bold()) out << l->text();
        return out;
    }
};
}  // namespace

TEST(Wizard, ButtonsCaptionsAndTheCurrentStep) {
    TTestWizard w(3);
    ASSERT_EQ(w.StepLabels().size(), 3);
    EXPECT_EQ(w.StepLabels()[1]->property("tag").toInt(), 502);
    EXPECT_LT(w.StepLabels()[0]->x(), w.StepLabels()[1]->x());
    EXPECT_FALSE(w.btnBack->isEnabled());
    EXPECT_EQ(w.btnNext->text(), "Next >>");
    EXPECT_EQ(w.lbTopCaption->text(), "Step 1 of the test");
    EXPECT_EQ(w.bold(), QStringList({"Account"}));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_TRUE(w.btnBack->isEnabled());
    EXPECT_EQ(w.bold(), QStringList({"Download"}));
    EXPECT_EQ(w.lbTopCaption->text(), "Step 2 of the test");
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.btnNext->text(), "Finish");
    // Back from the third page lands on the second, which is index 1. Of the two Next clicks that
    // follow, the first returns to the last page and the second acts as Finish.
    QTest::mouseClick(w.btnBack, Qt::LeftButton);
    EXPECT_EQ(w.pgMain->currentIndex(), 1);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_TRUE(w.FCloseOnSuccess);
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // The single page is first and last at once; cancelling it must leave the success flag unset.
    TTestWizard one(1);
    EXPECT_EQ(one.btnNext->text(), "Finish") << "a one-page wizard finishes at once";
    QTest::mouseClick(one.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(one.FCloseOnSuccess);
}

TEST(WelcomePage, StatisticsTodoAndNotices) {
    TestDb t;
    ScriptedPrompt p;
    // The sales value expected below is 50 at rate 1, so 50.00; the tax of 5 does not change it.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, AMTTAX, INVOICEDATE) VALUES (1, 'I1', 1, 50, 5, CURRENT_DATE)");
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT, DUEDATE) VALUES (1, 0, 'Send statements', CURRENT_DATE)");
    TfmDefault page(*t.dm);
    QStringList opened;
    // Set before any notice is clicked, so the address is recorded here for the check below.
    page.OpenUrl = [&](const QString& u) { opened << u; };
    page.sbRefreshToDoClick();
    ASSERT_EQ(page.lbxCounts->count(), 4);
    EXPECT_EQ(page.lbxCounts->item(2)->text(), "Invoices (1) ");
    EXPECT_EQ(page.lbxValues->item(0)->text(), "Sales Value (50.00) ");
    ASSERT_EQ(page.lbxToday->count(), 1);
    // The list shortens the subject: the first ten characters, "Send state", and three dots.
    EXPECT_EQ(page.lbxToday->item(0)->text(), "Send state...");
    EXPECT_TRUE(page.lbDate->text().startsWith("Today is "));
    EXPECT_EQ(page.sbRefreshToDo->toolTip(), "Refresh Statistical Data");

    // No address to fetch from: the stored notices, and nothing to be out of date with. The
    // shipped notices open pages of the guide.
    page.refreshAnnounceMents(true);
    EXPECT_EQ(page.gbNotices->title(), "Notices and Resources");
    ASSERT_EQ(page.lbxNotices->count(), 3);
    // Emits the list's signal directly, since the page is never shown and a real click would need
    // the item's position.
    page.lbxNotices->itemClicked(page.lbxNotices->item(0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(IsHelpFileUrl(opened[0])) << opened[0].toStdString();

    // The chart holds the month's bar.
    page.RefreshChart();
    // Only checks that something is plotted; the bar values are tested in the last test.
    EXPECT_FALSE(page.chartView->chart()->series().isEmpty());
}

TEST(UserTodo, OnlyTheUsersOwnItemsAndNewOnesAreTheirs) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("INSERT INTO SYS_USER (ID, CODE, NAME, PASSWD, DISABLED) VALUES (5, 'ANN', 'Ann', '', 2)");
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT) VALUES (101, 0, 'Mine')");
    // The doubled quote is SQL's escape, so the stored subject is Ann's.
    t.exec("INSERT INTO SYS_USER_TODO (ID, SYS_USER_ID, SUBJECT) VALUES (102, 5, 'Ann''s')");
    TfmUserTodo f(*t.dm);
    f.resize(1000, 700);
    f.show();
    // The form already exists when the user changes, so it has to follow the signal. The ID is set
    // first, so that a handler reading Curr_User_ID finds 5.
    t.dm->Curr_User_ID = 5;
    emit t.dm->LoggedIn(5);
    // Of the two stored items only 102 belongs to user 5.
    ASSERT_EQ(f.Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f.Child_CDS.Value("SUBJECT").toString(), "Ann's");
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    ui_input::type(f.pnSubject, "Call the bank");
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    // Counts in the database, not in the form: the test never enters an owner, so finding user 5
    // on the row shows that the form filled it in.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_USER_TODO WHERE SYS_USER_ID=5 AND SUBJECT='Call the bank'"), 1)
        << p.texts().join('|').toStdString() << " state " << int(f.Child_CDS.State()) << " new enabled "
        << f.btnNew->isEnabled();
    // The subject box takes the page's width.
    EXPECT_GT(f.pnSubject->width(), 500);
}

// The chart plots each month's sales in the home currency, oldest month first, labelled by month.
TEST(WelcomePage, TheChartPlotsEachMonthsSalesInTheHomeCurrency) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, INVOICEDATE) VALUES (1, 'I1', 1, 100, '2026-03-05')");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, INVOICEDATE) VALUES (2, 'I2', 2, 25, '2026-03-20')");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, XRATE, AMTTOTAL, INVOICEDATE) VALUES (3, 'I3', 1, 40.5, '2026-05-01')");
    TfmDefault page(*t.dm);
    page.RefreshChart();
    const QList<QAbstractSeries*> series = page.chartView->chart()->series();
    ASSERT_EQ(series.size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(series[0]);
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->barSets().size(), 1);
    const QBarSet* set = bars->barSets()[0];
    // March and May have invoices and April has none, so there are two bars, not three: an empty
    // month gets no bar.
    ASSERT_EQ(set->count(), 2);
    // Each total is multiplied by its own rate before adding: 100 x 1 + 25 x 2 = 150.
    EXPECT_DOUBLE_EQ(set->at(0), 150.0);  // 100 + 25 at rate 2
    EXPECT_DOUBLE_EQ(set->at(1), 40.5);
    QStringList labels;
    // Other kinds of axis fail the cast and are skipped. Without a category axis labels stays
    // empty and the size check fails.
    for (QAbstractAxis* a : page.chartView->chart()->axes(Qt::Horizontal))
        if (auto* x = qobject_cast<QBarCategoryAxis*>(a)) labels = x->categories();
    ASSERT_EQ(labels.size(), 2);
    // The wording of the labels is left open; they only have to be present and tell the two months
    // apart.
    EXPECT_FALSE(labels[0].isEmpty());
    EXPECT_NE(labels[0], labels[1]);
}
