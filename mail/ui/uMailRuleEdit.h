#pragma once
// The assistant-rule editor ("邮件助理设置"): the rules in running order, each field chosen from
// what the program knows; "Dry run" lists the orders each rule would mail today.
#include "mail/uMailRuleEdit.h"
#include "mail/ui/uMailListEditor.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TdmMain;

class TfmMailRules : public TMailListEditor<TMailRuleRow> {
    Q_OBJECT
public:
    explicit TfmMailRules(TdmMain& dm, QWidget* parent = nullptr);

    QListWidget *lbRules = nullptr, *lbStatus = nullptr;
    QPushButton* btnDryRun = nullptr;
    QComboBox *cbSign = nullptr, *cbDateField = nullptr, *cbFlagField = nullptr, *cbDoType = nullptr, *cbTemplate = nullptr;
    QCheckBox* cbIsForDo = nullptr;
    QSpinBox* seDays = nullptr;
    QPlainTextEdit* mmDryRun = nullptr;

    void btnDryRunClick();
    static const QString PendingText;

protected:
    TMailRuleRow NewRow() override;
    QStringList SaveRows() override;
    void ShowRow(int row) override;

private:
    void FillDateFields(bool forDo, const QString& current);
    void EditorChanged();
};
