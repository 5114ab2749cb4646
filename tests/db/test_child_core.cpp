// The record form's rules without its window: folders, new/save/cancel/delete of master and
// detail rows, pending changes, button states, over the real invoice and user tables.
#include "core/DbError.h"
#include "records/uChildCore.h"
#include "records/uSearch.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// The invoice form's configuration with a collapsible navigation pane and a scripted
// required-field check.
class InvoiceCore : public TChildCore {
public:
    // The settings are in place before LoadTree or any New, Save or Delete reads them. Child_CDS
    // then holds the AR_TRAN rows of one folder and Sub_CDS the AR_TRANITEM rows whose AR_TRAN_ID
    // is the current invoice's ID.
    explicit InvoiceCore(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_TRAN";
        FNameField = "INVOICENO";
        FFilterField = "INVOICEDATE";
        FTVShow = true;
        // Puts the folder's row count behind its caption, as in "Sales Invoices (2)". A folder
        // without rows keeps the bare caption.
        FTVShowCount = true;
        FSubTableName = "AR_TRANITEM";
        FSubNameField = "ITEMDESC";
        FSubLinkField = "AR_TRAN_ID";
        // A new detail row takes the highest LINE of its invoice plus one.
        FSubLineField = "LINE";
    }
    bool paneShowing = true;
    // Set to false, it makes Child_SaveExecute stop before a key is drawn or a row written.
    bool masterValid = true;
    bool NavPaneShowing() const override { return paneShowing; }
    bool ValidateMasterRequired() override { return masterValid; }
};

// With no tree and no detail table configured, this one is opened through OpenMasterWhere instead
// of LoadTree.
class UserCore : public TChildCore {
public:
    explicit UserCore(TdmMain& dm) : TChildCore(dm) {
        FTableName = "SYS_USER";
        FNameField = "NAME";
    }
};

// Keys come from the generator, as the form's own keys do.
void addInvoice(const TestDb& t, int id, int folder, const QString& no, std::initializer_list<int> lines = {}) {
    // The INSERT below names no ID, so the database draws it from this sequence. Set to id - 1,
    // the next draw gives id: for id 3 it restarts at 2 and the row gets 3. The detail rows rely
    // on that, since they store id as their AR_TRAN_ID. Call it with rising ids, or the sequence
    // ends below a key already in use.
    t.exec("ALTER SEQUENCE AR_TRAN_ID_GEN RESTART WITH " + QString::number(id - 1));
    t.exec("INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID) VALUES (?, ?, 1)", {folder, no});
    // Each line is described as number/line, such as "B/1", so a test can tell from the text which
    // invoice a line belongs to.
    for (int l : lines)
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC) VALUES (?, ?, ?)", {id, l, no + "/" + QString::number(l)});
}

// Reads the text the tree shows, count included. An unknown id gives an empty string, which fails
// a comparison with any real caption.
QString folderText(const TChildCore& c, int id) {
    int idx = -1;
    QString caption;
    return FindTreeNodeById(c.TreeView1, id, idx, caption) ? c.TreeView1.Text(c.TreeView1.NodeAt(idx)) : QString();
}

}  // namespace

class ChildCore : public ::testing::Test {
protected:
    // The registry is one instance for the whole process, and its datasets are bound to the
    // connection of the test that opened them. It is emptied before each test as well as after, so
    // leftovers of another suite do no harm either.
    void SetUp() override { TLookupRegistry::Instance().Clear(); }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
};

TEST_F(ChildCore, FolderOpensMasterAndDetailFollows) {
    TestDb t;
    // B goes in before A so that key order and number order differ. Sorted by INVOICENO, the list
    // starts with A (ID 2, one line) and B (ID 1, two lines) follows.
    addInvoice(t, 1, 220, "B", {1, 2});
    addInvoice(t, 2, 220, "A", {1});
    addInvoice(t, 3, 221, "C");
    InvoiceCore f(*t.dm);
    f.LoadTree();
    // LoadTree selects and opens a folder by itself; nothing has been clicked yet.
    EXPECT_EQ(f.CurrentFolderId(), 220);
    ASSERT_TRUE(f.Child_CDS.Active());
    EXPECT_EQ(f.Child_CDS.RecordCount(), 2);
    EXPECT_EQ(f.FOrderByField, "INVOICENO") << "sorted by the ORDERBY column";
    EXPECT_EQ(f.Child_CDS.Value("INVOICENO").toString(), "A");
    // The sort arrow is part of the display label, so code that compares or stores labels has to
    // reckon with it.
    EXPECT_EQ(f.Child_CDS.FieldByName("INVOICENO")->DisplayLabel(), "Invoice No. ▲");
    EXPECT_EQ(f.Sub_CDS.RecordCount(), 1);
    f.Child_CDS.Next();
    EXPECT_EQ(f.Sub_CDS.RecordCount(), 2);
    EXPECT_EQ(f.Sub_CDS.Value("ITEMDESC").toString(), "B/1");
    // Only the two invoices filed in 220 count; the third one lies in 221.
    EXPECT_EQ(folderText(f, 220), "Sales Invoices (2)");
    EXPECT_FALSE(f.FFilterFieldTitles.isEmpty());

    SelectTreeNodeById(f.TreeView1, 221);
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f.Child_CDS.Value("INVOICENO").toString(), "C");
    // Invoice C has no lines, so the detail has to empty itself rather than keep those of the
    // invoice shown before.
    EXPECT_EQ(f.Sub_CDS.RecordCount(), 0);
    EXPECT_EQ(f.Child_CDSTag, 1);
}

TEST_F(ChildCore, NewAndSaveNumbersDefaultsKeyAndFolder) {
    TestDb t;
    ScriptedPrompt p;
    InvoiceCore f(*t.dm);
    f.LoadTree();
    SelectTreeNodeById(f.TreeView1, 222);
    f.paneShowing = false;  // a collapsed pane still files into the selected folder
    // Taken before New because the key is drawn during the save. One more than this is the ID
    // expected both in the table and in the dataset.
    const qint64 genBefore = t.generator("AR_TRAN");
    f.Child_NewExecute();
    ASSERT_EQ(f.Child_CDS.State(), TDataSetState::Insert);
    // The number and the other defaults are filled in at New, so the user sees them before
    // anything is saved.
    EXPECT_EQ(f.Child_CDS.Value("INVOICENO").toString(), "INV000001");
    EXPECT_EQ(f.Child_CDS.Value("INVOICEDATE").toDate(), QDate::currentDate());
    EXPECT_EQ(f.Child_CDS.Value("SYS_USER_ID").toInt(), 0);
    EXPECT_EQ(f.Child_CDS.Value("AR_TRANTYPE_ID").toInt(), 1);
    EXPECT_EQ(f.ComputeTopBtnStatus().Save, true);
    EXPECT_EQ(f.ComputeTopBtnStatus().NavPane, false);

    f.Child_SaveExecute();
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Browse);
    // Exactly one key is used up. If the save and the table's own key default each drew one, the
    // generator would stand at genBefore + 2.
    EXPECT_EQ(t.generator("AR_TRAN"), genBefore + 1);
    QSqlQuery q = ExecSql(t.db(), "SELECT ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE FROM AR_TRAN");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), genBefore + 1);
    EXPECT_EQ(q.value(1).toInt(), 222);
    EXPECT_EQ(q.value(2).toString(), "INV000001");
    EXPECT_FALSE(q.next());
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);
    // The list row carries the database's key without a reload; a later edit or delete finds its
    // row by it.
    EXPECT_EQ(f.Child_CDS.Value("ID").toLongLong(), genBefore + 1);
    EXPECT_EQ(folderText(f, 222), "Archive (1)");
    EXPECT_TRUE(p.records.empty());

    // Save in browse state does nothing.
    f.Child_SaveExecute();
    EXPECT_EQ(t.generator("AR_TRAN"), genBefore + 1);
}

// Another workstation files invoices into the same folder meanwhile: after my save and my delete
// the folder shows the database's count, theirs included, never my own count plus or minus one.
TEST_F(ChildCore, FolderCountsIncludeAnotherWorkstationsRows) {
    TestDb t;
    ScriptedPrompt p;
    InvoiceCore f(*t.dm);
    f.LoadTree();
    SelectTreeNodeById(f.TreeView1, 222);
    f.OpenFolder(222);
    EXPECT_EQ(folderText(f, 222), "Archive");
    QSqlDatabase other = t.secondConnection("other_workstation");
    const auto theirInvoice = [&](const QString& no) {
        ExecSql(other, "INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID) VALUES (222, ?, 1)", {no});
    };
    theirInvoice("THEIRS-1");
    f.Child_NewExecute();
    f.Child_SaveExecute();
    // The folder was empty at open, so a local count plus one would show 1. The database holds
    // THEIRS-1 and INV000001, which makes 2.
    EXPECT_EQ(folderText(f, 222), "Archive (2)");
    theirInvoice("THEIRS-2");
    p.confirmAnswers = {true};
    // Delete works on the current row, so the cursor is put on my own invoice first.
    ASSERT_TRUE(f.Child_CDS.Locate("INVOICENO", "INV000001"));
    f.Child_DeleteExecute();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE SYS_TREEVIEW_ID=222"), 2);
    // Three rows before the delete, THEIRS-2 among them, less mine gives 2. Taking one off the
    // caption's old 2 would have shown 1.
    EXPECT_EQ(folderText(f, 222), "Archive (2)");
}

// A big folder: its first rows show at open, the rest arrive later. Finding a row not read yet
// finds it; the folder's count, shown once the last row is read, holds the rows another
// workstation added meanwhile; deleting an old row takes one off without counting the folder.
TEST_F(ChildCore, ABigFolderReadInPacketsFindsCountsAndDeletesRight) {
    TestDb t;
    ScriptedPrompt p;
    // Three packets' worth of rows, so the folder cannot be read completely at open, whatever the
    // packet size is.
    const int n = TChildCore::ListPacketRows * 3;
    // One block inserts all rows on the server. The number is padded to five digits so that text
    // order equals numeric order: B00002 comes before B00010, where B2 would come after B10.
    t.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID) VALUES (222, 'B' || LPAD(:I, 5, '0'), 1); "
                          "I = I + 1; END END").arg(n));
    InvoiceCore f(*t.dm);
    f.LoadTree();
    SelectTreeNodeById(f.TreeView1, 222);
    ASSERT_FALSE(f.Child_CDS.AllFetched());
    EXPECT_EQ(f.Child_CDS.Value("INVOICENO").toString(), "B00001");
    // The plus sign tells the user that the number is only what has been fetched so far.
    EXPECT_EQ(RecordCountText(f.Child_CDS), QStringLiteral("Record Count: %1+").arg(f.Child_CDS.FetchedCount()));

    // Added after the list was opened but before its last row is read: the open list must not show
    // this row, while the folder's count must include it.
    ExecSql(t.secondConnection("other_workstation"),
            "INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID) VALUES (222, 'THEIRS', 1)");
    // Find as you type: a number near the end of the folder.
    const QString last = QStringLiteral("B%1").arg(n - 2, 5, 10, QLatin1Char('0'));
    // The row lies in the last packet; were a packet 500 rows, n would be 1500 and the text
    // B01498. The filter can only be answered by reading the remaining rows, which is why
    // AllFetched turns true and the folder's count appears.
    f.Child_CDS.SetFilter(FindTextFilter(f.Child_CDS, last));
    f.Child_CDS.SetFiltered(true);
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f.Child_CDS.Value("INVOICENO").toString(), last);
    EXPECT_TRUE(f.Child_CDS.AllFetched());
    f.Child_CDS.SetFiltered(false);
    EXPECT_EQ(f.Child_CDS.RecordCount(), n) << "the list as it was at open";
    EXPECT_EQ(folderText(f, 222), QStringLiteral("Archive (%1)").arg(n + 1)) << "theirs counted";

    p.confirmAnswers = {true};
    // B00002 was in the list from the start. Deleting it takes the caption from n + 1 to n, which
    // still includes the other workstation's row.
    ASSERT_TRUE(f.Child_CDS.Locate("INVOICENO", "B00002"));
    f.Child_DeleteExecute();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE SYS_TREEVIEW_ID=222"), n);
    EXPECT_EQ(folderText(f, 222), QStringLiteral("Archive (%1)").arg(n));
}

TEST_F(ChildCore, RefusedValidationWritesNothingAndKeepsTheGenerator) {
    TestDb t;
    InvoiceCore f(*t.dm);
    f.LoadTree();
    const qint64 gen = t.generator("AR_TRAN");
    // New runs while validation would still pass; only the save below is refused.
    f.Child_NewExecute();
    f.masterValid = false;
    f.Child_SaveExecute();
    // The row stays in insert state, so what the user typed is kept and can be corrected.
    // Validation comes before the key is drawn, so a refused save leaves no gap in the IDs.
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(t.generator("AR_TRAN"), gen);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 0);
}

TEST_F(ChildCore, RowPostedOtherThanBySaveIsRefused) {
    TestDb t;
    ScriptedPrompt p;
    addInvoice(t, 1, 220, "A");
    InvoiceCore f(*t.dm);
    f.LoadTree();
    f.Child_NewExecute();
    // Moving the cursor makes the dataset post the row it is editing. For a new row that would
    // bypass validation and key assignment in Child_SaveExecute, so the post is aborted and the
    // cursor stays. A changed existing row may be posted this way and then waits as a pending
    // change.
    EXPECT_THROW(f.Child_CDS.First(), EAbort);
    // The list holds exactly one text: the user is told once, and the EAbort that follows adds no
    // second message.
    EXPECT_EQ(p.texts(), QStringList{"Record in editing mode, please save or cancel the editing first."});
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Insert);
    f.Child_CancelExecute();
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);
    EXPECT_EQ(f.Child_CDS.ChangeCount(), 0);
}

TEST_F(ChildCore, FailedApplyReturnsTheRowToEditing) {
    TestDb t;
    addInvoice(t, 1, 220, "A");
    // The constraint lets the form's own checks pass and makes the database refuse the row, so the
    // failure comes after the row has been posted to the cache.
    t.exec("ALTER TABLE AR_TRAN ADD CONSTRAINT CK_TEST_NO CHECK (INVOICENO <> 'BAD')");
    InvoiceCore f(*t.dm);
    f.LoadTree();
    // A new row the database refuses.
    f.Child_NewExecute();
    f.Child_CDS.SetValue("INVOICENO", "BAD");
    EXPECT_THROW(f.Child_SaveExecute(), DbError);
    EXPECT_TRUE(f.MasterEditing());
    EXPECT_TRUE(f.MasterInserting());
    // The key given to the failed save is noted before the retry. The saved row is then looked up
    // under it, so the retry has to keep that key instead of drawing another.
    const qint64 id = f.Child_CDS.Value("ID").toLongLong();
    f.Child_CDS.SetValue("INVOICENO", "OK1");
    f.Child_SaveExecute();
    EXPECT_FALSE(f.MasterEditing());
    EXPECT_EQ(t.scalar("SELECT INVOICENO FROM AR_TRAN WHERE ID=?", {id}).toString(), "OK1");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 2);
    EXPECT_EQ(folderText(f, 220), "Sales Invoices (2)");

    // An edit whose row another workstation deleted: error, rollback, still editing; Cancel
    // then drops the change.
    ASSERT_TRUE(f.Child_CDS.Locate("ID", 1));
    f.Child_CDS.Edit();
    f.Child_CDS.SetValue("REF1", "mine");
    // The row disappears behind the open list, so the UPDATE of the save matches no row, and that
    // counts as an error.
    t.exec("DELETE FROM AR_TRAN WHERE ID=1");
    EXPECT_THROW(f.Child_SaveExecute(), DbError);
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Edit);
    EXPECT_EQ(f.Child_CDS.Value("REF1").toString(), "mine");
    f.Child_CancelExecute();
    EXPECT_EQ(f.Child_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(f.Child_CDS.ChangeCount(), 0);
    // Cancel restores the value as it was read, null, though the row is gone from the table; the
    // list does not notice that until it is read again.
    EXPECT_TRUE(f.Child_CDS.Value("REF1").isNull());
}

TEST_F(ChildCore, ConcurrentChangeOfAnotherColumnSurvivesASave) {
    TestDb t;
    addInvoice(t, 1, 220, "A");
    InvoiceCore f(*t.dm);
    f.LoadTree();
    QSqlDatabase other = t.secondConnection("test_second_child");
    ExecSql(other, "UPDATE AR_TRAN SET REF1='theirs' WHERE ID=1");
    other.commit();
    // The form read REF1 as null before the other workstation filled it. The save must write REF2
    // alone: writing back each column as read would wipe out "theirs".
    f.Child_CDS.Edit();
    f.Child_CDS.SetValue("REF2", "mine");
    f.Child_SaveExecute();
    QSqlQuery q = ExecSql(t.db(), "SELECT REF1, REF2 FROM AR_TRAN WHERE ID=1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "theirs");
    EXPECT_EQ(q.value(1).toString(), "mine");
}

TEST_F(ChildCore, PendingChangesAreNeverDroppedWithoutAsking) {
    TestDb t;
    ScriptedPrompt p;
    addInvoice(t, 1, 220, "A");
    addInvoice(t, 2, 220, "B");
    addInvoice(t, 3, 221, "C");
    InvoiceCore f(*t.dm);
    f.LoadTree();
    // Edit a row and move off it: the change is posted to the cache only.
    f.Child_CDS.Edit();
    f.Child_CDS.SetValue("REF1", "changed");
    f.Child_CDS.Next();
    ASSERT_EQ(f.Child_CDS.ChangeCount(), 1);

    p.cancelAnswers = {Prompt::Answer::Cancel};
    // Selecting a node runs the form's folder change, which asks about pending changes before it
    // opens the other folder.
    SelectTreeNodeById(f.TreeView1, 221);
    EXPECT_EQ(p.records.back().kind, "confirmCancel");
    EXPECT_EQ(p.last(), TChildCore::PendingChangesText);
    // The tree has already moved when the question comes, so Cancel has to put its selection back.
    // Otherwise the tree would point at 221 while the list still shows 220.
    EXPECT_EQ(f.SelectedFolderId(), 220) << "Cancel stays on the folder";
    EXPECT_EQ(f.CurrentFolderId(), 220);
    EXPECT_EQ(f.Child_CDS.ChangeCount(), 1);

    // Yes saves first and changes the folder afterwards, so the value is in the table by the time
    // 221 is open.
    p.cancelAnswers = {Prompt::Answer::Yes};
    SelectTreeNodeById(f.TreeView1, 221);
    EXPECT_EQ(f.CurrentFolderId(), 221);
    EXPECT_EQ(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=1").toString(), "changed");

    f.Child_CDS.Edit();
    f.Child_CDS.SetValue("REF1", "dropped");
    // Post only moves the change into the cache. Without it the row would still be in edit state,
    // which is another case than a pending change.
    f.Child_CDS.Post();
    p.cancelAnswers = {Prompt::Answer::No};
    SelectTreeNodeById(f.TreeView1, 220);
    EXPECT_EQ(f.CurrentFolderId(), 220);
    EXPECT_TRUE(t.scalar("SELECT REF1 FROM AR_TRAN WHERE ID=3").isNull());
    const size_t asked = p.records.size();
    SelectTreeNodeById(f.TreeView1, 221);
    EXPECT_EQ(p.records.size(), asked) << "nothing pending, nothing asked";
}

TEST_F(ChildCore, DeleteAsksRemovesLinesAndRecounts) {
    TestDb t;
    ScriptedPrompt p;
    addInvoice(t, 1, 220, "A", {1, 2});
    addInvoice(t, 2, 220, "B", {1});
    InvoiceCore f(*t.dm);
    f.LoadTree();
    p.confirmAnswers = {false};
    f.Child_DeleteExecute();
    // The question names the row by FNameField. The cursor is on A because the list is sorted by
    // number.
    EXPECT_EQ(p.texts(), QStringList{"Are you sure to delete: A"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 2);

    p.confirmAnswers = {true};
    f.Child_DeleteExecute();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE ID=1"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=1"), 0);
    // The lines go with their own invoice only; B's single line stays.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=2"), 1);
    EXPECT_EQ(folderText(f, 220), "Sales Invoices (1)");
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);

    // A refused dependency check deletes nothing.
    TSubscription refuse = DeleteDependencyHooks().Confirm.Subscribe({}, [](TdmMain&, const QString& table, const QString& name, qint64 id) {
        // B (ID 2) is the current row now that A is gone, so this hook refuses just that delete
        // and lets others through.
        return !(table == "AR_TRAN" && name == "B" && id == 2);
    });
    // The question is answered with yes so that only the hook can stop the delete.
    p.confirmAnswers = {true};
    f.Child_DeleteExecute();
    // The hooks are shared by all forms; left subscribed, this one would also block the deletes
    // further down.
    refuse.Reset();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 1);

    // Without the right the delete is refused even when called directly.
    f.FDeleteAllowed = false;
    p.clear();
    f.Child_DeleteExecute();
    // A single information and no confirmation: the right is checked before the user is asked
    // anything.
    EXPECT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "information");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 1);
    f.FDeleteAllowed = true;

    // The last row: detail buttons all off.
    p.confirmAnswers = {true};
    f.Child_DeleteExecute();
    EXPECT_TRUE(f.Child_CDS.IsEmpty());
    // With no invoice left there is nothing a line could belong to, so the detail offers no action
    // at all, while the master still offers New.
    const TSubBtnStatus s = f.ComputeSubButtonStatus();
    EXPECT_FALSE(s.New || s.Save || s.Cancel || s.Delete || s.Prior || s.Next);
    const TTopBtnStatus top = f.ComputeTopBtnStatus();
    EXPECT_TRUE(top.New);
    EXPECT_FALSE(top.Delete);
    EXPECT_FALSE(top.Others);
}

TEST_F(ChildCore, DeleteThatFailsKeepsEverything) {
    TestDb t;
    ScriptedPrompt p;
    addInvoice(t, 1, 220, "A", {1});
    InvoiceCore f(*t.dm);
    f.LoadTree();
    TSubscription dependents = DeleteDependencyHooks().DeleteDependents.Subscribe({}, [](TdmMain& dm, const QString&, qint64) {
        // Runs on the main connection, inside the transaction of the delete. That is why the
        // rollback brings the line back after the throw.
        ExecSql(dm.SQLConn_Main(), "DELETE FROM AR_TRANITEM");
        throw DbError("dependent refused");
    });
    p.confirmAnswers = {true};
    EXPECT_THROW(f.Child_DeleteExecute(), DbError);
    dependents.Reset();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM"), 1) << "rolled back with the master";
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 1);
    EXPECT_EQ(f.Child_CDS.RecordCount(), 1);
    // The failed delete leaves no pending change behind, so neither the next save nor a change of
    // folder would carry it out later.
    EXPECT_EQ(f.Child_CDS.ChangeCount(), 0);
}

TEST_F(ChildCore, DetailLinesNumbersAndRefusals) {
    TestDb t;
    ScriptedPrompt p;
    addInvoice(t, 1, 220, "A", {1, 5});
    InvoiceCore f(*t.dm);
    f.LoadTree();
    // Highest line plus one, 5 + 1 = 6. Counting the rows would give 3 and later collide with the
    // existing 5.
    EXPECT_EQ(TChildCore::GetNewLine(f.Sub_CDS, "LINE"), 6);
    // Here the result is the sum, 1 + 5 = 6; the count would be 2 and the maximum 5.
    EXPECT_EQ(TChildCore::SubGetAggregatedValue(f.Sub_CDS, "LINE", 2).toDouble(), 6.0);
    f.SubBtnNewClick();
    ASSERT_EQ(f.Sub_CDS.State(), TDataSetState::Insert);
    EXPECT_EQ(f.Sub_CDS.Value("LINE").toInt(), 6);
    EXPECT_EQ(f.Sub_CDS.Value("QTY").toDouble(), 1.0) << "insert default";
    // An unsaved detail row blocks leaving the page, with a message. The buttons agree: just Save
    // and Cancel are on until the row is settled.
    EXPECT_FALSE(f.CanChangePage());
    EXPECT_EQ(p.last(), "Sub table in editing mode, please save the sub item first ...");
    TSubBtnStatus s = f.ComputeSubButtonStatus();
    EXPECT_TRUE(s.Save && s.Cancel);
    EXPECT_FALSE(s.New || s.Delete || s.Prior || s.Next);
    f.Sub_CDS.SetValue("ITEMDESC", "new line");
    // The detail's Save writes straight to the database, without a save of the invoice.
    f.SubBtnSaveClick();
    EXPECT_EQ(f.Sub_CDS.State(), TDataSetState::Browse);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=1 AND LINE=6 AND ITEMDESC='new line'"), 1);
    EXPECT_EQ(f.Sub_CDS.RecordCount(), 3);
    EXPECT_FALSE(f.Sub_CDS.Value("ID").isNull()) << "the database gave the key";

    p.confirmAnswers = {true};
    ASSERT_TRUE(f.Sub_CDS.Locate("LINE", 5));
    f.SubBtnDelClick();
    EXPECT_EQ(p.last(), "Are you sure to delete: A/5");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE AR_TRAN_ID=1"), 2);

    // While a new master row is inserted no detail row can start.
    f.Child_NewExecute();
    // The new invoice is not in the database yet, so a line would have no saved parent to refer
    // to.
    s = f.ComputeSubButtonStatus();
    EXPECT_FALSE(s.New || s.Delete);
    f.Child_CancelExecute();

    // An empty folder: nothing to hang a line on.
    SelectTreeNodeById(f.TreeView1, 221);
    f.SubBtnNewClick();
    EXPECT_EQ(f.Sub_CDS.State(), TDataSetState::Browse);
    // With the master closed, even Save has no parent row and answers with a message instead of
    // failing.
    f.Child_CDS.Close();
    p.clear();
    f.SubBtnSaveClick();
    EXPECT_EQ(p.texts(), QStringList{TChildCore::NoParentText});
}

TEST_F(ChildCore, TableWithoutTreeNeverSelectsPasswords) {
    TestDb t;
    ScriptedPrompt p;
    UserCore f(*t.dm);
    f.OpenMasterWhere("1=1");
    // The column is left out of the SELECT itself, not just hidden, so no password value reaches
    // the client.
    EXPECT_EQ(f.Child_CDS.FindField("PASSWD"), nullptr);
    EXPECT_EQ(f.FOrderByField, "CODE");
    const qint64 gen = t.generator("SYS_USER");
    f.Child_NewExecute();
    f.Child_CDS.SetValue("CODE", "BOB");
    f.Child_CDS.SetValue("NAME", "Bob");
    f.Child_SaveExecute();
    EXPECT_EQ(t.scalar("SELECT NAME FROM SYS_USER WHERE ID=?", {gen + 1}).toString(), "Bob");
    // The test never sets DISABLED; the 2 comes from the defaults of a new row.
    EXPECT_EQ(t.scalar("SELECT DISABLED FROM SYS_USER WHERE ID=?", {gen + 1}).toInt(), 2);
    // The user already in the database plus Bob.
    EXPECT_EQ(f.Child_CDS.RecordCount(), 2);

    // Only the logged-in user's data changes here, the form stays open: the right is tested at the
    // moment of the call.
    t.dm->Curr_User_ID = 5;
    t.dm->Curr_User_Name = "Bob";
    EXPECT_FALSE(f.CanDesignFields());
    EXPECT_EQ(p.last(), "Please use administrator login to perform this function, you are currently logged in as: Bob");
}

TEST_F(ChildCore, OpeningAFolderRecountsItWithTheCountColumn) {
    TestDb t;
    // The first three mails get READFLAG 0 and the other seven get 1, hence 3/10 in the caption.
    for (int i = 0; i < 10; ++i)
        t.exec("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, READFLAG, SUBJECT) VALUES (44, ?, 'm')", {i < 3 ? 0 : 1});
    struct MailCore : TChildCore {
        explicit MailCore(TdmMain& dm) : TChildCore(dm) {
            FTableName = "SYS_MAIL";
            FNameField = "SUBJECT";
            FTVShow = true;
            FTVShowCount = true;
            // With a count column the caption shows two numbers: the rows where this column is 0,
            // then all rows of the folder.
            FTVCountField = "READFLAG";
        }
    } f(*t.dm);
    f.LoadTree();
    EXPECT_EQ(folderText(f, 44), "Inbox (3/10)");
    // Mails read and filed elsewhere show at the next opening of the box.
    t.exec("UPDATE SYS_MAIL SET READFLAG=1 WHERE ID IN (SELECT FIRST 2 ID FROM SYS_MAIL WHERE READFLAG=0)");
    // Two of the three unread mails become read and one unread mail is added: 3 - 2 + 1 = 2 of 11.
    t.exec("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, READFLAG, SUBJECT) VALUES (44, 0, 'new')");
    // Leaving the box and coming back makes it a new opening, and that is when the count is taken
    // again.
    SelectTreeNodeById(f.TreeView1, 45);
    SelectTreeNodeById(f.TreeView1, 44);
    EXPECT_EQ(folderText(f, 44), "Inbox (2/11)");
    EXPECT_EQ(folderText(f, 45), "Outbox");
}
