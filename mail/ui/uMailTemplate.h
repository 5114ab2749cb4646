#pragma once
// TfmMailTemplate: the mail templates as a record window without a list. The tree holds one
// node per template (under "Order Templates" and "My Templates"); the page shows its subject and
// its body, where merge-field captions are coloured red for display only (the body is stored as
// plain text). Menus insert captions of the catalogue at the cursor.
#include "records/ui/uChild.h"
#include <functional>

class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;
class TPnDbEdit;

inline const QString SelectTemplateFirstText = QStringLiteral("Please select a template first before performing the editing");
inline const QString TemplateEditingSaveText = QStringLiteral("Template in editing mode, need to save?");

class TfmMailTemplate : public TfmChild {
    Q_OBJECT
public:
    explicit TfmMailTemplate(TdmMain& dm, QWidget* parent = nullptr);

    // --- Handlers ---
    void FormCreate();
    void TreeView1Change(QStandardItem* node) override;
    void InsertFieldClick(const QString& caption);
    // Fills menu with the captions of tableName (LIKE), after clearing it unless appending.
    void PopulateMenuItem(const QString& tableName, QMenu* menu, bool append);
    void RichEdit1Change();
    void MergeMailSetRichEditColor();
    void Child_CDSAfterOpen() override;
    void Child_SaveExecute() override;
    void Child_CancelExecute() override;
    void Child_NewExecute() override;
    void N12Click() override;
    void Child_DeleteExecute() override;
    void N15Click() override;
    void btnAcctClick();
    void btnOrderClick();
    void btnPayClick();

    // --- Widgets ---
    QLabel* lbSubject;
    TPnDbEdit* edSubject;
    QTextEdit* RichEdit1;
    QToolButton *btnInsert, *btnAcct, *btnPay, *btnOrder;
    QMenu *PopupInsert, *PopupAcct, *PopupPay, *PopupOrder;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowEditors(bool on);
    // The tree step, then the row step, in one transaction; false when the tree step did nothing.
    bool FolderAndRow(const std::function<bool()>& folder, const std::function<void()>& row);
    bool FLoading = false;
};
