// Flags on the customer list offscreen on a real database: the "Set Flag" menu, a flag put on a
// multi-selection in one transaction (a failing row leaves every row as it was), a pending edit
// untouched by it, new flags from the dialog, system flags kept.
#include "records/uFlags.h"
#include "records/ui/uFlag.h"
#include "records/ui/uFlagImages.h"
#include "sales/ui/uCust.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QStringList texts(const QMenu* menu) { return ui_input::menuTexts(menu); }

class Flags : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    std::unique_ptr<TfmCust> f;
    void SetUp() override {
        InstallFlagHooks();
        for (int i = 1; i <= 3; ++i)
            t.exec(QStringLiteral("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (%1, 205, 'C%1', 'Customer %1')").arg(i));
        f = std::make_unique<TfmCust>(*t.dm);
        f->resize(1100, 750);
        f->show();
        f->FirstBringUp();
        QApplication::processEvents();
    }
    void selectAll() {
        auto* sel = f->DBGrid1->selectionModel();
        for (int r = 0; r < f->DBGrid1->model()->rowCount(); ++r)
            sel->select(f->DBGrid1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int flagged(qint64 flag) { return t.count("SELECT COUNT(*) FROM AR_ACCT WHERE SYS_TABLEFLAG_ID=?", {flag}); }
};
}  // namespace

TEST_F(Flags, MenuAndAFlagOnEverySelectedRow) {
    f->PopupDbGridPopup();
    EXPECT_EQ(texts(f->mnuSetFlag), QStringList({"Clear Flag", "Important", "Follow up", "Starred", "New>>>", "Delete>>>"}));
    const std::vector<TFlag> flags = ReadFlags(t.db(), "AR_ACCT");
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_FALSE(FlagIcon(flags[0].ImgId, flags[0].ImgIdx).isNull()) << "every picture is drawn";

    selectAll();
    FlagItemClick(*f, flags[1].ID);
    EXPECT_EQ(flagged(flags[1].ID), 3);
    const int col = f->DBGrid1->LogicalColumnOfField("SYS_TABLEFLAG_ID");
    ASSERT_GE(col, 0);
    EXPECT_EQ(f->DBGrid1->model()->index(2, col).data(Qt::EditRole).toLongLong(), flags[1].ID) << "the list shows it";

    // "Clear Flag" stores 0.
    FlagItemClick(*f, 0);
    EXPECT_EQ(flagged(0), 3);
}

TEST_F(Flags, AFailingRowLeavesEveryRowAsItWasAndPendingEditsStay) {
    const qint64 flag = ReadFlags(t.db(), "AR_ACCT")[0].ID;
    t.exec("CREATE EXCEPTION TEST_REFUSED 'refused'");
    t.exec("CREATE TRIGGER TEST_NO_FLAG_3 FOR AR_ACCT BEFORE UPDATE AS BEGIN IF (NEW.ID = 3) THEN EXCEPTION TEST_REFUSED; END");
    selectAll();
    EXPECT_FALSE(GuardCall([&] { FlagItemClick(*f, flag); }));
    EXPECT_EQ(flagged(flag), 0) << "all or none";
    t.exec("DROP TRIGGER TEST_NO_FLAG_3");

    // A row being edited keeps its typed change; only the flag column is written.
    f->Child_CDS.First();
    f->Child_CDS.Edit();
    f->Child_CDS.SetValue("NAME", "Typed, not saved");
    f->Child_CDS.Post();
    FlagItemClick(*f, flag);
    EXPECT_EQ(flagged(flag), 3);
    EXPECT_EQ(f->Child_CDS.Value("NAME").toString(), "Typed, not saved");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE NAME='Typed, not saved'"), 0);
}

TEST_F(Flags, NewFlagsAndSystemFlagsKept) {
    // "New>>>": named and saved in the dialog, listed at the next pop-up; cancelled, nothing.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfmFlag*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->cbImg->setCurrentIndex(9);  // Stars
        dlg->ButtonedEdit1->setText("Priority");
        dlg->BitBtn1->click();
    });
    FlagItemClick(*f, 9998);
    const std::vector<TFlag> flags = ReadFlags(t.db(), "AR_ACCT");
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_EQ(flags.back().Title, "Priority");
    EXPECT_EQ(flags.back().ImgId, 10);
    f->PopupDbGridPopup();
    EXPECT_TRUE(texts(f->mnuSetFlag).contains("Priority"));
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TfmFlag*>(QApplication::activeModalWidget())) dlg->BitBtn2->click();
    });
    FlagItemClick(*f, 9998);
    EXPECT_EQ(ReadFlags(t.db(), "AR_ACCT").size(), 4u);

    // A blank name is refused in the dialog.
    TfmFlag blank;
    blank.ButtonedEdit1->clear();
    blank.BitBtn1Click();
    EXPECT_EQ(blank.ImgId, -1);
    EXPECT_EQ(p.texts().last(), "Flag Name cannot be blank");

    // "Delete>>>": the system flag stays, another goes after the question.
    TfmFlagDel del(*t.dm, "AR_ACCT");
    del.DBGrid1->setCurrentCell(0, 0);  // "Important", a system flag
    del.BitBtn1Click();
    EXPECT_EQ(p.texts().last(), "Cannot delete system flags");
    del.DBGrid1->setCurrentCell(1, 0);
    p.confirmAnswers = {true};
    del.BitBtn1Click();
    EXPECT_TRUE(del.Deleted);
    EXPECT_EQ(ReadFlags(t.db(), "AR_ACCT").size(), 3u);
    EXPECT_FALSE(DeleteFlag(*t.dm, flags[0].ID)) << "not even past the dialog";
}
