#pragma once
// The mail-filter editor ("邮件过滤器设置"): the filters of the download in their testing order,
// each with its conditions and target box; "Try" shows where the last stored mails would go.
#include "mail/uMailFilterEdit.h"
#include "mail/ui/uMailListEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TdmMain;

class TfmMailFilters : public TMailListEditor<TMailFilterRow> {
    Q_OBJECT
public:
    explicit TfmMailFilters(TdmMain& dm, QWidget* parent = nullptr);

    QListWidget* lbFilters = nullptr;
    QPushButton* btnTry = nullptr;
    QLineEdit *edValue1 = nullptr, *edValue2 = nullptr;
    QComboBox *cbField1 = nullptr, *cbSign1 = nullptr, *cbAndOr = nullptr, *cbField2 = nullptr, *cbSign2 = nullptr,
              *cbBox = nullptr;
    QTableWidget* tblTry = nullptr;
    QLabel* lbTry = nullptr;

    void btnTryClick();

    static const QString PendingText;

protected:
    TMailFilterRow NewRow() override;
    QStringList SaveRows() override;
    void ShowRow(int row) override;
    void SetButtons() override;

private:
    void Reload();
    void EditorChanged();
    QString BoxCaption(int id) const;

    std::vector<TFolderChoice> FBoxes;
};
