/*
 * Prepares one new row in a client dataset and writes it on request. Initialize must run before
 * Save; it may run again for another row, because it closes the dataset and clears its fields
 * first.
 */
#include "records/uQuickAdd.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uInsertDefaults.h"

TQuickAddCore::TQuickAddCore(TdmMain& dm) : FDm(dm) { CDS.setObjectName(QStringLiteral("CDS")); }

void TQuickAddCore::Initialize(const QString& tableName, const QString& tableDesc, const QString& fieldAutoNo,
                               int sysTreeViewId) {
    // The name is joined into the SELECT below, so it is checked first.
    FTableName = CheckSqlName(tableName.trimmed().toUpper());
    FTableDesc = tableDesc;
    CDS.Close();
    CDS.ClearFields();
    CDS.SetConnection(FDm.SQLConn_Main());
    CDS.SetCommandText(QStringLiteral("SELECT * FROM ") + FTableName + QStringLiteral(" WHERE ID=-1"));
    CDS.SetUpdateTable(FTableName);
    CDS.SetKeyFields({QStringLiteral("ID")});
    CDS.SetUpdateMode(TUpdateMode::WhereKey);
    CDS.Open();
    CDS.Insert();
    CDS.FieldByName(QStringLiteral("ID"))->SetValue(FDm.GetTableNextKey(FTableName));
    CDS.FieldByName(QStringLiteral("SYS_TREEVIEW_ID"))->SetValue(sysTreeViewId);
    if (!fieldAutoNo.isEmpty()) {
        // An empty number leaves the field as the insert made it.
        const QString no = FDm.GetNextTableNo(FTableName, 0);
        if (!no.isEmpty()) CDS.FieldByName(fieldAutoNo)->SetValue(no);
    }
    PopulateCDSFieldsSettings(FDm, CDS, FTableName, false);
    SetTableDefaultForInsert(FDm, CDS);
    FAddedId = -1;
}

void TQuickAddCore::Save() {
    // If an earlier Save posted the row but ApplyUpdates failed, the row is no longer being
    // edited, and a second call goes straight to ApplyUpdates.
    if (CDS.State() == TDataSetState::Edit || CDS.State() == TDataSetState::Insert) CDS.Post();
    CDS.ApplyUpdates();
    FAddedId = CDS.FieldByName(QStringLiteral("ID"))->AsLargeInt();
}
