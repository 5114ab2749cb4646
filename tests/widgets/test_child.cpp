// The record window offscreen, through test descendants over the real invoice (master with
// lines, foldered) and user (no tree) tables: folders, new/save, required fields, detail lines,
// page switching, moving records, sort marks, layout files and button states.
#include "controls/ui/uPnDbEdit.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "data/uDataSource.h"
#include "records/uGridLayout.h"
#include "records/ui/uChild.h"
#include "records/ui/uDialogGetTreeNode.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestWindows.h"
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Writes straight to the database, so a window that is already open does not see the invoice until
// it reloads. The lines carry the given numbers and texts such as "A/1"; without a list the
// invoice has none. Returns the new ID.
int addInvoice(const TestDb& t, int folder, const QString& no, std::initializer_list<int> lines = {}) {
    QSqlQuery q = ExecSql(t.db(), "INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID) VALUES (?, ?, 1) RETURNING ID",
                          {folder, no});
    // The insert returns its ID as a result row, and the query has to be moved onto that row
    // before the value can be read.
    q.next();
    const int id = q.value(0).toInt();
    for (int l : lines)
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC) VALUES (?, ?, ?)", {id, l, no + "/" + QString::number(l)});
    return id;
}

// Gives the text the tree shows for a folder, count included, or an empty string when the folder
// is not in the tree.
QString nodeText(const TfmChild& f, int id) {
    int idx = -1;
    QString caption;
    return FindTreeNodeById(f.TreeView1, id, idx, caption) ? f.TreeView1.Text(f.TreeView1.NodeAt(idx)) : QString();
}

// Titles of the shown columns from left to right. It walks visual positions and turns each into a
// logical index, so moved columns come out in screen order. Sort marks are part of the titles.
QStringList headerTitles(TDBGrid* g) {
    QStringList out;
    const QHeaderView* h = g->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l)) out << g->model()->headerData(l, Qt::Horizontal).toString();
    }
    return out;
}

// A failed ASSERT returns from this helper alone, and it can be used here because the function
// returns void. The calling test goes on after it.
void clickTitle(TDBGrid* g, const QString& field) {
    QHeaderView* h = g->horizontalHeader();
    const int l = g->LogicalColumnOfField(field);
    ASSERT_GE(l, 0) << field.toStdString();
    // The column is scrolled into view first, since a click outside the header's visible part
    // would miss it. The scroll aims at row 0, so the list needs at least one row.
    g->scrollTo(g->model()->index(0, l));
    // The click lands in the middle of the section, away from its edges, where a press would start
    // resizing the column.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(l) + h->sectionSize(l) / 2, 5));
}

void type(TPnDbEdit* c, const QString& text) {
    c->DbEdit()->setFocus();
    c->DbEdit()->selectAll();
    // Typing an empty text would send no keys and leave the old content, so emptying the box takes
    // the Delete key on the selection.
    if (text.isEmpty()) QTest::keyClick(c->DbEdit(), Qt::Key_Delete);
    else QTest::keyClicks(c->DbEdit(), text);
}

// Each test has its own database and prompt. They outlive the windows, which are locals of the
// test bodies and use the data module.
class ChildWindow : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override { TLookupRegistry::Instance().Clear(); }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    // The fixed size keeps the layout the same from run to run, which the tests that click on
    // headers and tabs rely on.
    std::unique_ptr<TfmTestInvoice> invoiceForm() {
        auto f = std::make_unique<TfmTestInvoice>(*t.dm);
        f->resize(1100, 750);
        f->show();
        f->FirstBringUp();
        return f;
    }
};

}  // namespace

TEST_F(ChildWindow, FolderTextsListAndStatusBar) {
    // B goes in before A, so finding A in the first row below shows that the list is sorted by
    // number and not by insertion.
    addInvoice(t, 220, "B", {1, 2});
    addInvoice(t, 220, "A");
    addInvoice(t, 221, "C");
    auto f = invoiceForm();
    // The root has no number behind its text: the three invoices lie in folders below it and are
    // not added up here.
    EXPECT_EQ(nodeText(*f, 5), "Invoices");
    EXPECT_EQ(nodeText(*f, 220), "Sales Invoices (2)");
    EXPECT_EQ(nodeText(*f, 221), "Credit Notes (1)");
    // The test selects no folder, so this is the one the window opens on by itself.
    EXPECT_EQ(f->TreeView1View->currentIndex().data().toString(), "Sales Invoices (2)");
    EXPECT_EQ(f->DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: 2");
    const QStringList titles = headerTitles(f->DBGrid1);
    EXPECT_EQ(titles.value(0), "Flag");
    EXPECT_TRUE(titles.contains("Invoice No. ▲"));
    EXPECT_TRUE(titles.contains("Customer"));
    EXPECT_FALSE(titles.contains("ID"));
    EXPECT_EQ(f->DBGrid1->model()->index(0, f->DBGrid1->LogicalColumnOfField("INVOICENO")).data().toString(), "A");
    EXPECT_EQ(f->edNo->DbEdit()->text(), "A");
    // The detail grid follows the current invoice.
    f->DBGrid1->setCurrentIndex(f->DBGrid1->model()->index(1, 1));
    EXPECT_EQ(f->Child_CDS.Value("INVOICENO").toString(), "B");
    EXPECT_EQ(f->DBGridItem->model()->rowCount(), 2);
    // The layout file's name is made of the user, the window, the data set and the grid, so each
    // grid keeps a file of its own.
    EXPECT_TRUE(QFile::exists(GetDbGridsPath() + "Administrator_fmArTran_Child_CDS_DBGrid1"));
    EXPECT_TRUE(QFile::exists(GetDbGridsPath() + "Administrator_fmArTran_Sub_CDS_DBGridItem"));

    // A root click on a tag-0 tree shows the root's own records.
    f->TreeView1.Select(f->TreeView1.Root());
    EXPECT_EQ(f->CurrentFolderId(), 5);
    EXPECT_EQ(f->StatusPanels[0]->text(), "Record Count: 0");
}

TEST_F(ChildWindow, FolderMenuCreateRenameDelete) {
    auto f = invoiceForm();
    SelectTreeNodeById(f->TreeView1, 222);
    // Answers are queued before the action is triggered, because the question is asked and
    // answered inside trigger().
    p.inputAnswers = {QString("2024")};
    f->N12->trigger();
    EXPECT_EQ(p.records.back().text, "Folder Name|Folder Name");
    // The database gives the new folder its ID, so it is taken from the selection and used for the
    // checks that follow.
    const int id = f->SelectedFolderId();
    EXPECT_EQ(t.scalar("SELECT PARENTID FROM SYS_TREEVIEW WHERE ID=?", {id}).toInt(), 222);
    EXPECT_EQ(f->CurrentFolderId(), id) << "the new folder is selected and opened";
    p.inputAnswers = {QString("2025")};
    f->N13->trigger();
    EXPECT_EQ(nodeText(*f, id), "2025");
    // The invoice is added behind the window's back, whose list of this folder is still empty. The
    // refusal below therefore cannot come from the loaded rows.
    addInvoice(t, id, "X");
    p.clear();
    f->N15->trigger();
    EXPECT_EQ(p.texts(), QStringList{"Selected folder is not empty, cannot delete."});
    t.exec("DELETE FROM AR_TRAN");
    // With the folder empty again the delete asks for confirmation, under the new name 2025.
    p.confirmAnswers = {true};
    f->N15->trigger();
    EXPECT_EQ(p.last(), "Are you sure to delete: 2025?");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID=?", {id}), 0);
    EXPECT_EQ(f->CurrentFolderId(), 222) << "the neighbour (here the parent) is opened";
}

TEST_F(ChildWindow, NewAndSaveThroughTheWindow) {
    // Customer is a required field, so a save can succeed only with an account to refer to.
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (7, 'Acme Ltd')");
    auto f = invoiceForm();
    SelectTreeNodeById(f->TreeView1, 222);
    // The pane collapsed: a new invoice still lands in the selected folder.
    f->Splitter1->setSizes({0, 1100});
    ASSERT_FALSE(f->NavPaneShowing());
    // The generator's value is kept so that the saved record's ID can be checked against it
    // further down.
    const qint64 gen = t.generator("AR_TRAN");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    ASSERT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(f->edNo->DbEdit()->text(), "INV000001");
    EXPECT_FALSE(f->btnNew->isEnabled());
    EXPECT_TRUE(f->btnSave->isEnabled());
    // The folder pane is locked during an edit, so the user cannot leave the folder with an
    // unsaved record.
    EXPECT_FALSE(f->PanelLeft->isEnabled());
    EXPECT_EQ(f->lbChildName->text(), "Invoices - Table in editing mode, please save or cancel the edit first ...");
    type(f->edCust, "7");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_TRUE(p.records.empty()) << p.last().toStdString();
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, INVOICENO, AR_ACCT_ID, INVOICEDATE, SYS_USER_ID FROM AR_TRAN");
    ASSERT_TRUE(q.next());
    // Exactly one number was drawn for the record: the ID is the next one after the value read
    // before New.
    EXPECT_EQ(q.value(0).toLongLong(), gen + 1);
    EXPECT_EQ(q.value(1).toInt(), 222);
    EXPECT_EQ(q.value(2).toString(), "INV000001");
    EXPECT_EQ(q.value(3).toInt(), 7);
    // Date and user were never typed. Both are filled in for a new invoice, with today and the
    // current user's ID.
    EXPECT_EQ(q.value(4).toDate(), QDate::currentDate());
    EXPECT_EQ(q.value(5).toInt(), 0);
    // The folder's count follows the save without a refresh from the menu.
    EXPECT_EQ(nodeText(*f, 222), "Archive (1)");
    EXPECT_EQ(f->lbChildName->text(), "Invoices");
    EXPECT_TRUE(f->PanelLeft->isEnabled());
    // The lookup column shows the account's name for the 7 that was typed.
    EXPECT_EQ(f->DBGrid1->model()->index(0, f->DBGrid1->LogicalColumnOfField("AR_ACCT_ID_LOOKUP")).data().toString(),
              "Acme Ltd");
}

TEST_F(ChildWindow, RequiredFieldRefusalWritesNothing) {
    auto f = invoiceForm();
    const qint64 gen = t.generator("AR_TRAN");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    // New has already put a number in this box, so it has to be emptied to provoke the refusal.
    type(f->edNo, "");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    // Customer is empty as well at this point, yet one message appears: the check stops at the
    // first missing field.
    EXPECT_EQ(p.texts(), QStringList{"[Invoice No.] Field cannot be empty"});
    EXPECT_EQ(p.records.back().kind, "information");
    // The second page's control is reported and its page brought to front.
    type(f->edNo, "N1");
    p.clear();
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    EXPECT_EQ(p.texts(), QStringList{"[Customer] Field cannot be empty"});
    EXPECT_EQ(f->pg->currentWidget(), f->pgTs1);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 0);
    // Two refused saves have drawn no ID. The required fields are checked before a number is
    // taken, so refusals leave no gaps.
    EXPECT_EQ(t.generator("AR_TRAN"), gen);
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
}

TEST_F(ChildWindow, DetailLinesPagesAndButtons) {
    // Line numbers 1 and 5 leave a gap on purpose. The new line must get 6, one above the highest,
    // where counting the lines would give 3.
    const int inv = addInvoice(t, 220, "A", {1, 5});
    auto f = invoiceForm();
    f->pg->setCurrentWidget(f->pgTsItems);
    EXPECT_TRUE(f->SubBtnNew->isEnabled());
    EXPECT_FALSE(f->SubBtnSave->isEnabled());
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    ASSERT_EQ(f->Sub_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(f->edLine->DbEdit()->text(), "6");
    // While a line is unsaved, the invoice list and the toolbar are locked, so the line cannot
    // lose its invoice.
    EXPECT_FALSE(f->DBGrid1->isEnabled());
    EXPECT_FALSE(f->ToolBar2->isEnabled());
    EXPECT_EQ(f->lbChildName->text(), "Invoices - Sub table in editing mode, please save the sub item first ...");
    // A click on another page is refused while the line is unsaved.
    QTabBar* bar = f->pg->tabBar();
    // A real click on the first tab, so that the refusal is tested the way a user meets it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(f->pg->currentWidget(), f->pgTsItems);
    EXPECT_EQ(p.last(), "Sub table in editing mode, please save the sub item first ...");
    type(f->edDesc, "Widget");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=? AND LINE=6 AND ITEMDESC='Widget'", {inv}), 1);
    EXPECT_TRUE(f->DBGrid1->isEnabled());
    EXPECT_EQ(f->DBGridItem->model()->rowCount(), 3);

    // Entering the Items page with a new invoice saves it first, so its lines have a parent.
    f->pg->setCurrentWidget(f->pgTs0);
    // The invoice begun below is saved by a page change, and that save has to pass the required
    // Customer field too.
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (7, 'Acme Ltd')");
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    type(f->edCust, "7");
    // An unsaved invoice cannot take lines yet, so the button stays off until the page change
    // below has saved it.
    EXPECT_FALSE(f->SubBtnNew->isEnabled());
    f->pg->setCurrentWidget(f->pgTsItems);
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 2);
    ASSERT_TRUE(f->SubBtnNew->isEnabled());
    QTest::mouseClick(f->SubBtnNew, Qt::LeftButton);
    // Numbering starts again at 1 for an invoice without lines, whatever the other invoice has
    // reached.
    EXPECT_EQ(f->edLine->DbEdit()->text(), "1");
    type(f->edDesc, "First");
    QTest::mouseClick(f->SubBtnSave, Qt::LeftButton);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=? AND LINE=1", {f->Child_CDS.Value("ID")}), 1);
}

TEST_F(ChildWindow, MoveSortedMultiSelectionToFolder) {
    for (const char* no : {"A", "B", "C", "D"}) addInvoice(t, 220, no);
    auto f = invoiceForm();
    // The clicked column is the one already sorted by, so the click turns the order round instead
    // of choosing a new column.
    clickTitle(f->DBGrid1, "INVOICENO");  // already ascending: now descending
    EXPECT_TRUE(headerTitles(f->DBGrid1).contains("Invoice No. ▼"));
    EXPECT_EQ(f->Child_CDS.ValueAt(0, f->Child_CDS.FieldIndex("INVOICENO")).toString(), "D");
    // Rows 0 and 2 of the sorted list: D and B.
    auto* sel = f->DBGrid1->selectionModel();
    // The Rows flag widens a single cell to its whole row, and Select without Clear adds to what
    // is already selected.
    sel->select(f->DBGrid1->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(f->DBGrid1->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(GridSelectedIds(f->DBGrid1).split(',').size(), 2);
    int pickerCalls = 0;
    // Takes the place of the folder dialog, which would wait for a user. It has to fill both the
    // folder's ID and its position in the tree, and its result says whether a folder was chosen.
    f->FFolderPicker = [&](const TFolderTree& tree, int& id, int& idx) {
        ++pickerCalls;
        QString c;
        id = 222;
        return FindTreeNodeById(tree, 222, idx, c);
    };
    f->N17->trigger();
    EXPECT_EQ(pickerCalls, 1);
    QSqlQuery q = ExecSql(t.db(), "SELECT INVOICENO FROM AR_TRAN WHERE SYS_TREEVIEW_ID=222 ORDER BY INVOICENO");
    QStringList moved;
    while (q.next()) moved << q.value(0).toString();
    // In the unsorted order, rows 0 and 2 would be A and C. Finding B and D shows that the
    // selection is resolved through the sorted list.
    EXPECT_EQ(moved, (QStringList{"B", "D"}));
    // Four invoices less the two moved. Both folders' counts are brought up to date by the one
    // action.
    EXPECT_EQ(nodeText(*f, 220), "Sales Invoices (2)");
    EXPECT_EQ(nodeText(*f, 222), "Archive (2)");
    EXPECT_EQ(f->CurrentFolderId(), 222);
    EXPECT_EQ(f->DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(f->Child_CDS.ValueAt(0, f->Child_CDS.FieldIndex("INVOICENO")).toString(), "D") << "the order survives reopening";
}

TEST_F(ChildWindow, FolderPickerDialog) {
    auto f = invoiceForm();
    f->TreeView1.Tag = 1;
    TfmDialogGetTreeNode dlg(f->TreeView1);
    EXPECT_EQ(dlg.windowTitle(), "Select Folder");
    EXPECT_EQ(dlg.Tree.Count(), f->TreeView1.Count());
    EXPECT_EQ(dlg.SelectedId(), 220);
    dlg.Tree.Select(dlg.Tree.Root());
    EXPECT_EQ(dlg.SelectedId(), 220) << "tag 1 skips the root";
    // With nothing selected, OK must ask for a folder and leave the dialog open; the result of 0
    // shows that it was not accepted.
    dlg.Tree.Select(nullptr);
    dlg.btnOkClick();
    EXPECT_EQ(p.last(), "Please select destination folder");
    EXPECT_EQ(dlg.result(), 0);
    SelectTreeNodeById(dlg.Tree, 222);
    int id = 0, idx = 0;
    // SelectFolderDialog does not return until its dialog is closed, so the clicks are queued
    // beforehand. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        // dlg from above is also a top-level widget of this type, but it was never shown. The
        // visibility test picks out the dialog that is really open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TfmDialogGetTreeNode*>(w); d && d->isVisible()) {
                SelectTreeNodeById(d->Tree, 221);
                d->btnOk->click();
            }
    });
    ASSERT_TRUE(SelectFolderDialog(f->TreeView1, id, idx));
    EXPECT_EQ(id, 221);
    EXPECT_EQ(idx, 2);
}

TEST_F(ChildWindow, SortMarksLayoutFilesAndColumnChooser) {
    addInvoice(t, 220, "A");
    addInvoice(t, 220, "B");
    // The path is built once because the file is read again at the end, after another user has had
    // a window open.
    const QString file = GetDbGridsPath() + "Administrator_fmArTran_Child_CDS_DBGrid1";
    {
        auto f = invoiceForm();
        // Sorting by another column moves the mark there and takes it off the number.
        clickTitle(f->DBGrid1, "AR_TRANTYPE_ID_LOOKUP");
        EXPECT_TRUE(headerTitles(f->DBGrid1).contains("Type ▲"));
        EXPECT_FALSE(headerTitles(f->DBGrid1).contains("Invoice No. ▲"));
        clickTitle(f->DBGrid1, "AR_TRANTYPE_ID_LOOKUP");
        EXPECT_TRUE(headerTitles(f->DBGrid1).contains("Type ▼"));
        EXPECT_EQ(f->FOrderByField, "AR_TRANTYPE_ID_LOOKUP");
        // Hide "Terms" in the chooser: grid and file follow.
        QListWidget* chooser = f->CheckListGridOption;
        QListWidgetItem* terms = nullptr;
        // Items are found by the field name kept in their user data, not by the caption, which is
        // checked separately.
        for (int i = 0; i < chooser->count(); ++i)
            if (chooser->item(i)->data(Qt::UserRole).toString() == "TERM") terms = chooser->item(i);
        ASSERT_NE(terms, nullptr);
        EXPECT_EQ(terms->text(), "Terms");
        terms->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(headerTitles(f->DBGrid1).contains("Terms"));
        const auto saved = ReadGridLayoutFile(file);
        ASSERT_TRUE(saved.has_value());
        // The list is sorted by Type at this point, so its grid title carries a mark; the file
        // must hold the plain title.
        for (const auto& c : *saved) {
            EXPECT_FALSE(c.Title.contains("▲") || c.Title.contains("▼")) << "markers are not saved";
            if (c.FieldName == "TERM") {
                EXPECT_FALSE(c.Visible);
            }
        }
        // Column moved in the grid: chooser and file follow.
        const int from = 1;
        // moveSection takes visual positions: the second column from the left goes to the front.
        f->DBGrid1->horizontalHeader()->moveSection(from, 0);
        EXPECT_EQ(chooser->item(0)->data(Qt::UserRole).toString(), f->DBGrid1->ColumnFields().value(0));
        EXPECT_EQ(ReadGridLayoutFile(file)->front().FieldName, f->DBGrid1->ColumnFields().value(0));
    }
    // A new window of the same user gets the saved layout back.
    auto f = invoiceForm();
    EXPECT_FALSE(headerTitles(f->DBGrid1).contains("Terms"));
    // Another user keeps a layout of his own.
    f.reset();
    // The underscore also separates the parts of the file name. The one inside the user's name is
    // therefore written as %5F, which keeps "bob_fmArTran" from being read as user and window.
    t.dm->Curr_User_Name = "bob_fmArTran";
    auto g = invoiceForm();
    EXPECT_TRUE(headerTitles(g->DBGrid1).contains("Terms"));
    EXPECT_TRUE(QFile::exists(GetDbGridsPath() + "bob%5FfmArTran_fmArTran_Child_CDS_DBGrid1"));
    // The first user's file must still be readable after the other user's window has written its
    // own.
    EXPECT_FALSE(ReadGridLayoutFile(file)->at(0).FieldName.isEmpty());
    // A column added by the field designer makes the old layout invalid: it is replaced.
    g.reset();
    t.dm->Curr_User_Name = "Administrator";
    // The column is added both to the table and to the field descriptions while no window is open,
    // so the next window meets a layout file that does not know it.
    t.exec("ALTER TABLE AR_TRAN ADD UDF_COLOUR VARCHAR(20)");
    t.exec("INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, VISIBLE, UDF) VALUES ('AR_TRAN', 'UDF_COLOUR', 'Colour', 1, 1)");
    auto h = invoiceForm();
    EXPECT_TRUE(headerTitles(h->DBGrid1).contains("Colour"));
    EXPECT_TRUE(headerTitles(h->DBGrid1).contains("Terms")) << "the fresh layout shows every column";
    bool hasColour = false;
    QStringList inFile;
    // Held by name: a range-for over *temporary would read the freed layout.
    const auto fresh = ReadGridLayoutFile(file);
    ASSERT_TRUE(fresh.has_value());
    for (const auto& c : *fresh) {
        // The file is checked as well as the grid, because the replaced layout must have been
        // written back. The names are collected for the failure message.
        hasColour |= c.FieldName == "UDF_COLOUR";
        inFile << c.FieldName;
    }
    EXPECT_TRUE(hasColour) << "file: " << inFile.join(',').toStdString()
                           << "\ngrid: " << h->DBGrid1->ColumnFields().join(',').toStdString();
}

TEST_F(ChildWindow, ConcurrentChangeSurvivesAndFailedSaveKeepsEditing) {
    const int id = addInvoice(t, 220, "A");
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (7, 'Acme Ltd')");
    // The invoice needs a customer, or the save below would be refused for the empty field before
    // reaching the database.
    t.exec("UPDATE AR_TRAN SET AR_ACCT_ID=7 WHERE ID=?", {id});
    auto f = invoiceForm();
    // A second connection plays the other user; its change is made after the window has loaded the
    // row.
    QSqlDatabase other = t.secondConnection("test_second_window");
    ExecSql(other, "UPDATE AR_TRAN SET REF2='theirs' WHERE ID=?", {id});
    type(f->edRef1, "mine");
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    QSqlQuery q = ExecSql(t.db(), "SELECT REF1, REF2 FROM AR_TRAN WHERE ID=?", {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "mine");
    // The window still held the old REF2 when it saved. That "theirs" survives shows that the save
    // wrote the changed field and not the whole row.
    EXPECT_EQ(q.value(1).toString(), "theirs");

    // Deleted elsewhere: the save reports the error and the row stays in editing.
    type(f->edRef1, "again");
    // The row disappears after the edit has begun, so it is the save that finds nothing to update.
    ExecSql(other, "DELETE FROM AR_TRAN WHERE ID=?", {id});
    p.clear();
    QTest::mouseClick(f->btnSave, Qt::LeftButton);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_TRUE(p.records[0].text.contains(QStringLiteral("\"A\" (AR_TRAN ID=%1) was changed or deleted by another user").arg(id)))
        << "the invoice named by its number: " << p.records[0].text.toStdString();
    EXPECT_EQ(f->Child_CDS.State(), TDataSetState::Edit);
    EXPECT_TRUE(f->btnSave->isEnabled());
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    // Cancelling gives up the pending change completely, so no later save tries to write it to the
    // deleted row.
    EXPECT_EQ(f->Child_CDS.ChangeCount(), 0);
}

TEST_F(ChildWindow, PopupMenuStatesAndDeleteRight) {
    auto f = invoiceForm();
    SelectTreeNodeById(f->TreeView1, 221);
    // Runs the menu's preparation directly, which sets the states of its actions without a popup
    // on screen.
    f->PopupDbGridPopup();
    for (QAction* a : f->PopupDbGrid->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(f->btnDel->isEnabled());
    EXPECT_FALSE(f->btnFind->isEnabled()) << "other tool buttons follow an empty list";
    addInvoice(t, 221, "C", {1});
    addInvoice(t, 221, "D");
    // The two invoices were added behind the window, so the folder has to be refreshed before they
    // appear.
    f->MenuItem_TVRefresh->trigger();
    EXPECT_EQ(f->DBGrid1->SelectedCount(), 0);
    f->PopupDbGridPopup();
    EXPECT_TRUE(f->N17->isEnabled());
    EXPECT_EQ(f->DBGrid1->SelectedCount(), 1) << "the current row becomes the selection";
    f->MenuItem_SelectAll->trigger();
    EXPECT_EQ(f->DBGrid1->SelectedCount(), 2);

    f->SetDeleteRight(false);
    EXPECT_FALSE(ShownInItsWindow(f->btnDel));
    // A hidden button is not enough: the action is called directly and must still refuse, with a
    // message and both invoices kept.
    f->Child_DeleteExecute();
    EXPECT_EQ(p.records.back().kind, "information");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 2);
    f->SetDeleteRight(true);
    EXPECT_TRUE(ShownInItsWindow(f->btnDel));
    // One yes for each of the two deletions, queued together.
    p.confirmAnswers = {true, true};
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    QTest::mouseClick(f->btnDel, Qt::LeftButton);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 0);
    // Invoice C had a line, which must go with it.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM"), 0);
    // A folder without records shows its bare name and not a count of 0.
    EXPECT_EQ(nodeText(*f, 221), "Credit Notes");
    // With no invoice left there is nothing a line could belong to, so the line buttons are off
    // too.
    for (QToolButton* b : {f->SubBtnNew, f->SubBtnDel, f->SubBtnSave, f->ItemBtnPrior, f->ItemBtnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(ChildWindow, InsertOnlyControls) {
    // The flags are set before the window is made. A control with flag 1 is shown just while a
    // record is being inserted; with flag 2 it is visible but can be changed just then.
    t.exec("UPDATE SYS_OBJECT SET CTRLFLAG=1 WHERE OBJECT='AR_TRAN' AND FIELD='REF1'");
    t.exec("UPDATE SYS_OBJECT SET CTRLFLAG=2 WHERE OBJECT='AR_TRAN' AND FIELD='INVOICENO'");
    addInvoice(t, 220, "A");
    auto f = invoiceForm();
    EXPECT_FALSE(f->edRef1->isVisibleTo(f.get()));
    EXPECT_FALSE(f->edNo->DbEdit()->isEnabled());
    QTest::mouseClick(f->btnNew, Qt::LeftButton);
    EXPECT_TRUE(f->edRef1->isVisibleTo(f.get()));
    EXPECT_TRUE(f->edNo->DbEdit()->isEnabled());
    // Cancel ends the insert, and the control is hidden again for the existing invoice.
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(f->edRef1->isVisibleTo(f.get()));
}

TEST_F(ChildWindow, TableWithoutTree) {
    TfmTestUser f(*t.dm);
    f.resize(900, 600);
    f.show();
    // There is no folder to select that would load the list, so the table is opened with a
    // condition that every row meets.
    f.OpenMasterWhere("1=1");
    EXPECT_FALSE(f.PanelLeft->isVisibleTo(&f));
    // A table without lines has its Items page removed from the tabs, not merely disabled.
    EXPECT_EQ(f.pg->indexOf(f.pgTsItems), -1);
    // The password is missing from the data set itself and not just hidden in the grid.
    EXPECT_EQ(f.Child_CDS.FindField("PASSWD"), nullptr);
    EXPECT_FALSE(headerTitles(f.DBGrid1).contains("Password"));
    EXPECT_EQ(f.StatusPanels[0]->text(), "Record Count: 1");
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    // The values go straight into the data set, so this test does not depend on which edit
    // controls the window has.
    f.Child_CDS.SetValue("CODE", "ANN");
    f.Child_CDS.SetValue("NAME", "Ann");
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_USER WHERE CODE='ANN'"), 1);
    EXPECT_EQ(f.StatusPanels[0]->text(), "Record Count: 2");
    EXPECT_TRUE(p.records.empty());
}
