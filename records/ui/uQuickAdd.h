#pragma once
// The quick-add dialog: a new customer, supplier or product from another window, without opening
// its record form. The descendants only lay out the controls of their table.
#include "data/uDataSource.h"
#include "records/uQuickAdd.h"
#include "records/ui/uDialog.h"

class TdmMain;
class TPnDbEdit;
class TPnDbMemo;
class TPnDictBox;
class QGridLayout;

class TfmQuickAdd : public TfmDialog {
    Q_OBJECT
public:
    explicit TfmQuickAdd(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmQuickAdd() override;

    // Starts the new row (see TQuickAddCore::Initialize) and builds the controls on it.
    void Initialize(const QString& FTableName, const QString& FTableDesc, const QString& FFieldAutoNo, int SysTreeViewID);
    // The new row's ID once saved, else -1.
    qint64 FAddedId() const { return Core.FAddedId; }

    void btnSaveClick();
    void btnCancelClick();

    TQuickAddCore Core;
    TDataSource DS;
    QPushButton* btnSave;
    QPushButton* btnCancel;

protected:
    // Lays out the controls of the table (descendants).
    virtual void CreateControls() = 0;
    TPnDbEdit* AddEdit(const QString& field, int row, int col, int colSpan = 1);
    TPnDbMemo* AddMemo(const QString& field, int row, int col, int colSpan = 2);
    TPnDictBox* AddDict(const QString& field, int row, int col);

private:
    QGridLayout* FGrid = nullptr;
};

class TfmCustQuickAdd : public TfmQuickAdd {
    Q_OBJECT
public:
    using TfmQuickAdd::TfmQuickAdd;
protected:
    void CreateControls() override;
};

class TfmSupplierQuickAdd : public TfmQuickAdd {
    Q_OBJECT
public:
    using TfmQuickAdd::TfmQuickAdd;
protected:
    void CreateControls() override;
};

class TfmProdQuickAdd : public TfmQuickAdd {
    Q_OBJECT
public:
    using TfmQuickAdd::TfmQuickAdd;
protected:
    void CreateControls() override;
};

// Registers the quick-add dialogs with the main window (customers, suppliers, products).
void InstallQuickAdd();
