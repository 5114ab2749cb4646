/*
 * Builds the columns a record list shows: the fields of the dataset's own statement get titles,
 * visibility, defaults and masks from SYS_OBJECT, and lookup columns are put in beside their keys.
 * PopulateCDSWithLookupFields drives this and asks GetLookupCDS for the dataset behind each lookup
 * column. Those datasets sit in TLookupRegistry under the key column's name, so forms share them,
 * and the refresh functions find them by that name or by the end of their statement.
 * IsSecretColumn and SafeSelectList keep password columns out of select lists, and
 * RecordDisplayText picks the text a value is shown as.
 */
#include "records/uFieldMeta.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include <QSqlQuery>
#include <QSqlRecord>

std::vector<TSysObjectRow> ReadSysObject(const QSqlDatabase& db, const QString& tableName) {
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT ID, FIELD, TITLE, VISIBLE, REQUIRED, READONLY, CTRLFLAG, FORMATSTR, "
                                         "DEFAULTVAL, LOOKUPTABLE, RESULTFIELD, ORDERBY, LOOKUPWIDTH, UDF "
                                         "FROM SYS_OBJECT WHERE OBJECT = ? ORDER BY FIELD"),
                          {tableName});
    std::vector<TSysObjectRow> rows;
    while (q.next()) {
        TSysObjectRow r;
        // Values are taken by position, so the select list above and these indexes have to change
        // together.
        r.ID = q.value(0).toInt();
        r.Field = q.value(1).toString();
        r.Title = q.value(2).toString();
        r.Visible = q.value(3).toInt();
        r.Required = q.value(4).toInt();
        r.ReadOnly = q.value(5).toInt();
        r.CtrlFlag = q.value(6).toInt();
        r.FormatStr = q.value(7).toString();
        // SQL NULL stays a null variant, which is how PopulateCDSWithLookupFields tells "no
        // default" from a stored text.
        r.DefaultVal = q.value(8).isNull() ? QVariant() : QVariant(q.value(8).toString());
        // Trimmed because an empty name means "no lookup" later on; a value of blanks must read
        // the same.
        r.LookupTable = q.value(9).toString().trimmed();
        r.ResultField = q.value(10).toString();
        r.OrderBy = q.value(11).toInt();
        r.LookupWidth = q.value(12).toInt();
        r.Udf = q.value(13).toInt();
        rows.push_back(std::move(r));
    }
    return rows;
}

// The pointer leads into rows, so it holds only while that vector lives and is not changed.
const TSysObjectRow* FindSysObject(const std::vector<TSysObjectRow>& rows, const QString& field) {
    for (const TSysObjectRow& r : rows)
        if (r.Field == field) return &r;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------
QString LookupDisplayExpression(const QString& resultField, QString& resultColumn) {
    // A single column is selected bare, so its NULL stays NULL; only a list is joined into one
    // text.
    if (!resultField.contains(QLatin1Char(','))) {
        resultColumn = CheckSqlName(resultField.trimmed());
        return resultColumn;
    }
    const QStringList parts = SplitCommaList(resultField);
    QStringList terms;
    for (const QString& raw : parts) {
        const QString p = CheckSqlName(raw.trimmed());
        // In SQL a NULL operand makes the whole concatenation NULL, so each column is turned into
        // '' first. "NAME,CITY" gives one CASE term for NAME and one for CITY, each followed by a
        // blank, joined by || and named NAME.
        terms << QStringLiteral(" CASE WHEN ") + p + QStringLiteral(" IS NULL THEN '' ELSE ") + p +
                     QStringLiteral(" END || ' '");
    }
    resultColumn = parts.first().trimmed();
    return terms.join(QStringLiteral(" || ")) + QStringLiteral(" AS ") + resultColumn;
}

// Two places lean on this shape: GetLookupCDS takes the second column as the shown text, and
// RefreshLookupsOfTable recognises the statement by its ending from FROM to ORDER BY ID.
QString LookupCDSQuery(const QString& lookupTable, const QString& resultField, QString& resultColumn) {
    const QString expr = LookupDisplayExpression(resultField, resultColumn);
    return QStringLiteral("SELECT ID,") + expr + QStringLiteral(" FROM ") + CheckSqlName(lookupTable) +
           QStringLiteral(" ORDER BY ID");
}

TClientDataSet* GetLookupCDS(TdmMain& dm, const QString& keyField, const QString& lookupTable,
                             const QString& resultField, QString& resultColumn) {
    // Built even when the dataset already exists, because this also checks the names and gives
    // resultColumn its first value.
    const QString sql = LookupCDSQuery(lookupTable, resultField, resultColumn);
    bool created = false;
    TClientDataSet* cds = TLookupRegistry::Instance().GetOrCreate(keyField + QStringLiteral("_LOOKUP_CDS"), &created);
    // The first form to use a key-column name decides the query; a data module of another
    // login (tests, change of database) takes the dataset over.
    if (created || cds->ConnectionName() != dm.mainConnectionName()) {
        // Closed so that the Active test below opens it again over the new connection. A dataset
        // taken over keeps the statement of its first use.
        cds->Close();
        cds->SetConnectionName(dm.mainConnectionName());
        if (created) cds->SetCommandText(sql);
    }
    if (!cds->Active()) cds->Open();
    // The shown column of the dataset that exists (a second table may name other columns).
    if (!cds->FindField(resultColumn) && cds->FieldCount() > 1) resultColumn = cds->Fields(1)->FieldName();
    return cds;
}

void RefreshLookupCDS(const std::vector<TLookupField>& lookups, const QString& baseTableName) {
    QStringList done;
    for (const TLookupField& l : lookups) {
        // Several entries can name the same dataset, as the list is appended to each time a column
        // set is built; done makes sure it is read once.
        if (l.BaseTableName != baseTableName || done.contains(l.LookupCDSComponentName)) continue;
        done << l.LookupCDSComponentName;
        if (TClientDataSet* cds = TLookupRegistry::Instance().Find(l.LookupCDSComponentName)) {
            // Unlike RefreshLookupsOfTable, this also opens a dataset that is closed.
            if (cds->Active()) cds->Refresh();
            else cds->Open();
        }
    }
}

void RefreshLookupsOfTable(const QString& table) {
    // The blank and FROM before the name keep BANK from matching a statement over MYBANK. Closed
    // datasets are passed over, since GetLookupCDS reads them when it opens them.
    const QString over = QStringLiteral(" FROM ") + table.toUpper() + QStringLiteral(" ORDER BY ID");
    for (TClientDataSet* cds : TLookupRegistry::Instance().All())
        if (cds->Active() && cds->CommandText().endsWith(over, Qt::CaseInsensitive)) cds->Refresh();
}

int GetLookupFieldIndexByLookupFieldName(const std::vector<TLookupField>& lookups, const QString& baseTable,
                                         const QString& lookupFieldName) {
    for (size_t i = 0; i < lookups.size(); ++i)
        if (lookups[i].BaseTableName == baseTable && lookups[i].LookupFieldName == lookupFieldName)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Column set
// ---------------------------------------------------------------------------------------------
void PopulateCDSWithLookupFields(TdmMain& dm, TClientDataSet& cds, const QString& tableName, bool fillCondBoxes,
                                 bool dbChanged, TColumnSetTarget& target) {
    const std::vector<TSysObjectRow> meta = ReadSysObject(dm.SQLConn_Main(), tableName);
    // Emptied here and refilled in the loop below, so a rebuild does not list a field twice.
    if (fillCondBoxes) {
        if (target.FilterTitles) target.FilterTitles->clear();
        if (target.FilterNames) target.FilterNames->clear();
    }
    if (dbChanged && target.DeleteGridLayout) target.DeleteGridLayout();
    // Re-read the column list: the statement runs with no rows to fetch.
    cds.Close();
    cds.ClearFields();
    const QString sql = cds.CommandText();
    cds.SetCommandText(QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") FD_ WHERE 1=0"));
    // The wrapped statement must not outlive this step, or a later Open would find no rows. So the
    // dataset gets its own text back on success and also before an exception goes on.
    try {
        cds.FieldDefsUpdate();
    } catch (...) {
        cds.SetCommandText(sql);
        throw;
    }
    cds.SetCommandText(sql);

    // The names are copied first because the loop inserts lookup columns, which shifts the
    // positions of the fields after them.
    QStringList dataFields;
    for (int i = 0; i < cds.FieldCount(); ++i) dataFields << cds.Fields(i)->FieldName();
    for (const QString& name : dataFields) {
        TField* f = cds.FindField(name);
        const TSysObjectRow* m = FindSysObject(meta, name);
        // A column without metadata keeps what the statement gave it and is not offered as a
        // filter field.
        if (!m) continue;
        f->SetDisplayLabel(m->Title);
        f->SetVisible(m->Visible == 1);
        if (!m->DefaultVal.isNull()) f->SetDefaultExpression(m->DefaultVal.toString());
        const bool formattable = f->IsNumeric() || f->DataType() == TFieldType::Date ||
                                 f->DataType() == TFieldType::Time || f->DataType() == TFieldType::DateTime;
        // Masks are kept off text columns: RecordDisplayText sends a value through the mask
        // whenever the field has one.
        if (!m->FormatStr.isEmpty() && formattable) f->SetDisplayFormat(m->FormatStr);
        const bool lookup = !m->LookupTable.isEmpty();
        if (lookup) {
            // The key gives way to the column that shows its text. BANK_ID is hidden and
            // BANK_ID_LOOKUP follows it, with the same title and the visibility set for BANK_ID,
            // reading from BANK_ID_LOOKUP_CDS.
            f->SetVisible(false);
            QString resultColumn;
            // Has to come before AddLookupField: it makes sure the named dataset exists and is
            // open, and settles which of its columns is shown.
            GetLookupCDS(dm, name, m->LookupTable, m->ResultField, resultColumn);
            TField* lf = cds.AddLookupField(name + QStringLiteral("_LOOKUP"), name, name + QStringLiteral("_LOOKUP_CDS"),
                                            QStringLiteral("ID"), resultColumn, 500, f->Index() + 1);
            lf->SetDisplayLabel(m->Title);
            lf->SetVisible(m->Visible == 1);
            if (target.Lookups)
                target.Lookups->push_back(TLookupField{tableName, name, name + QStringLiteral("_LOOKUP"), m->LookupTable,
                                                       m->ResultField, name + QStringLiteral("_LOOKUP_CDS")});
        }
        // The first field marked 1, in field order, wins; a sort the form already has is left
        // alone. A lookup column sorts by its shown text, not by the key.
        if (target.OrderByField && target.OrderByField->isEmpty() && m->OrderBy == 1)
            *target.OrderByField = lookup ? name + QStringLiteral("_LOOKUP") : name;
        if (fillCondBoxes && m->Visible == 1) {
            // Title and name are appended together, so the same index in both lists means the same
            // field.
            if (target.FilterTitles) target.FilterTitles->append(m->Title);
            if (target.FilterNames) target.FilterNames->append(lookup ? name + QStringLiteral("_LOOKUP") : name);
        }
    }
    if (fillCondBoxes && target.FilterLoad) target.FilterLoad();
}

// ---------------------------------------------------------------------------------------------
// Secrets and display
// ---------------------------------------------------------------------------------------------
bool IsSecretColumn(const QString& tableName, const QString& field) {
    // Blanks and case are ignored, so " passwd" counts as well. In tables other than these two a
    // PASSWD column is an ordinary one.
    const QString t = tableName.trimmed().toUpper(), f = field.trimmed().toUpper();
    return f == QLatin1String("PASSWD") && (t == QLatin1String("SYS_USER") || t == QLatin1String("SYS_MAILACCT"));
}

QString SafeSelectList(const QSqlDatabase& db, const QString& tableName, const QString& selectList) {
    const QString table = CheckSqlName(tableName.trimmed().toUpper());
    // Asking IsSecretColumn keeps the set of tables in one place; for a table outside it the list
    // goes back unchanged.
    const bool hasSecret = IsSecretColumn(table, QStringLiteral("PASSWD"));
    if (!hasSecret) return selectList;
    QStringList cols;
    if (selectList.trimmed() == QLatin1String("*")) {
        // Firebird pads system names with blanks, hence TRIM. Ordering by position keeps the
        // columns in the order "*" would give.
        QSqlQuery q = ExecSql(db,
                              QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                             "WHERE RDB$RELATION_NAME=? ORDER BY RDB$FIELD_POSITION"),
                              {table});
        while (q.next()) cols << q.value(0).toString();
    } else {
        cols = SplitCommaList(selectList);
    }
    QStringList kept;
    for (const QString& c : cols) {
        const QString name = c.trimmed();
        // A term naming the secret column in any form (alias, table prefix) is dropped.
        const QString last = name.section(QLatin1Char('.'), -1).section(QLatin1Char(' '), 0, 0);
        // For "U.PASSWD P" the part after the last dot is "PASSWD P" and its first word PASSWD.
        // The second test catches the name inside an expression such as TRIM(PASSWD), and so also
        // drops any column whose name merely contains it.
        if (IsSecretColumn(table, last) || name.toUpper().contains(QLatin1String("PASSWD"))) continue;
        kept << name;
    }
    return kept.join(QLatin1Char(','));
}

QString RecordDisplayText(const TField& f, const QVariant& v) {
    // Null values skip the mask and get the default text, since there is nothing to format.
    if (!f.DisplayFormat().isEmpty() && v.isValid() && !v.isNull()) return FormatValue(f.DisplayFormat(), v);
    return DefaultDisplayText(f, v);
}
