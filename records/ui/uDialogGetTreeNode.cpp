/*
 * Lets the user pick a folder from a private copy of a form's tree, so moving around in the picker
 * leaves the form's own selection alone. The view shares the copy's model and selection model,
 * which is why the answers are read from Tree and not from the view. SelectFolderDialog runs it
 * and hands the choice back.
 */
#include "records/ui/uDialogGetTreeNode.h"
#include "core/uGuard.h"
#include "core/Prompt.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TfmDialogGetTreeNode::TfmDialogGetTreeNode(const TFolderTree& source, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmDialogGetTreeNode"));
    setWindowTitle(QStringLiteral("Select Folder"));
    lbNotes = new QLabel(QStringLiteral("Please Select Destination Folder"), this);
    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOk->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(lbNotes);
    left->addWidget(TreeView1);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(buttons);
    resize(420, 380);

    Tree.CopyFrom(source);
    TreeView1->setModel(Tree.Model());
    // Must follow setModel, which gives the view a new selection model of its own. With the shared
    // one, a click in the view is what Tree.Selected() returns.
    TreeView1->setSelectionModel(Tree.SelectionModel());
    TreeView1->expandAll();
    connect(&Tree, &TFolderTree::Change, this, Guarded([this](QStandardItem* n) { TreeViewSkipRoot(Tree, n); }));
    // Starts on the node after the root. The Change handler is connected before this, so it is in
    // place for the first selection too.
    Tree.Select(Tree.GetNext(Tree.Root()));
    connect(TreeView1, &QTreeView::doubleClicked, this, Guarded(this, &TfmDialogGetTreeNode::btnOkClick));
    connect(btnOk, &QPushButton::clicked, this, Guarded(this, &TfmDialogGetTreeNode::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reached from "Ok" and from a double click alike; without a selected node the dialog stays open.
void TfmDialogGetTreeNode::btnOkClick() {
    if (!Tree.Selected()) {
        Prompt::current().information(QStringLiteral("Please select destination folder"));
        return;
    }
    accept();
}

// Gives -1 when nothing is selected.
int TfmDialogGetTreeNode::SelectedId() const { return Tree.Selected() ? Tree.Data(Tree.Selected()).ID : -1; }

int TfmDialogGetTreeNode::SelectedAbsoluteIndex() const { return Tree.AbsoluteIndex(Tree.Selected()); }

bool SelectFolderDialog(const TFolderTree& tree, int& id, int& absoluteIndex, QWidget* parent) {
    TfmDialogGetTreeNode dlg(tree, parent);
    // On cancel id and absoluteIndex keep the caller's values.
    if (dlg.exec() != QDialog::Accepted) return false;
    id = dlg.SelectedId();
    absoluteIndex = dlg.SelectedAbsoluteIndex();
    return true;
}
