#include "sales/ui/uSalesDocWindows.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/ui/uMain.h"
#include "data/uDataSource.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCBAcct.h"
#include "sales/ui/uCBTran.h"

TfmSalesDoc::TfmSalesDoc(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {}

void TfmSalesDoc::Child_SaveExecute() {
    if (MasterEditing()) Child_DS->UpdateRecord();
    if (!ValidateMasterRequired()) return;
    if (!MasterEditing()) return;
    const bool inserting = MasterInserting();
    if (Child_CDS.State() == TDataSetState::Insert) {
        if (FTVShow) {
            int folder = SelectedFolderId();
            if (folder < 0 && TreeView1.Root()) folder = TreeView1.Data(TreeView1.Root()).ID;
            if (folder >= 0) Child_CDS.SetValue(QStringLiteral("SYS_TREEVIEW_ID"), folder);
        }
        if (Child_CDS.FieldByName(QStringLiteral("ID"))->IsNull())
            Child_CDS.SetValue(QStringLiteral("ID"), DataModule().GetTableNextKey(FTableName));
    }
    FSaving = true;
    try {
        Child_CDS.Post();
    } catch (...) {
        FSaving = false;
        throw;
    }
    FSaving = false;
    try {
        SaveDoc();
    } catch (...) {
        // Nothing was written: the row goes back to editing, to be saved again or cancelled.
        if (Child_CDS.State() == TDataSetState::Browse && !Child_CDS.IsEmpty() &&
            Child_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
            Child_CDS.Edit();
        throw;
    }
    if (inserting) {
        RefreshSelectedFolderCount();
        ShowRecordCount();
    }
    SetTopBtnStatus();
    SetSubButtonStatus();
}

void TfmSalesDoc::SubBtnSaveClick() {
    if (DetailEditing()) Sub_DS->UpdateRecord();
    if (!Child_CDS.Active()) {
        Prompt::current().error(NoParentText);
        return;
    }
    if (!ValidateDetailRequired()) return;
    if (!DetailEditing()) return;
    const bool inserting = Sub_CDS.State() == TDataSetState::Insert || Sub_CDS.UpdateStatus() == TUpdateStatus::Inserted;
    if (Sub_CDS.State() == TDataSetState::Insert) {
        const QVariant masterId = Child_CDS.IsEmpty() ? QVariant() : Child_CDS.Value(QStringLiteral("ID"));
        if (masterId.isNull() || masterId.toLongLong() < 0) {
            Prompt::current().error(QStringLiteral("Invalid parent table record ID, failed creating new sub table record."));
            return;
        }
        Sub_CDS.SetValue(FSubLinkField, masterId);
    }
    Sub_CDS.Post();
    try {
        SaveDoc();
    } catch (...) {
        if (Sub_CDS.State() == TDataSetState::Browse && !Sub_CDS.IsEmpty() &&
            Sub_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
            Sub_CDS.Edit();
        throw;
    }
    // New lines get their keys from the database.
    if (inserting) Sub_CDS.Refresh();
    SetSubButtonStatus();
    AfterDetailSave();
}

void TfmSalesDoc::SubBtnDelClick() {
    if (!Sub_CDS.Active() || Sub_CDS.IsEmpty() || DetailEditing()) return;
    const TField* nameField = FSubNameField.isEmpty() ? nullptr : Sub_CDS.FindField(FSubNameField);
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete: ") + (nameField ? nameField->AsString() : QString())))
        return;
    Sub_CDS.Delete();
    try {
        SaveDoc();
    } catch (...) {
        Sub_CDS.CancelUpdates();
        throw;
    }
    SetSubButtonStatus();
}

TSalesDocWindows CreateSalesDocWindows(TfmMain& fmMain, TdmMain& dm) {
    TSalesDocWindows w;
    w.fmArTran = new TfmArTran(dm);
    w.fmArTran->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmArTran, fmMain.Ar_Tran);
    w.fmCBAcct = new TfmCBAcct(dm);
    fmMain.RegisterChildForm(w.fmCBAcct, fmMain.Sales_CBAcct);
    w.fmCBTran = new TfmCBTran(dm);
    w.fmCBTran->FMain = &fmMain;
    fmMain.RegisterChildForm(w.fmCBTran, fmMain.Sales_CBTran);
    w.fmArTran->FCBTran = w.fmCBTran;
    if (!fmMain.FirstBringUpHook) fmMain.FirstBringUpHook = [](QWidget* form) { return ChildFormFirstBringUp(form); };
    return w;
}
