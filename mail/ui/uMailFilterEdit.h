#pragma once
// The mail-filter editor ("邮件过滤器设置"): the filters of the download in their testing order,
// each with its conditions and target box; "Try" shows where the last stored mails would go.
#include "core/uPendingEdits.h"
#include "mail/uMailFilterEdit.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TdmMain;

class TfmMailFilters : public QDialog, public IPendingEdits {
    Q_OBJECT
public:
    explicit TfmMailFilters(TdmMain& dm, QWidget* parent = nullptr);

    QListWidget* lbFilters;
    QPushButton *btnNew, *btnDelete, *btnUp, *btnDown, *btnTry, *btnSave, *btnClose;
    QLineEdit *edName, *edValue1, *edValue2;
    QComboBox *cbField1, *cbSign1, *cbAndOr, *cbField2, *cbSign2, *cbBox;
    QTableWidget* tblTry;
    QLabel* lbTry;

    // The list as edited (not yet saved).
    const std::vector<TMailFilterRow>& Rows() const { return FRows; }
    void btnNewClick();
    void btnDeleteClick();
    void Move(int by);
    bool btnSaveClick();
    void btnTryClick();

    bool HasPendingEdits() const override;
    bool ConfirmLeave() override;
    // Close, Esc and the title bar ask first when something is not saved.
    void reject() override;

    static const QString PendingText;


private:
    void Reload();
    void ShowRow(int row);
    void EditorChanged();
    void SetButtons();
    QString BoxCaption(int id) const;

    TdmMain& FDm;
    std::vector<TMailFilterRow> FRows, FSaved;
    QList<qint64> FRemoved;
    std::vector<TFolderChoice> FBoxes;
    bool FShowing = false;
};
