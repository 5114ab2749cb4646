#pragma once
// The users of the program: code, name, password, the "Disabled" mark and remarks. The
// administrator (ID 0) sets the others' passwords and marks, and their access rights.
#include "records/ui/uChild.h"

class QLineEdit;
class QLabel;
class TDbCheckBox;
class TPnDbEdit;
class TPnDbMemo;

class TfmUser : public TfmChild {
    Q_OBJECT
public:
    explicit TfmUser(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnCode, *pnName;
    QLabel* lbPasswd;
    QLineEdit* edPasswd;  // never shows the stored value; typed text becomes the new password
    TDbCheckBox* cbDisabled;
    TPnDbMemo* pnRemarks;
    QToolButton* ToolButton4;  // the access rights, for the administrator
    QAction* actToolButton4 = nullptr;  // its place in the tool bar, which shows or hides it

    // Every bring-up reads all users again.
    Q_INVOKABLE void BroughtUp();
    void Child_NewExecute() override;
    void Child_DeleteExecute() override;
    void Child_SaveExecute() override;
    void Child_CancelExecute() override;
    void Child_CDSBeforePost() override;
    void ToolButton4Click();
    // The editor for a user; tests drive it before it is shown.
    std::function<void(QDialog&)> BeforeAccessEditorShown;

protected:
    void ApplyMasterChanges() override;

private:
    qint64 currentId() const;
    void updateSecurityCtrls();
    void afterLogin();
    bool FPasswdTyped = false;
    bool FInSave = false;
    qint64 FShownId = -2;  // the row the password box belongs to
};
