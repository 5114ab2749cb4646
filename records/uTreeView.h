#pragma once
// Folder trees of the record forms: the folder rows of SYS_TREEVIEW, the node record attached
// to each node, loading, counting, and the folder operations. The tree itself is a Qt item
// model with a selection model, so a QTreeView shows it and the rules run without widgets.
#include <QIcon>
#include <QItemSelectionModel>
#include <QMetaType>
#include <QObject>
#include <QStandardItemModel>
#include <QString>
#include <functional>
#include <vector>

class TdmMain;
class TClientDataSet;
using TBookmark = quint64;

struct TTreeNodeData {
    int ID = 0;
    int ParentID = 0;
    QString Caption;
    int ImgIndex = 0;
    int ReadOnly = 0;
    int RecCountTotal = 0;
    int RecCountByFlag = 0;
};
Q_DECLARE_METATYPE(TTreeNodeData)

// The tree "control" the folder routines work on: nodes in a QStandardItemModel, each owning
// its TTreeNodeData; the selected node is the selection model's current index.
class TFolderTree : public QObject {
    Q_OBJECT
public:
    using Node = QStandardItem*;
    explicit TFolderTree(QObject* parent = nullptr);

    QStandardItemModel* Model() { return &FModel; }
    QItemSelectionModel* SelectionModel() { return &FSelection; }
    // 1 = the root is never kept selected (TreeViewSkipRoot).
    int Tag = 0;

    int Count() const;  // all nodes
    Node Root() const;  // first top node, null when empty
    Node Selected() const;
    void Select(Node n);  // null clears the selection
    Node NodeAt(int absoluteIndex) const;
    int AbsoluteIndex(Node n) const;  // pre-order position, -1 for null
    Node GetNext(Node n) const;       // next node in pre-order
    Node ParentOf(Node n) const;
    bool HasChildren(Node n) const { return n && n->rowCount() > 0; }
    QString Text(Node n) const { return n ? n->text() : QString(); }
    TTreeNodeData Data(Node n) const;
    void SetData(Node n, const TTreeNodeData& d);
    void SetText(Node n, const QString& text) { if (n) n->setText(text); }

    // Adds a node as last child of parent (none: a top node).
    Node AddChild(Node parent, const QString& text, const TTreeNodeData& data);
    // Removes a node and its children; a selected node hands the selection to a neighbour
    // (next sibling, else previous sibling, else parent) first.
    void Remove(Node n);
    void Clear();
    // Copies every node (texts and node data), the tag and nothing else.
    void CopyFrom(const TFolderTree& other);

    // Pictures of the folders by IMGINDEX; the window layer installs one.
    static void SetIconProvider(std::function<QIcon(int)> provider);
    static bool HasIconProvider();
    // The picture a folder of that IMGINDEX shows (none without a provider).
    static QIcon FolderIcon(int imgIndex);

signals:
    // A node was selected (null: the selection was cleared). Emitted synchronously.
    void Change(QStandardItem* node);

private:
    void CopyChildren(Node from, Node to);
    QStandardItemModel FModel;
    QItemSelectionModel FSelection;
    bool FLoading = false;
    friend class TTreeLoadGuard;
};

// Node text = caption + this.
QString GetTreeNodeCountText(int total, int byFlag, const QString& countField, bool showCount);
// COUNT(ID) of the folder's records, and of those whose count column is 0 (0 without one).
void GetTreeNodeRecCount(TdmMain& dm, const QString& tableName, const QString& folderId,
                         const QString& countField, int& total, int& byFlag);

// Data-module operations on SYS_TREEVIEW.
// Root of a table's tree: the row of that TABLENAME with the smallest ID; false when none.
bool SelectSysTreeViewRootByTable(TdmMain& dm, const QString& tableName, TTreeNodeData& root);
// Inserts a folder and returns the key the database gave it.
int InsertSysTreeView(TdmMain& dm, const QString& tableName, const QString& caption, int parentId,
                      int siblingOrder, int imgIndex, int readOnly);
void UpdateSysTreeView(TdmMain& dm, const QString& tableName, const QString& caption, int id);
// Deletes the folder only when it has no sub folder and (unless ignoreRecords) no row of the
// table is filed in it, in one statement. Returns whether a row was deleted.
bool DeleteSysTreeView(TdmMain& dm, const QString& tableName, int id, bool ignoreRecords = false);

// Folder routines.
TFolderTree::Node AddTreeNode(TdmMain& dm, TFolderTree& tree, TFolderTree::Node parent, const QString& caption,
                              bool showCount, const QString& countField, const QString& tableName,
                              TTreeNodeData data);
void LoadTreeView(TdmMain& dm, TFolderTree& tree, const QString& tableName, bool selectTwice, bool showCount,
                  const QString& countField);
void RefreshTreeNodeCount(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                          int absoluteIndex, int folderId, bool showCount);
// Stores counts taken by the caller (a folder's rows just read) in that folder's node and text.
void SetTreeNodeCounts(TFolderTree& tree, int folderId, int total, int byFlag, const QString& countField, bool showCount);
bool FindTreeNodeById(const TFolderTree& tree, int id, int& absoluteIndex, QString& caption);
void SelectTreeNodeById(TFolderTree& tree, int id);
bool TreeViewNewFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                       const QString& dialogCaption, bool showCount, QString& newCaption, int& newId);
void TreeViewRenameFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                          bool showCount);
bool TreeViewDeleteFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, bool ignoreRecords,
                          int& deletedId);
// For a tree with tag 1: when node is the root, selects the node after it. True when the
// selection was moved (the change handler then runs again for the new node).
bool TreeViewSkipRoot(TFolderTree& tree, TFolderTree::Node node);

// The folder picker: true (OK) with the chosen folder's ID and absolute index.
using TFolderPicker = std::function<bool(const TFolderTree& tree, int& id, int& absoluteIndex)>;
// Moves the given rows of the dataset to a folder chosen with the picker, in one apply.
// Returns whether anything moved.
bool MoveRecordsToFolder(TdmMain& dm, TFolderTree& tree, const QString& tableName, const QString& countField,
                         bool showCount, TClientDataSet& ds, const std::vector<TBookmark>& selected,
                         const TFolderPicker& picker);
