/*
 * Adds one customer, supplier or product through a small modal dialog. Initialize has the core
 * start the new row, then the descendant's CreateControls places data-bound controls on a
 * two-column grid, all of them reaching the row through DS. Save validates the required fields,
 * lets the core write the row and closes the dialog only on success. InstallQuickAdd connects this
 * to the main window's quick-add hooks, which receive the new row's ID through key. Initialize
 * must run before exec(), since the constructor leaves the grid empty.
 */
#include "records/ui/uQuickAdd.h"
#include "core/uGuard.h"
#include "controls/ui/uCtrlRules.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/ui/uMainWindowIntf.h"
#include <QGridLayout>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <memory>

// DS is built over Core.CDS, and members are constructed in declaration order, so Core must stay
// declared before DS in the class.
TfmQuickAdd::TfmQuickAdd(TdmMain& dm, QWidget* parent) : TfmDialog(parent), Core(dm), DS(this, &Core.CDS) {
    setObjectName(QStringLiteral("fmQuickAdd"));
    DS.setObjectName(QStringLiteral("DS"));
    btnSave = BitBtn1;
    btnCancel = BitBtn2;
    btnSave->setText(QStringLiteral("Save"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel->setText(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    auto* holder = new QWidget(pnClient);
    FGrid = new QGridLayout(holder);
    FGrid->setContentsMargins(0, 0, 0, 0);
    FGrid->setHorizontalSpacing(12);
    FGrid->setVerticalSpacing(6);
    FGrid->setColumnStretch(0, 1);
    FGrid->setColumnStretch(1, 1);
    ClientLayout->addWidget(holder);
    ClientLayout->addStretch(1);
    SetFormSize(560, 340);
}

TfmQuickAdd::~TfmQuickAdd() = default;

// CreateControls is called here and not in the constructor because a virtual call from a base
// constructor would not reach the descendant's layout. It comes after Core.Initialize, so the
// controls are bound to a row that has been started.
void TfmQuickAdd::Initialize(const QString& FTableName, const QString& FTableDesc, const QString& FFieldAutoNo,
                             int SysTreeViewID) {
    Core.Initialize(FTableName, FTableDesc, FFieldAutoNo, SysTreeViewID);
    setWindowTitle(Core.Caption());
    lbNotes->setText(Core.Caption());
    CreateControls();
    // As high as the table's controls need.
    resize(width(), std::max(sizeHint().height(), 200));
}

// Source and field are set before Loaded(), and the grid then moves the control from pnClient to
// the holder widget. The object name is "pn" plus the column, for example pnNICKNAME, so each
// column should be placed once per dialog.
TPnDbEdit* TfmQuickAdd::AddEdit(const QString& field, int row, int col, int colSpan) {
    auto* c = new TPnDbEdit(pnClient);
    c->setObjectName(QStringLiteral("pn") + field);
    c->SetDataSource(&DS);
    c->SetDataField(field);
    c->Loaded();
    FGrid->addWidget(c, row, col, 1, colSpan);
    return c;
}

TPnDbMemo* TfmQuickAdd::AddMemo(const QString& field, int row, int col, int colSpan) {
    auto* c = new TPnDbMemo(pnClient);
    c->setObjectName(QStringLiteral("pn") + field);
    c->SetDataSource(&DS);
    c->SetDataField(field);
    c->Loaded();
    FGrid->addWidget(c, row, col, 1, colSpan);
    return c;
}

// A dictionary box takes exactly one grid cell; unlike the edit and the memo it has no column
// span.
TPnDictBox* TfmQuickAdd::AddDict(const QString& field, int row, int col) {
    auto* c = new TPnDictBox(pnClient);
    c->setObjectName(QStringLiteral("pn") + field);
    c->SetDataSource(&DS);
    c->SetDataField(field);
    c->Loaded();
    FGrid->addWidget(c, row, col);
    return c;
}

// UpdateRecord comes first so that the check and the save work on what the controls hold. A failed
// check, an EAbort or a database error returns before accept(), which keeps the dialog open with
// the entries in place; only the database error shows a message here.
void TfmQuickAdd::btnSaveClick() {
    try {
        DS.UpdateRecord();
        if (!ValidateRequiredFields(this, &DS)) return;
        Core.Save();
    } catch (const EAbort&) {
        return;
    } catch (const DbError& e) {
        Prompt::current().error(e.message());
        return;
    }
    accept();
}

void TfmQuickAdd::btnCancelClick() { reject(); }

// The address memo uses AddMemo's default span of 2, so it fills both columns of row 3 below the
// three rows of paired edits.
void TfmCustQuickAdd::CreateControls() {
    AddEdit(QStringLiteral("NICKNAME"), 0, 0);
    AddEdit(QStringLiteral("NAME"), 0, 1);
    AddEdit(QStringLiteral("PHONENO"), 1, 0);
    AddEdit(QStringLiteral("MOBILENO"), 1, 1);
    AddEdit(QStringLiteral("EMAIL"), 2, 0);
    AddEdit(QStringLiteral("ZIPCODE"), 2, 1);
    AddMemo(QStringLiteral("ADDRESS"), 3, 0);
}

void TfmSupplierQuickAdd::CreateControls() {
    AddEdit(QStringLiteral("NICKNAME"), 0, 0);
    AddEdit(QStringLiteral("NAME"), 0, 1);
    AddEdit(QStringLiteral("CONTACT"), 1, 0);
    AddEdit(QStringLiteral("PHONENO"), 1, 1);
    AddEdit(QStringLiteral("EMAIL"), 2, 0);
    AddEdit(QStringLiteral("FAXNO"), 2, 1);
    AddMemo(QStringLiteral("ADDRESS"), 3, 0);
}

void TfmProdQuickAdd::CreateControls() {
    AddEdit(QStringLiteral("ITEMNO"), 0, 0);
    AddDict(QStringLiteral("UOM"), 0, 1);
    // A one-line edit, so the required-field check covers the description.
    AddEdit(QStringLiteral("NAME"), 1, 0, 2);
    AddEdit(QStringLiteral("PRICE0"), 2, 0);
    AddEdit(QStringLiteral("PRICE1"), 2, 1);
    AddEdit(QStringLiteral("PRICE2"), 3, 0);
}

void InstallQuickAdd() {
    // Held for the program's life; a second install replaces it.
    static TSubscription hook;
    hook = IMainWindow::QuickAddHooks().Subscribe(
        {QStringLiteral("AR_ACCT"), QStringLiteral("AP_ACCT"), QStringLiteral("IC_ITEM")},
        [](TdmMain& dm, const QString& table, const QString& label, int folder, const QString& noField, QWidget* parent,
           qint64& key) {
            std::unique_ptr<TfmQuickAdd> dlg;
            // The last branch needs no test for IC_ITEM, because the hook is subscribed for just
            // these three tables. Another table added to the list needs its own branch here.
            if (table == QLatin1String("AR_ACCT")) dlg = std::make_unique<TfmCustQuickAdd>(dm, parent);
            else if (table == QLatin1String("AP_ACCT")) dlg = std::make_unique<TfmSupplierQuickAdd>(dm, parent);
            else dlg = std::make_unique<TfmProdQuickAdd>(dm, parent);
            // Set before anything can fail, so a failed Initialize hands back 0 and not the
            // caller's old value.
            key = 0;
            try {
                dlg->Initialize(table, label, noField, folder);
            } catch (const DbError& e) {
                Prompt::current().error(e.message());
                return true;
            }
            dlg->exec();
            // FAddedId is -1 until the row is saved, so a cancelled dialog also ends as 0. The
            // return value is true in either case; only key tells whether a row was added.
            key = dlg->FAddedId() > 0 ? dlg->FAddedId() : 0;
            return true;
        });
}
