/*
 * Holds a table's folders as a tree in memory and keeps it in step with SYS_TREEVIEW, including
 * the number of records in each folder. Each item carries a TTreeNodeData with the ID and bare
 * caption, while its visible text is that caption plus a count. LoadTreeView reads the rows,
 * groups them by parent and builds the nodes from the root down. The folder operations ask through
 * the prompt, write to the database and then change the tree, so a failed write leaves the tree as
 * it was. Selecting a node raises Change, which FLoading can hold back.
 */
#include "records/uTreeView.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {
// Kept apart from the display text, which also contains the count and so cannot serve as the
// caption.
constexpr int NodeDataRole = Qt::UserRole + 1;

// One provider is shared by all trees. Being a local static, it is created at first use and does
// not depend on the order in which globals are initialised.
std::function<QIcon(int)>& iconProvider() {
    static std::function<QIcon(int)> p;
    return p;
}

void applyIcon(QStandardItem* item, int imgIndex) {
    if (iconProvider()) item->setIcon(TFolderTree::FolderIcon(imgIndex));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TFolderTree
// ---------------------------------------------------------------------------------------------
TFolderTree::TFolderTree(QObject* parent) : QObject(parent), FSelection(&FModel) {
    // Change carries null when nothing is current any more, so handlers must accept a null node.
    connect(&FSelection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (FLoading) return;
        emit Change(cur.isValid() ? FModel.itemFromIndex(cur) : nullptr);
    });
}

// An item asks for its icon once, when it is added, so a provider set later does not alter nodes
// already in a tree.
void TFolderTree::SetIconProvider(std::function<QIcon(int)> provider) { iconProvider() = std::move(provider); }

bool TFolderTree::HasIconProvider() { return static_cast<bool>(iconProvider()); }

QIcon TFolderTree::FolderIcon(int imgIndex) { return iconProvider() ? iconProvider()(imgIndex) : QIcon(); }

int TFolderTree::Count() const {
    int n = 0;
    for (Node x = Root(); x; x = GetNext(x)) ++n;
    return n;
}

TFolderTree::Node TFolderTree::Root() const { return FModel.rowCount() ? FModel.item(0) : nullptr; }

TFolderTree::Node TFolderTree::Selected() const {
    const QModelIndex cur = FSelection.currentIndex();
    return cur.isValid() ? FModel.itemFromIndex(cur) : nullptr;
}

// Null clears both the current node and the selection, which raises Change with null if a node was
// current. Selecting the node that is already current raises nothing, because Qt signals just a
// changed current index.
void TFolderTree::Select(Node n) {
    if (!n) {
        FSelection.clearCurrentIndex();
        FSelection.clearSelection();
        return;
    }
    FSelection.setCurrentIndex(n->index(), QItemSelectionModel::ClearAndSelect);
}

TFolderTree::Node TFolderTree::ParentOf(Node n) const {
    if (!n) return nullptr;
    return n->parent();  // null for top nodes
}

// Walks the tree in display order, fully expanded: first child, else next sibling, else the next
// sibling of the nearest ancestor that has one. With A holding B and D, and B holding C, the order
// is A, B, C, D; from C the loop climbs to B and finds D.
TFolderTree::Node TFolderTree::GetNext(Node n) const {
    if (!n) return nullptr;
    if (n->rowCount() > 0) return n->child(0);
    while (n) {
        Node p = n->parent();
        const int row = n->row();
        // A top node has no parent item, so its siblings are counted in the model itself.
        const int siblings = p ? p->rowCount() : FModel.rowCount();
        if (row + 1 < siblings) return p ? p->child(row + 1) : FModel.item(row + 1);
        n = p;
    }
    return nullptr;
}

// Position 0 is the first top node, counted in GetNext order. A position past the end gives null
// because the walk runs out of nodes.
TFolderTree::Node TFolderTree::NodeAt(int absoluteIndex) const {
    if (absoluteIndex < 0) return nullptr;
    Node n = Root();
    for (int i = 0; n && i < absoluteIndex; ++i) n = GetNext(n);
    return n;
}

// The inverse of NodeAt, with -1 for null or a node of another tree. Adding or removing a folder
// shifts the positions after it, so a stored position needs its ID checked before use.
int TFolderTree::AbsoluteIndex(Node n) const {
    if (!n) return -1;
    int i = 0;
    for (Node x = Root(); x; x = GetNext(x), ++i)
        if (x == n) return i;
    return -1;
}

// Returns a copy: a change to it reaches the tree through SetData, and the visible text has to be
// set separately.
TTreeNodeData TFolderTree::Data(Node n) const {
    if (!n) return {};
    return n->data(NodeDataRole).value<TTreeNodeData>();
}

void TFolderTree::SetData(Node n, const TTreeNodeData& d) {
    if (n) n->setData(QVariant::fromValue(d), NodeDataRole);
}

// A null parent makes a top node. The model owns the new item once it is appended, so the returned
// pointer lives as long as its row.
TFolderTree::Node TFolderTree::AddChild(Node parent, const QString& text, const TTreeNodeData& data) {
    auto* item = new QStandardItem(text);
    // Editing in place would take the count suffix for part of the name and would bypass
    // SYS_TREEVIEW.
    item->setEditable(false);
    item->setData(QVariant::fromValue(data), NodeDataRole);
    applyIcon(item, data.ImgIndex);
    if (parent) parent->appendRow(item);
    else FModel.appendRow(item);
    return item;
}

// Removes the node with everything below it; pointers to any of those nodes are invalid
// afterwards.
void TFolderTree::Remove(Node n) {
    if (!n) return;
    Node sel = Selected();
    bool selectedInside = false;
    // Climbs from the selected node to the top, so a selection deep inside the removed branch is
    // noticed as well as the node itself.
    for (Node x = sel; x; x = x->parent())
        if (x == n) { selectedInside = true; break; }
    if (selectedInside) {
        Node p = n->parent();
        const int row = n->row();
        const int siblings = p ? p->rowCount() : FModel.rowCount();
        Node next = nullptr;
        // The selection goes to the next sibling, else the previous one, else the parent. Of three
        // siblings, removing the second selects the third and removing the third selects the
        // second; a lone top node leaves nothing selected.
        if (row + 1 < siblings) next = p ? p->child(row + 1) : FModel.item(row + 1);
        else if (row > 0) next = p ? p->child(row - 1) : FModel.item(row - 1);
        else next = p;
        // Done before the rows go, so Change reports this choice; otherwise Qt would pick a new
        // current index itself during the removal.
        Select(next);
    }
    if (Node p = n->parent()) p->removeRow(n->row());
    else FModel.removeRow(n->row());
}

void TFolderTree::Clear() {
    // Listeners are not told that the selection has gone, so a node they kept from before must not
    // be used after this.
    FLoading = true;
    FSelection.clear();
    // Last node first, as the rows are owned by their parents.
    while (FModel.rowCount() > 0) FModel.removeRow(FModel.rowCount() - 1);
    FLoading = false;
}

// An item belongs to one model, so each node is created anew with the same text and data, then its
// children below it. The icon is asked for again through AddChild.
void TFolderTree::CopyChildren(Node from, Node to) {
    for (int r = 0; r < from->rowCount(); ++r) {
        Node src = from->child(r);
        Node dst = AddChild(to, src->text(), src->data(NodeDataRole).value<TTreeNodeData>());
        CopyChildren(src, dst);
    }
}

// Takes over Tag, texts and data, counts included, but not the selection. The source must be a
// different tree, since this one is emptied first.
void TFolderTree::CopyFrom(const TFolderTree& other) {
    Clear();
    Tag = other.Tag;
    for (int r = 0; r < other.FModel.rowCount(); ++r) {
        Node src = other.FModel.item(r);
        Node dst = AddChild(nullptr, src->text(), src->data(NodeDataRole).value<TTreeNodeData>());
        CopyChildren(src, dst);
    }
}

// ---------------------------------------------------------------------------------------------
// Counts
// ---------------------------------------------------------------------------------------------
QString GetTreeNodeCountText(int total, int byFlag, const QString& countField, bool showCount) {
    // A folder with 12 records, 3 of them by flag, gives " (12)" without a count field and "
    // (3/12)" with one. The leading space lets callers append the result straight to the caption;
    // an empty folder adds nothing.
    if (!showCount || total == 0) return QString();
    if (countField.isEmpty()) return QStringLiteral(" (") + QString::number(total) + QStringLiteral(")");
    return QStringLiteral(" (") + QString::number(byFlag) + QStringLiteral("/") + QString::number(total) +
           QStringLiteral(")");
}

void GetTreeNodeRecCount(TdmMain& dm, const QString& tableName, const QString& folderId,
                         const QString& countField, int& total, int& byFlag) {
    const QString table = tableName.toUpper();
    total = dm.SelectFieldWhere(QStringLiteral("COUNT(ID)"), table, {QStringLiteral("SYS_TREEVIEW_ID"), folderId})
                .toInt();
    // Reset first, so a call without a count field returns 0 and not what the caller's variable
    // held. With a count field this is the number of the folder's records where that field is 0.
    byFlag = 0;
    if (!countField.isEmpty())
        byFlag = dm.SelectFieldWhere(QStringLiteral("COUNT(ID)"), table,
                                     {QStringLiteral("SYS_TREEVIEW_ID"), folderId, CheckSqlName(countField.toUpper()),
                                      QStringLiteral("0")})
                     .toInt();
}

// ---------------------------------------------------------------------------------------------
// SYS_TREEVIEW rows
// ---------------------------------------------------------------------------------------------
bool SelectSysTreeViewRootByTable(TdmMain& dm, const QString& tableName, TTreeNodeData& root) {
    const QString table = tableName.toUpper();
    // The folder with the lowest ID is taken as the root: of IDs 7, 9 and 12 it is 7. MIN returns
    // a row even for a table without folders, with NULL in it, hence the null test below.
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT MIN(ID) AS VAL FROM SYS_TREEVIEW WHERE TABLENAME=?"),
                          {table});
    if (!q.next() || q.value(0).isNull()) return false;
    const int id = q.value(0).toInt();
    q = ExecSql(dm.SQLConn_Main(),
                QStringLiteral("SELECT PARENTID, IMGINDEX, READONLY, CAPTION FROM SYS_TREEVIEW WHERE TABLENAME=? AND ID=?"),
                {table, id});
    if (!q.next()) return false;
    // The caller's root is overwritten only once both queries have succeeded; the reset also
    // clears counts left from an earlier use.
    root = TTreeNodeData{};
    root.ID = id;
    root.ParentID = q.value(0).toInt();
    root.ImgIndex = q.value(1).toInt();
    root.ReadOnly = q.value(2).toInt();
    root.Caption = q.value(3).toString().trimmed();
    return true;
}

int InsertSysTreeView(TdmMain& dm, const QString& tableName, const QString& caption, int parentId, int siblingOrder,
                      int imgIndex, int readOnly) {
    // The key comes back from the insert itself: reading MAX(ID) afterwards could return another
    // workstation's folder of the same name.
    QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                          QStringLiteral("INSERT INTO SYS_TREEVIEW ( TABLENAME, CAPTION, PARENTID, SIBLINGORDER, IMGINDEX, "
                                         "READONLY) VALUES (?,?,?,?,?,?) RETURNING ID"),
                          {tableName, caption, parentId, siblingOrder, imgIndex, readOnly});
    // TreeViewNewFolder takes a negative ID as "no folder made" and adds no node.
    if (!q.next()) return -1;
    return q.value(0).toInt();
}

void UpdateSysTreeView(TdmMain& dm, const QString& tableName, const QString& caption, int id) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                          QStringLiteral("UPDATE SYS_TREEVIEW SET CAPTION=? WHERE TABLENAME=? AND ID=?"),
                          {caption, tableName, id});
    // No row changed means the folder no longer exists under this table, for instance because
    // another workstation deleted it. Throwing stops the caller before it renames the node.
    if (q.numRowsAffected() != 1) throw DbError(QStringLiteral("Folder not found: ") + QString::number(id));
}

// The conditions are part of the DELETE itself, so nothing can be decided on an earlier, outdated
// check. False means no row was deleted: the folder has sub folders or records, or is already
// gone.
bool DeleteSysTreeView(TdmMain& dm, const QString& tableName, int id, bool ignoreRecords) {
    QString sql = QStringLiteral(
        "DELETE FROM SYS_TREEVIEW WHERE TABLENAME=? AND ID=? "
        "AND NOT EXISTS (SELECT 1 FROM SYS_TREEVIEW C WHERE C.TABLENAME=? AND C.PARENTID=? AND C.ID<>?)");
    // In marker order: table and ID of the folder, table and parent ID of possible sub folders,
    // and the ID once more so that a folder naming itself as parent does not block its own
    // deletion.
    QVariantList binds{tableName, id, tableName, id, id};
    if (!ignoreRecords) {
        // A table name cannot be bound as a value, so it is checked before it becomes part of the
        // statement.
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + CheckSqlName(tableName.toUpper()) +
               QStringLiteral(" R WHERE R.SYS_TREEVIEW_ID=?)");
        binds << id;
    }
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), sql, binds);
    return q.numRowsAffected() == 1;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------
TFolderTree::Node AddTreeNode(TdmMain& dm, TFolderTree& tree, TFolderTree::Node parent, const QString& caption,
                              bool showCount, const QString& countField, const QString& tableName,
                              TTreeNodeData data) {
    // The counts are queried even when showCount is false, because they are kept in the node's
    // data. Each node costs one COUNT query, or two with a count field.
    int total = 0, byFlag = 0;
    GetTreeNodeRecCount(dm, tableName, QString::number(data.ID), countField, total, byFlag);
    data.RecCountTotal = total;
    data.RecCountByFlag = byFlag;
    return tree.AddChild(parent, caption + GetTreeNodeCountText(total, byFlag, countField, showCount), data);
}

class TTreeLoadGuard {
public:
    // Setting the flag here and resetting it in the destructor means that neither an early return
    // nor an exception can leave the tree silent for good.
    explicit TTreeLoadGuard(TFolderTree& t) : FTree(t) { FTree.FLoading = true; }
    ~TTreeLoadGuard() { FTree.FLoading = false; }

private:
    TFolderTree& FTree;
};

namespace {
// One folder row as read, held until the node of its parent exists.
struct FolderRow {
    int ID;
    QString Caption;
    int ParentID;
    int ImgIndex;
    int ReadOnly;
};

// Adds the folders filed under parentId, each followed by its own sub folders. Working from the
// grouped rows avoids a folder query per level; a folder whose parents do not lead back to the
// root is not reached and so not shown.
void loadChildren(TdmMain& dm, TFolderTree& tree, TFolderTree::Node parentNode, int parentId,
                  const QHash<int, std::vector<FolderRow>>& byParent, QSet<int>& visited, const QString& table,
                  bool showCount, const QString& countField) {
    const auto it = byParent.constFind(parentId);
    if (it == byParent.constEnd()) return;
    for (const FolderRow& r : *it) {
        // A folder already in the tree (a parent chain that loops back) is shown once only.
        if (visited.contains(r.ID)) continue;
        // Marked before going deeper, so a descendant that names this folder as its child is
        // skipped and the recursion ends.
        visited.insert(r.ID);
        TTreeNodeData d;
        d.ID = r.ID;
        d.ParentID = r.ParentID;
        d.Caption = r.Caption;
        d.ImgIndex = r.ImgIndex;
        d.ReadOnly = r.ReadOnly;
        TFolderTree::Node n = AddTreeNode(dm, tree, parentNode, d.Caption, showCount, countField, table, d);
        loadChildren(dm, tree, n, r.ID, byParent, visited, table, showCount, countField);
    }
}
}  // namespace

void LoadTreeView(TdmMain& dm, TFolderTree& tree, const QString& tableName, bool selectTwice, bool showCount,
                  const QString& countField) {
    TTreeNodeData root;
    const bool hasRoot = SelectSysTreeViewRootByTable(dm, tableName, root);
    {
        // The guard's block ends before the selection at the bottom, so that Select can raise
        // Change on the finished tree.
        TTreeLoadGuard guard(tree);
        tree.Clear();
        // Without a root the tree stays empty and nothing is selected.
        if (!hasRoot) return;
        // Rows are appended to their parent's group in the order read, which is what puts siblings
        // in SIBLINGORDER.
        QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                              QStringLiteral("SELECT ID, CAPTION, PARENTID, IMGINDEX, READONLY FROM SYS_TREEVIEW "
                                             "WHERE TABLENAME=? ORDER BY PARENTID,SIBLINGORDER"),
                              {tableName});
        QHash<int, std::vector<FolderRow>> byParent;
        while (q.next())
            byParent[q.value(2).toInt()].push_back(FolderRow{q.value(0).toInt(), q.value(1).toString().trimmed(),
                                                             q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()});
        TFolderTree::Node rootNode = AddTreeNode(dm, tree, nullptr, root.Caption, showCount, countField, tableName, root);
        // The root counts as visited from the start, so a root row that is its own parent is not
        // added again beneath itself.
        QSet<int> visited{root.ID};
        loadChildren(dm, tree, rootNode, root.ID, byParent, visited, tableName, showCount, countField);
    }
    // Selects the first folder below the root, not the root. With Root, A and B in display order
    // that is A, or B with selectTwice; if there is no further folder, A stays the choice.
    TFolderTree::Node first = tree.GetNext(tree.Root());
    if (selectTwice && first) first = tree.GetNext(first);
    tree.Select(first);
}

// absoluteIndex is a hint that saves a search. It is trusted only if the node there has the
// expected ID; otherwise the folder is looked up by ID, and one that is not in the tree is
// ignored.
void RefreshTreeNodeCount(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                          int absoluteIndex, int folderId, bool showCount) {
    TFolderTree::Node n = tree.NodeAt(absoluteIndex);
    if (!n || tree.Data(n).ID != folderId) {
        int idx = -1;
        QString caption;
        if (!FindTreeNodeById(tree, folderId, idx, caption)) return;
        n = tree.NodeAt(idx);
    }
    TTreeNodeData d = tree.Data(n);
    GetTreeNodeRecCount(dm, tableName, QString::number(folderId), countField, d.RecCountTotal, d.RecCountByFlag);
    tree.SetData(n, d);
    // Built from the bare caption, since appending to the current text would pile up counts, as in
    // "Open (3) (4)".
    tree.SetText(n, d.Caption + GetTreeNodeCountText(d.RecCountTotal, d.RecCountByFlag, countField, showCount));
}

// Puts counts the caller already has on a folder, without a query.
void SetTreeNodeCounts(TFolderTree& tree, int folderId, int total, int byFlag, const QString& countField, bool showCount) {
    int idx = -1;
    QString caption;
    if (!FindTreeNodeById(tree, folderId, idx, caption)) return;
    TFolderTree::Node n = tree.NodeAt(idx);
    TTreeNodeData d = tree.Data(n);
    d.RecCountTotal = total;
    // Same rule as GetTreeNodeRecCount: no count field, no flagged count.
    d.RecCountByFlag = countField.isEmpty() ? 0 : byFlag;
    tree.SetData(n, d);
    tree.SetText(n, d.Caption + GetTreeNodeCountText(d.RecCountTotal, d.RecCountByFlag, countField, showCount));
}

// The position counts in GetNext order and so fits NodeAt. When the ID is not found, both outputs
// keep their former values.
bool FindTreeNodeById(const TFolderTree& tree, int id, int& absoluteIndex, QString& caption) {
    int i = 0;
    for (TFolderTree::Node n = tree.Root(); n; n = tree.GetNext(n), ++i) {
        if (tree.Data(n).ID == id) {
            absoluteIndex = i;
            caption = tree.Data(n).Caption;
            return true;
        }
    }
    return false;
}

// An ID that is not in the tree leaves the selection where it is.
void SelectTreeNodeById(TFolderTree& tree, int id) {
    for (TFolderTree::Node n = tree.Root(); n; n = tree.GetNext(n))
        if (tree.Data(n).ID == id) {
            tree.Select(n);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Folder operations
// ---------------------------------------------------------------------------------------------
bool TreeViewNewFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                       const QString& dialogCaption, bool showCount, QString& newCaption, int& newId) {
    const QString caption = dialogCaption.isEmpty() ? QStringLiteral("Folder Name") : dialogCaption;
    TFolderTree::Node parent = tree.Selected();
    // With nothing selected the new folder goes under the root; an empty tree offers no parent and
    // ends here.
    if (!parent) parent = tree.Root();
    if (!parent) return false;
    const std::optional<QString> name = Prompt::current().input(caption, caption, QString());
    // No value means the prompt was cancelled, which ends quietly, while an empty name is
    // reported.
    if (!name) return false;
    if (name->isEmpty()) {
        Prompt::current().error(QStringLiteral("Invalid Folder Name"));
        return false;
    }
    const int parentId = tree.Data(parent).ID;
    // The zeros are SIBLINGORDER, IMGINDEX and READONLY. READONLY 0 lets the folder be renamed and
    // deleted later, as those operations refuse the value 1.
    const int id = InsertSysTreeView(dm, tableName, *name, parentId, 0, 0, 0);
    if (id < 0) return false;
    TTreeNodeData d;
    d.ID = id;
    d.ParentID = parentId;
    d.Caption = *name;
    TFolderTree::Node n = AddTreeNode(dm, tree, parent, *name, showCount, countField, tableName, d);
    // Raises Change before newCaption and newId are assigned, so a handler cannot rely on them
    // yet.
    tree.Select(n);
    newCaption = *name;
    newId = id;
    return true;
}

void TreeViewRenameFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                          bool showCount) {
    TFolderTree::Node n = tree.Selected();
    if (!n) return;
    TTreeNodeData d = tree.Data(n);
    // READONLY 1 marks a system folder, which stays out of reach of both rename and delete.
    if (d.ReadOnly == 1) {
        Prompt::current().error(QStringLiteral("Selected folder is system folder, cannot modify."));
        return;
    }
    const std::optional<QString> name =
        Prompt::current().input(QStringLiteral("Folder Name"), QStringLiteral("Folder Name"), d.Caption);
    if (!name || name->isEmpty()) return;
    // Throws if the folder is gone, and then node data and text below keep the old name.
    UpdateSysTreeView(dm, tableName, *name, d.ID);
    d.Caption = *name;
    tree.SetData(n, d);
    // Uses the counts stored with the node; a new name does not change them, so no query is
    // needed.
    tree.SetText(n, *name + GetTreeNodeCountText(d.RecCountTotal, d.RecCountByFlag, countField, showCount));
}

// The checks run from cheap to costly: system folder, sub folders in the tree, record count in the
// database, then the question to the user. The tree changes after the database row has been
// deleted.
bool TreeViewDeleteFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, bool ignoreRecords,
                          int& deletedId) {
    TFolderTree::Node n = tree.Selected();
    if (!n) return false;
    TTreeNodeData d = tree.Data(n);
    if (d.ReadOnly == 1) {
        Prompt::current().error(QStringLiteral("Selected folder is system folder, cannot delete."));
        return false;
    }
    if (tree.HasChildren(n)) {
        Prompt::current().error(QStringLiteral("Selected folder has sub folder(s), cannot delete."));
        return false;
    }
    const QString notEmpty = QStringLiteral("Selected folder is not empty, cannot delete.");
    if (!ignoreRecords) {
        // The stored count may be stale (rows filed by another window or workstation): count now.
        int total = 0, byFlag = 0;
        GetTreeNodeRecCount(dm, tableName, QString::number(d.ID), QString(), total, byFlag);
        if (d.RecCountTotal > 0 || total > 0) {
            Prompt::current().error(notEmpty);
            return false;
        }
    }
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete: ") + d.Caption + QStringLiteral("?")))
        return false;
    // The question may have stood open for a while, so the statement tests for sub folders and
    // records again. On failure the count below chooses which reason to show.
    if (!DeleteSysTreeView(dm, tableName, d.ID, ignoreRecords)) {
        // Something was filed in it (or a sub folder made) since the check above.
        const QVariant subs = dm.SelectFieldWhere(QStringLiteral("COUNT(ID)"), QStringLiteral("SYS_TREEVIEW"),
                                                  {QStringLiteral("PARENTID"), QString::number(d.ID),
                                                   QStringLiteral("TABLENAME"), QStringLiteral("\\") + tableName});
        Prompt::current().error(subs.toInt() > 0 ? QStringLiteral("Selected folder has sub folder(s), cannot delete.")
                                                 : notEmpty);
        return false;
    }
    deletedId = d.ID;
    // Moves the selection to a neighbour and so raises Change; deletedId is already set by then.
    tree.Remove(n);
    return true;
}

// Applies to trees with Tag 1: when the root is chosen, the selection moves on to the first folder
// below it. True tells the caller that this happened and that Change was raised for the new node;
// a root without folders stays selected.
bool TreeViewSkipRoot(TFolderTree& tree, TFolderTree::Node node) {
    if (tree.Tag != 1 || !node || node != tree.Root()) return false;
    TFolderTree::Node next = tree.GetNext(node);
    if (!next) return false;
    tree.Select(next);
    return true;
}

bool MoveRecordsToFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                         bool showCount, TClientDataSet& ds, const std::vector<TBookmark>& selected,
                         const TFolderPicker& picker) {
    if (!ds.Active() || ds.IsEmpty()) {
        Prompt::current().information(QStringLiteral("No record"));
        return false;
    }
    if (selected.empty()) {
        Prompt::current().information(QStringLiteral("No record selected"));
        return false;
    }
    int targetId = 0, targetIdx = -1;
    // The picker fills in the target's ID and position; false from it means the user chose
    // nothing, and no record is touched.
    if (!picker || !picker(tree, targetId, targetIdx)) return false;
    TFolderTree::Node before = tree.Selected();
    // The folder selected before the move is remembered by ID and position, because its count
    // changes along with the target's; -1 stands for no selection.
    const int beforeId = before ? tree.Data(before).ID : -1;
    const int beforeIdx = tree.AbsoluteIndex(before);
    const int treeViewField = ds.FieldByName(QStringLiteral("SYS_TREEVIEW_ID"))->Index();
    // Keeps bound controls from following each cursor jump in the loop. Both ways out, the normal
    // one and the catch, must call EnableControls.
    ds.DisableControls();
    try {
        for (TBookmark b : selected) {
            // A bookmark whose row can no longer be reached is skipped, and the other records
            // still move.
            if (!ds.GotoBookmark(b)) continue;
            ds.Edit();
            ds.SetValue(treeViewField, targetId);
            ds.Post();
        }
        // The posted rows are written together here, not one by one in the loop.
        ds.ApplyUpdates();
    } catch (...) {
        // One action, one transaction: nothing moved, so the list shows what the database holds.
        ds.CancelUpdates();
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
    ds.Refresh();
    // Both folders are counted again: moving 3 records from a selected folder of 10 to one of 4
    // leaves 7 and 7.
    if (beforeId >= 0) RefreshTreeNodeCount(dm, tree, tableName, countField, beforeIdx, beforeId, showCount);
    RefreshTreeNodeCount(dm, tree, tableName, countField, targetIdx, targetId, showCount);
    // Comes last, so a Change handler finds the new counts already in the tree.
    SelectTreeNodeById(tree, targetId);
    return true;
}
