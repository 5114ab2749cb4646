// Folder trees: loading, counts, folder operations and moving records, on a real database.
#include "core/DbError.h"
#include "data/uClientDataSet.h"
#include "records/uTreeView.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>
#include <QSignalSpy>

namespace {

// Walks from the root with GetNext and collects the displayed text of each node, so count suffixes
// such as " (12)" are part of what is compared. A tree without a root gives an empty list.
QStringList texts(const TFolderTree& tree) {
    QStringList out;
    for (auto n = tree.Root(); n; n = tree.GetNext(n)) out << tree.Text(n);
    return out;
}

// Files n invoices straight into the table, past any tree already loaded, so a loaded tree keeps
// its old counts. The numbers start at 0 and are padded to three digits, so n = 5 gives INV000 to
// INV004 and a text sort agrees with the numeric order.
void addInvoices(const TestDb& t, int folder, int n, const QString& prefix = QStringLiteral("INV")) {
    for (int i = 0; i < n; ++i)
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (SYS_TREEVIEW_ID, INVOICENO) VALUES (?, ?)"),
               {folder, prefix + QString::number(i).rightJustified(3, QLatin1Char('0'))});
}

// A result that is NULL or not a number reads as 0 here, because QVariant::toInt falls back to 0.
int rowCount(const TestDb& t, const QString& sql, const QVariantList& binds = {}) {
    return t.scalar(sql, binds).toInt();
}

}  // namespace

// Folder 5 is the root of the AR_TRAN tree and 220 its first folder. Loading twice into the same
// tree shows both count modes and that a load replaces the earlier content.
TEST(TreeLoad, TextsCountsOrderAndFirstFolder) {
    TestDb t;
    addInvoices(t, 220, 12);
    addInvoices(t, 5, 2, QStringLiteral("ROOT"));
    TFolderTree tree;
    // The spy is connected before the load, so a selection made while the tree is still being
    // filled would be counted too.
    QSignalSpy changes(&tree, &TFolderTree::Change);
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    // Each folder counts its own rows: the root shows its 2 and leaves out the 12 of the folder
    // below it. Folders without rows show no number.
    EXPECT_EQ(texts(tree), (QStringList{"Invoices (2)", "Sales Invoices (12)", "Credit Notes", "Archive"}));
    // The root and folders carry their rows and counts.
    const TTreeNodeData sales = tree.Data(tree.NodeAt(1));
    EXPECT_EQ(sales.ID, 220);
    EXPECT_EQ(sales.ParentID, 5);
    EXPECT_EQ(sales.Caption, "Sales Invoices");
    EXPECT_EQ(sales.ReadOnly, 1);
    EXPECT_EQ(sales.RecCountTotal, 12);
    EXPECT_EQ(tree.Data(tree.Root()).RecCountTotal, 2);
    // The first folder is selected, once.
    EXPECT_EQ(tree.Data(tree.Selected()).ID, 220);
    // Exactly one Change for the whole load means a form that opens its list on Change queries
    // once, not once per node added.
    EXPECT_EQ(changes.count(), 1);

    // Without counts the names are bare, but the counts are still taken.
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), true, false, QString());
    // Four texts, not eight: the second load cleared the nodes of the first.
    EXPECT_EQ(texts(tree), (QStringList{"Invoices", "Sales Invoices", "Credit Notes", "Archive"}));
    EXPECT_EQ(tree.Data(tree.NodeAt(1)).RecCountTotal, 12);
    EXPECT_EQ(tree.Data(tree.Selected()).ID, 221) << "select-twice picks the second folder";
}

// With a flag column named, the first number counts the rows whose flag is 0 and the second counts
// all rows of the folder.
TEST(TreeLoad, CountColumnShowsUnflaggedOverTotal) {
    TestDb t;
    // Mails 0 to 2 get READFLAG 0 and mails 3 to 9 get 1, which makes 3 unflagged out of 10.
    for (int i = 0; i < 10; ++i)
        t.exec(QStringLiteral("INSERT INTO SYS_MAIL (SYS_TREEVIEW_ID, READFLAG, SUBJECT) VALUES (44, ?, 'm')"), {i < 3 ? 0 : 1});
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("SYS_MAIL"), false, true, QStringLiteral("READFLAG"));
    int idx = -1;
    QString caption;
    // An assertion rather than an expectation, because idx stays at -1 if the folder is missing
    // and the lines below index the tree with it.
    ASSERT_TRUE(FindTreeNodeById(tree, 44, idx, caption));
    EXPECT_EQ(caption, "Inbox");
    EXPECT_EQ(tree.Text(tree.NodeAt(idx)), "Inbox (3/10)");
    EXPECT_EQ(tree.Data(tree.NodeAt(idx)).RecCountByFlag, 3);
    ASSERT_TRUE(FindTreeNodeById(tree, 45, idx, caption));
    EXPECT_EQ(tree.Text(tree.NodeAt(idx)), "Outbox") << "an empty folder shows its bare name";
    // Nested folders come depth first in SIBLINGORDER.
    ASSERT_TRUE(FindTreeNodeById(tree, 83, idx, caption));
    // NodeAt indexes the whole tree in walk order, not the children of one node, so 84 must follow
    // 83 directly and 87 must stand four places after it.
    EXPECT_EQ(tree.Data(tree.NodeAt(idx + 1)).ID, 84);
    EXPECT_EQ(tree.Data(tree.NodeAt(idx + 4)).ID, 87);
}

// The suffix carries its own leading space, so it can be appended to the caption as it is. An
// empty flag column gives the total alone, a total of 0 gives nothing even with a flag column, and
// a flag count of 0 is still shown when there are rows, as in " (0/5)".
TEST(TreeLoad, CountTextTable) {
    struct Case { int total, flag; const char* field; bool show; const char* text; };
    const Case cases[] = {
        {12, 0, "", true, " (12)"}, {10, 3, "READFLAG", true, " (3/10)"}, {0, 0, "", true, ""},
        {0, 0, "READFLAG", true, ""}, {5, 1, "READFLAG", false, ""}, {5, 0, "READFLAG", true, " (0/5)"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetTreeNodeCountText(c.total, c.flag, QString::fromLatin1(c.field), c.show), QString::fromLatin1(c.text))
            << c.total << "/" << c.flag;
}

// Folder 2 is the root of AP_ACCT. A root without folders is loaded but not selected, so code
// working on the selection has to expect a null node.
TEST(TreeLoad, RootOnlyAndUnknownTable) {
    TestDb t;
    t.exec(QStringLiteral("DELETE FROM SYS_TREEVIEW WHERE TABLENAME='AP_ACCT' AND ID<>2"));
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AP_ACCT"), false, true, QString());
    EXPECT_EQ(tree.Count(), 1);
    EXPECT_EQ(tree.Selected(), nullptr);
    // No folder rows exist for this table, so the tree must end up empty; the root left by the
    // previous load has to go as well.
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRANITEM"), false, true, QString());
    EXPECT_EQ(tree.Count(), 0);
}

TEST(TreeLoad, RootThatIsItsOwnDescendantLoadsOnce) {
    TestDb t;
    // The root names its own child as parent, and two folders point at each other: the load
    // must end, show every reachable folder once and leave the unreachable pair out.
    t.exec(QStringLiteral("UPDATE SYS_TREEVIEW SET PARENTID=205 WHERE ID=1"));
    // 900 and 901 name each other as parent, so no path from the root leads to either.
    t.exec(QStringLiteral("INSERT INTO SYS_TREEVIEW (ID, PARENTID, TABLENAME, CAPTION, SIBLINGORDER) VALUES (900, 901, 'AR_ACCT', 'A', 0)"));
    t.exec(QStringLiteral("INSERT INTO SYS_TREEVIEW (ID, PARENTID, TABLENAME, CAPTION, SIBLINGORDER) VALUES (901, 900, 'AR_ACCT', 'B', 0)"));
    // The shortest cycle, a folder that is its own parent, is out of reach from the root in the
    // same way.
    t.exec(QStringLiteral("INSERT INTO SYS_TREEVIEW (ID, PARENTID, TABLENAME, CAPTION, SIBLINGORDER) VALUES (902, 902, 'AR_ACCT', 'Self', 0)"));
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_ACCT"), false, false, QString());
    // "Customers" is still taken as the root although its PARENTID now names another folder, and
    // it is not listed a second time below that folder.
    EXPECT_EQ(texts(tree), (QStringList{"Customers", "General Customers", "Wholesale", "Retail"}));
}

// TreeViewSkipRoot decides by the tree's Tag: with 0 the root may stay selected, with 1 the
// selection moves on to the first folder and the handler is told to stop.
TEST(TreeSelect, SkipRootFollowsTag) {
    TestDb t;
    addInvoices(t, 5, 1);
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    // The form's change handler: skip first, then work on what is selected.
    std::vector<int> opened;
    // Connected after the load, so the initial selection of 220 is not recorded.
    QObject::connect(&tree, &TFolderTree::Change, [&](QStandardItem* n) {
        if (TreeViewSkipRoot(tree, n)) return;
        opened.push_back(tree.Data(n).ID);
    });
    tree.Select(tree.Root());
    EXPECT_EQ(opened, std::vector<int>{5}) << "tag 0 keeps the root";
    tree.Tag = 1;
    opened.clear();
    // The root is still selected from the step before, so another folder is chosen first to make
    // the return to the root a real change.
    tree.Select(tree.NodeAt(2));
    tree.Select(tree.Root());
    // 221 comes from the direct selection. Selecting the root then records 220 and not 5: the call
    // for the root returned early, and the Change for the first folder did the work.
    EXPECT_EQ(opened, (std::vector<int>{221, 220}));
    EXPECT_EQ(tree.Data(tree.Selected()).ID, 220);

    SelectTreeNodeById(tree, 222);
    EXPECT_EQ(tree.Data(tree.Selected()).ID, 222);
    int idx = 0;
    QString caption;
    // An unknown ID is reported by the return value, which callers must test before they use idx
    // or caption.
    EXPECT_FALSE(FindTreeNodeById(tree, 4711, idx, caption));
}

// A cancelled input, an empty name and a valid name take three different paths, and the new folder
// becomes the selected one, which matters for the parent of the next.
TEST(TreeFolders, NewFolderUnderSelected) {
    TestDb t;
    ScriptedPrompt p;
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    SelectTreeNodeById(tree, 222);
    QString caption;
    int id = 0;

    // A null answer plays the user cancelling. The last record is still the input prompt, so no
    // error message follows a cancel.
    p.inputAnswers = {std::nullopt};
    EXPECT_FALSE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), false, caption, id));
    EXPECT_EQ(p.records.back().text, "Folder Name|Folder Name");

    // An empty name that was confirmed is an error, unlike a cancel.
    p.inputAnswers = {QString()};
    EXPECT_FALSE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), false, caption, id));
    EXPECT_EQ(p.records.back().kind, "error");
    EXPECT_EQ(p.last(), "Invalid Folder Name");
    // The four folders are those the table had at the start, so neither refused attempt left a row
    // behind.
    EXPECT_EQ(rowCount(t, "SELECT COUNT(*) FROM SYS_TREEVIEW WHERE TABLENAME='AR_TRAN'"), 4);

    // Two folders of the same name under the same parent: each gets its own key back.
    p.inputAnswers = {QStringLiteral("2024"), QStringLiteral("2024")};
    ASSERT_TRUE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QStringLiteral("Template Name"), false, caption, id));
    // The text passed in replaces the default "Folder Name" both as title and as label of the
    // prompt.
    EXPECT_EQ(p.records.back().text, "Template Name|Template Name");
    const int first = id;
    EXPECT_EQ(caption, "2024");
    EXPECT_EQ(tree.Data(tree.Selected()).ID, first);
    // The folder just made is now selected. Without going back to 222 the second "2024" would
    // become its child instead of its sibling.
    SelectTreeNodeById(tree, 222);
    ASSERT_TRUE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), false, caption, id));
    // A key looked up by name and parent could just as well return the first "2024"; a greater ID
    // shows it belongs to the row just inserted.
    EXPECT_GT(id, first);
    QSqlQuery q = ExecSql(t.db(), "SELECT PARENTID, SIBLINGORDER, IMGINDEX, READONLY, CAPTION FROM SYS_TREEVIEW WHERE ID=?", {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 222);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_EQ(q.value(4).toString(), "2024");
    EXPECT_EQ(tree.Data(tree.Selected()).ID, id);
    EXPECT_EQ(tree.Data(tree.ParentOf(tree.Selected())).ID, 222);
    EXPECT_EQ(tree.ParentOf(tree.Selected())->rowCount(), 2) << "added as last child";

    // Blanks are a name; and folders may be made under the root and system folders.
    tree.Select(tree.Root());
    p.inputAnswers = {QStringLiteral("  ")};
    ASSERT_TRUE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), true, caption, id));
    // The name is stored untrimmed, so only a truly empty text counts as no name.
    EXPECT_EQ(tree.Text(tree.Selected()), "  ");
}

// The system folder check comes before the prompt, and the node keeps its count when its caption
// changes.
TEST(TreeFolders, RenameRules) {
    TestDb t;
    ScriptedPrompt p;
    addInvoices(t, 222, 3);
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());

    TreeViewRenameFolder(*t.dm, tree, "AR_TRAN", QString(), true);  // 220 is a system folder
    // One record, and it is the error: the user is not asked for a name that would then be
    // refused.
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, "error");
    EXPECT_EQ(p.last(), "Selected folder is system folder, cannot modify.");

    SelectTreeNodeById(tree, 222);
    p.clear();
    p.inputAnswers = {QString()};
    TreeViewRenameFolder(*t.dm, tree, "AR_TRAN", QString(), true);
    // The single record is the input prompt itself.
    ASSERT_EQ(p.records.size(), 1u) << "an empty name changes nothing and shows nothing";
    EXPECT_EQ(t.scalar("SELECT CAPTION FROM SYS_TREEVIEW WHERE ID=222").toString(), "Archive");

    // The apostrophe would end a text literal in SQL, so the name has to arrive in the table
    // unchanged to pass.
    p.inputAnswers = {QStringLiteral("Old's")};
    TreeViewRenameFolder(*t.dm, tree, "AR_TRAN", QString(), true);
    EXPECT_EQ(t.scalar("SELECT CAPTION FROM SYS_TREEVIEW WHERE ID=222").toString(), "Old's");
    // The displayed text is rebuilt from the new name and the 3 invoices, while Caption keeps the
    // bare name that later renames and counts start from.
    EXPECT_EQ(tree.Text(tree.Selected()), "Old's (3)");
    EXPECT_EQ(tree.Data(tree.Selected()).Caption, "Old's");
}

// Each step sets up a folder that passes the earlier checks and fails the next one, so the message
// shows which check answered.
TEST(TreeFolders, DeleteChecksInOrder) {
    TestDb t;
    ScriptedPrompt p;
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    int id = 0;
    QString caption;
    // 1. a system folder (even one with sub folders and records)
    p.inputAnswers = {QStringLiteral("Sub")};
    // The load selected 220, so "Sub" is created below it. Together with the invoice added next,
    // 220 would fail all three checks, and the system folder message has to win.
    ASSERT_TRUE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), true, caption, id));
    const int sub = id;
    addInvoices(t, 220, 1);
    SelectTreeNodeById(tree, 220);
    p.clear();
    EXPECT_FALSE(TreeViewDeleteFolder(*t.dm, tree, "AR_TRAN", false, id));
    EXPECT_EQ(p.texts(), QStringList{"Selected folder is system folder, cannot delete."});
    // 2. a user folder with a sub folder
    SelectTreeNodeById(tree, 222);
    p.inputAnswers = {QStringLiteral("Child")};
    ASSERT_TRUE(TreeViewNewFolder(*t.dm, tree, "AR_TRAN", QString(), QString(), true, caption, id));
    // Creating "Child" selected it, so the parent has to be selected again before the delete.
    SelectTreeNodeById(tree, 222);
    p.clear();
    EXPECT_FALSE(TreeViewDeleteFolder(*t.dm, tree, "AR_TRAN", false, id));
    EXPECT_EQ(p.texts(), QStringList{"Selected folder has sub folder(s), cannot delete."});
    // 3. records filed after the count was taken (another workstation): still refused
    addInvoices(t, sub, 1);
    SelectTreeNodeById(tree, sub);
    // The tree still holds the count from before the insert, so the refusal below must come from
    // the database and not from the node.
    EXPECT_EQ(tree.Data(tree.Selected()).RecCountTotal, 0);
    p.clear();
    EXPECT_FALSE(TreeViewDeleteFolder(*t.dm, tree, "AR_TRAN", false, id));
    EXPECT_EQ(p.texts(), QStringList{"Selected folder is not empty, cannot delete."});
    EXPECT_EQ(rowCount(t, "SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID=?", {sub}), 1);
    // ... unless the caller deletes the records itself (templates); then: confirm, No keeps it
    p.clear();
    p.confirmAnswers = {false};
    // With the flag set, the records no longer block the delete and the next thing reached is the
    // question to the user.
    EXPECT_FALSE(TreeViewDeleteFolder(*t.dm, tree, "AR_TRAN", true, id));
    EXPECT_EQ(p.records.back().kind, "confirm");
    EXPECT_EQ(p.last(), "Are you sure to delete: Sub?");
    // 4. Yes: row and node go, a neighbour is selected and reported
    QSignalSpy changes(&tree, &TFolderTree::Change);
    p.confirmAnswers = {true};
    int deleted = 0;
    ASSERT_TRUE(TreeViewDeleteFolder(*t.dm, tree, "AR_TRAN", true, deleted));
    EXPECT_EQ(deleted, sub);
    EXPECT_EQ(rowCount(t, "SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID=?", {sub}), 0);
    EXPECT_FALSE(FindTreeNodeById(tree, sub, id, caption));
    ASSERT_NE(tree.Selected(), nullptr);
    // The neighbour's selection is announced once; otherwise the form would keep showing the list
    // of the deleted folder, or load the new one twice.
    EXPECT_EQ(changes.count(), 1);
}

TEST(TreeFolders, GuardedDeleteStatement) {
    TestDb t;
    // The statement itself refuses a folder holding rows or sub folders, whatever the caller
    // believed.
    addInvoices(t, 222, 1);
    EXPECT_FALSE(DeleteSysTreeView(*t.dm, "AR_TRAN", 222));
    // The last argument lifts the check for records only. Sub folders block the delete regardless,
    // since they would be left without a parent.
    EXPECT_FALSE(DeleteSysTreeView(*t.dm, "AR_TRAN", 5, true)) << "has sub folders";
    EXPECT_FALSE(DeleteSysTreeView(*t.dm, "AR_ACCT", 222)) << "another table's folder";
    EXPECT_EQ(rowCount(t, "SELECT COUNT(*) FROM SYS_TREEVIEW WHERE ID IN (5, 222)"), 2);
    EXPECT_TRUE(DeleteSysTreeView(*t.dm, "AR_TRAN", 222, true));
    // The table name becomes part of the statement's text, so anything that is not a plain name
    // raises an error instead of returning false like a refusal.
    EXPECT_THROW(DeleteSysTreeView(*t.dm, "AR_TRAN; DROP TABLE X", 1), DbError);
}

// The bookmarks are taken from a sorted list and must name records, not positions in the order the
// query returned.
TEST(TreeMove, SortedMultiSelectionMovesInOneApply) {
    TestDb t;
    ScriptedPrompt p;
    addInvoices(t, 220, 5);
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    TClientDataSet ds;
    ds.SetConnection(t.db());
    ds.SetUpdateTable("AR_TRAN");
    ds.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=220");
    ds.Open();
    // The last argument sorts descending, giving INV004, INV003, INV002, INV001, INV000.
    ds.AddIndex("D_INVOICENO", {"INVOICENO"}, true);
    ds.SetIndexName("D_INVOICENO");
    // Rows 0 and 2 of the sorted list: INV004 and INV002.
    const std::vector<TBookmark> sel{ds.BookmarkAt(0), ds.BookmarkAt(2)};
    bool pickerShown = false;
    // Stands in for the folder dialog: it hands back the target's ID and node index, and its
    // return value says whether a folder was chosen.
    const TFolderPicker pick222 = [&](const TFolderTree&, int& id, int& idx) {
        pickerShown = true;
        QString c;
        id = 222;
        return FindTreeNodeById(tree, 222, idx, c);
    };

    // An empty selection is refused before the picker opens, which the flag below confirms.
    EXPECT_FALSE(MoveRecordsToFolder(*t.dm, tree, "AR_TRAN", QString(), true, ds, {}, pick222));
    EXPECT_EQ(p.texts(), QStringList{"No record selected"});
    EXPECT_FALSE(pickerShown);

    ASSERT_TRUE(MoveRecordsToFolder(*t.dm, tree, "AR_TRAN", QString(), true, ds, sel, pick222));
    QSqlQuery q = ExecSql(t.db(), "SELECT INVOICENO FROM AR_TRAN WHERE SYS_TREEVIEW_ID=222 ORDER BY INVOICENO");
    QStringList moved;
    while (q.next()) moved << q.value(0).toString();
    EXPECT_EQ(moved, (QStringList{"INV002", "INV004"}));
    // No pending change remains, so both rows went to the database in the apply.
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Moving 2 of 5 leaves 3 here and gives the target 2; the node texts follow without a reload
    // by the caller.
    EXPECT_EQ(tree.Text(tree.NodeAt(1)), "Sales Invoices (3)");
    EXPECT_EQ(tree.Text(tree.NodeAt(3)), "Archive (2)");
    EXPECT_EQ(tree.Data(tree.Selected()).ID, 222);

    // An empty list.
    ds.Close();
    ds.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=221");
    ds.Open();
    p.clear();
    // The selection is not empty, but the list is, and that is checked first: the message is "No
    // record" and not "No record selected".
    EXPECT_FALSE(MoveRecordsToFolder(*t.dm, tree, "AR_TRAN", QString(), true, ds, {1}, pick222));
    EXPECT_EQ(p.texts(), QStringList{"No record"});
}

// The first row could be moved and the second no longer exists, so the test shows that one failing
// row takes the whole move back.
TEST(TreeMove, FailedApplyMovesNothing) {
    TestDb t;
    addInvoices(t, 220, 3);
    TFolderTree tree;
    LoadTreeView(*t.dm, tree, QStringLiteral("AR_TRAN"), false, true, QString());
    TClientDataSet ds;
    ds.SetConnection(t.db());
    ds.SetUpdateTable("AR_TRAN");
    ds.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=220 ORDER BY INVOICENO");
    ds.Open();
    const std::vector<TBookmark> sel{ds.BookmarkAt(0), ds.BookmarkAt(1)};
    // Another workstation deletes the second row meanwhile.
    const int gone = ds.ValueAt(1, ds.FieldIndex("ID")).toInt();
    t.exec("DELETE FROM AR_TRAN WHERE ID=?", {gone});
    // Index 3 is the node of folder 222, the fourth in the walk.
    const TFolderPicker pick = [&](const TFolderTree&, int& id, int& idx) { id = 222; idx = 3; return true; };
    EXPECT_THROW(MoveRecordsToFolder(*t.dm, tree, "AR_TRAN", QString(), true, ds, sel, pick), DbError);
    EXPECT_EQ(rowCount(t, "SELECT COUNT(*) FROM AR_TRAN WHERE SYS_TREEVIEW_ID=222"), 0);
    // The edits are also dropped from the dataset. Left pending, they would be sent again with the
    // next apply.
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.Value("SYS_TREEVIEW_ID").toInt(), 220);
}
