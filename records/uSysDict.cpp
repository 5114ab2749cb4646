/*
 * Keeps two linked datasets, the dictionaries and the values of the dictionary under the cursor,
 * and writes changes to the values only. The value list is a detail of the dictionary list, so
 * moving in the first decides what the second holds. New and Modify share one path: state check,
 * text check, Post into the local rows, then ApplyOrUndo to the database. Delete asks for
 * confirmation instead of checking a text. Open must have run first, as the checks refuse closed
 * datasets.
 */
#include "records/uSysDict.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"

TSysDictCore::TSysDictCore(TdmMain& dm) : FDm(dm) {
    Dict_CDS.setObjectName(QStringLiteral("Dict_CDS"));
    Val_CDS.setObjectName(QStringLiteral("Val_CDS"));
    Dict_CDS.SetConnection(FDm.SQLConn_Main());
    Dict_CDS.SetCommandText(QStringLiteral("SELECT * FROM SYS_DICT"));
    Dict_CDS.SetUpdateTable(QStringLiteral("SYS_DICT"));
    Dict_CDS.SetKeyFields({QStringLiteral("ID")});
    Dict_CDS.AddIndex(QStringLiteral("BY_ID"), {QStringLiteral("ID")});
    Dict_CDS.SetIndexName(QStringLiteral("BY_ID"));

    Val_CDS.SetConnection(FDm.SQLConn_Main());
    Val_CDS.SetCommandText(QStringLiteral("SELECT * FROM SYS_DICTVAL"));
    Val_CDS.SetUpdateTable(QStringLiteral("SYS_DICTVAL"));
    Val_CDS.SetKeyFields({QStringLiteral("ID")});
    Val_CDS.SetUpdateMode(TUpdateMode::WhereKey);
    Val_CDS.AddIndex(QStringLiteral("BY_ID"), {QStringLiteral("ID")});
    Val_CDS.SetIndexName(QStringLiteral("BY_ID"));
    // The dictionary's key reaches the statement as a bound value.
    Val_CDS.SetMasterSource(&Dict_CDS, {QStringLiteral("ID")}, {QStringLiteral("DICTID")});
}

void TSysDictCore::Open() {
    // The detail is closed first and opened last, because its statement binds the ID of the
    // dictionary row that is current at that moment.
    Val_CDS.Close();
    Dict_CDS.Close();
    Dict_CDS.Open();
    Val_CDS.Open();
    if (TField* f = Dict_CDS.FindField(QStringLiteral("NAME"))) f->SetDisplayLabel(QStringLiteral("数据类型"));
    for (const char* hidden : {"ID", "TABLENAME", "FIELD"})
        if (TField* f = Dict_CDS.FindField(QString::fromLatin1(hidden))) f->SetVisible(false);
    if (TField* f = Val_CDS.FindField(QStringLiteral("DICTVAL"))) f->SetDisplayLabel(QStringLiteral("Values"));
    for (const char* hidden : {"ID", "DICTID"})
        if (TField* f = Val_CDS.FindField(QString::fromLatin1(hidden))) f->SetVisible(false);
}

bool TSysDictCore::CanNew() const { return Dict_CDS.Active() && !Dict_CDS.IsEmpty(); }

bool TSysDictCore::CanModify() const { return CanNew() && Val_CDS.Active() && !Val_CDS.IsEmpty(); }

bool TSysDictCore::ValueAccepted(const QString& text) const {
    if (text.isEmpty()) {
        Prompt::current().information(QStringLiteral("Newcannot be empty"));
        return false;
    }
    const int col = Val_CDS.FieldIndex(QStringLiteral("DICTVAL"));
    // The comparison is exact, so "Red" and "red" may both exist. The row under the cursor is
    // compared too, so Modify with an unchanged text is answered with "already exists".
    for (int i = 0; i < Val_CDS.RecordCount(); ++i)
        if (Val_CDS.ValueAt(i, col).toString() == text) {
            Prompt::current().information(text + QStringLiteral(" ") + QStringLiteral("already exists"));
            return false;
        }
    return true;
}

void TSysDictCore::ApplyOrUndo() {
    try {
        Val_CDS.ApplyUpdates();
    } catch (...) {
        // A value the database refused leaves the list as the database holds it.
        Val_CDS.CancelUpdates();
        // Rethrown so that New, Modify and Delete never report true for a refused write.
        throw;
    }
}

bool TSysDictCore::Modify(const QString& text) {
    if (!CanModify() || !ValueAccepted(text)) return false;
    Val_CDS.Edit();
    Val_CDS.FieldByName(QStringLiteral("DICTVAL"))->SetValue(text);
    Val_CDS.Post();
    ApplyOrUndo();
    return true;
}

bool TSysDictCore::New(const QString& text) {
    if (!CanNew() || !ValueAccepted(text)) return false;
    Val_CDS.Append();
    // The new row takes its dictionary from the cursor of Dict_CDS; CanNew has made sure there is
    // one.
    Val_CDS.FieldByName(QStringLiteral("DICTID"))->SetValue(Dict_CDS.FieldByName(QStringLiteral("ID"))->Value());
    Val_CDS.FieldByName(QStringLiteral("DICTVAL"))->SetValue(text);
    Val_CDS.Post();
    ApplyOrUndo();
    return true;
}

bool TSysDictCore::Delete() {
    if (!CanDelete()) return false;
    const QString value = Val_CDS.FieldByName(QStringLiteral("DICTVAL"))->AsString();
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete ") + value)) return false;
    Val_CDS.Delete();
    ApplyOrUndo();
    return true;
}
