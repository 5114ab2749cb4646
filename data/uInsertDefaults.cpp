/*
 * Prepares the values of a new record from settings held in the database.
 * PopulateCDSFieldsSettings copies defaults and formats from the metadata into the fields, and
 * SetTableDefaultForInsert later turns those defaults into values, so it must run second for them
 * to take effect. AssignAutoNoFieldValue works apart from both and draws its number from the data
 * module.
 */
#include "data/uInsertDefaults.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

void AssignAutoNoFieldValue(TdmMain& dm, const QString& table, TClientDataSet& ds) {
    QString field;
    bool autoSet = false, found = false;
    {
        QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                              QStringLiteral("SELECT TABLENAME, FIELD, AUTOSET0 FROM SYS_TABLENO WHERE TABLENAME=?"), {table});
        // The database may match names more loosely than C++ does, for example in trailing spaces,
        // so only an exact match counts.
        if (q.next() && q.value(0).toString() == table) {
            found = true;
            field = q.value(1).toString().trimmed();
            autoSet = IntToBool(q.value(2));
        }
    }
    // Leaving here, before GetNextTableNo, means no number is drawn for a record that is not being
    // inserted.
    if (!found || !autoSet || ds.State() != TDataSetState::Insert) return;
    TField* f = ds.FindField(field);
    if (!f) throw DbError(QStringLiteral("Numbered column %1 is not in the dataset of %2").arg(field, table));
    f->SetValue(dm.GetNextTableNo(table, 0));
}

void SetTableDefaultForInsert(TdmMain& dm, TClientDataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        const QString& def = f->DefaultExpression();
        if (def.isEmpty() || f->FieldKind() != TFieldKind::Data) continue;
        // The keywords are matched exactly; "today" in lower case would be set as constant text.
        if (def == QLatin1String("TODAY")) f->SetValue(QDate::currentDate());
        else if (def == QLatin1String("NOW")) f->SetValue(QDateTime::currentDateTime());
        else if (def == QLatin1String("USER")) f->SetValue(dm.Curr_User_ID);
        else f->SetValue(def);
    }
}

void PopulateCDSFieldsSettings(TdmMain& dm, TClientDataSet& ds, const QString& table, bool includeUdf) {
    QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                          QStringLiteral("SELECT FIELD, DEFAULTVAL, FORMATSTR, UDF FROM SYS_OBJECT WHERE OBJECT = ? ORDER BY FIELD"),
                          {table});
    struct Meta { QVariant def; QString fmt; bool udf; };
    QHash<QString, Meta> meta;
    while (q.next()) {
        const QString field = q.value(0).toString();
        // The first row read for a field wins; later duplicates are ignored.
        if (!meta.contains(field)) meta.insert(field, {q.value(1), q.value(2).toString(), IntToBool(q.value(3))});
    }
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        const auto it = meta.constFind(f->FieldName());  // exact, case-sensitive
        if (it == meta.constEnd()) continue;
        if (it->udf && !includeUdf) continue;
        // A null DEFAULTVAL leaves the field's present default in place.
        if (!it->def.isNull()) f->SetDefaultExpression(it->def.toString());
        // Only numeric fields carry a display format.
        if (!it->fmt.isEmpty() && f->IsNumeric()) f->SetDisplayFormat(it->fmt);
    }
}
