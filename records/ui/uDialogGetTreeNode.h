#pragma once
// The folder picker: a copy of a form's folder tree in a modal dialog.
#include "records/uTreeView.h"
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeView;

class TfmDialogGetTreeNode : public QDialog {
    Q_OBJECT
public:
    explicit TfmDialogGetTreeNode(const TFolderTree& source, QWidget* parent = nullptr);

    TFolderTree Tree;
    QTreeView* TreeView1;
    QLabel* lbNotes;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();
    int SelectedId() const;
    int SelectedAbsoluteIndex() const;
};

// Runs the picker over a copy of tree; true (OK) with the chosen folder's ID and absolute index.
bool SelectFolderDialog(const TFolderTree& tree, int& id, int& absoluteIndex, QWidget* parent = nullptr);
