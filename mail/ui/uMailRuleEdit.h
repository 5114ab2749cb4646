#pragma once
// The assistant-rule editor ("邮件助理设置"): the rules in running order, each field chosen from
// what the program knows; "Dry run" lists the orders each rule would mail today.
#include "core/uPendingEdits.h"
#include "mail/uMailRuleEdit.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TdmMain;

class TfmMailRules : public QDialog, public IPendingEdits {
    Q_OBJECT
public:
    explicit TfmMailRules(TdmMain& dm, QWidget* parent = nullptr);

    QListWidget *lbRules, *lbStatus;
    QPushButton *btnNew, *btnDelete, *btnUp, *btnDown, *btnDryRun, *btnSave, *btnClose;
    QLineEdit* edName;
    QComboBox *cbSign, *cbDateField, *cbFlagField, *cbDoType, *cbTemplate;
    QCheckBox* cbIsForDo;
    QSpinBox* seDays;
    QPlainTextEdit* mmDryRun;

    const std::vector<TMailRuleRow>& Rows() const { return FRows; }
    void btnNewClick();
    void btnDeleteClick();
    void Move(int by);
    bool btnSaveClick();
    void btnDryRunClick();

    bool HasPendingEdits() const override;
    bool ConfirmLeave() override;
    // Close, Esc and the title bar ask first when something is not saved.
    void reject() override;
    static const QString PendingText;


private:
    void ShowRow(int row);
    void FillDateFields(bool forDo, const QString& current);
    void EditorChanged();
    void SetButtons();

    TdmMain& FDm;
    std::vector<TMailRuleRow> FRows, FSaved;
    QList<qint64> FRemoved;
    bool FShowing = false;
};
