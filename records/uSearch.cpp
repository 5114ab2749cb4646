/*
 * Turns one or two search conditions into a WHERE clause and runs it through a record form, keeps
 * such searches as SYS_FILTER rows, and builds row filters for dates and find text. A search goes
 * through BuildSearchWhere, which checks field, operator and combination against lists because
 * they become SQL text, and then to the form with its values as binds. A second copy of the
 * clause, with literals in place of markers, grows beside it for error messages. The quick filters
 * are functions run on dataset rows and play no part in that SQL.
 */
#include "records/uSearch.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include "records/uChildCore.h"
#include <QSqlRecord>

// The Value texts double as the list of permitted operators: AddCondition writes them straight
// into the SQL and refuses anything else. Changing one makes stored searches that use the old text
// fail.
const std::vector<TSearchChoice>& SearchOperators() {
    static const std::vector<TSearchChoice> ops = {
        {QStringLiteral("Contains"), QStringLiteral("LIKE")},
        {QStringLiteral("Not Contains"), QStringLiteral("NOT LIKE")},
        {QStringLiteral("Equals To"), QStringLiteral("=")},
        {QStringLiteral("Not Equals To"), QStringLiteral("<>")},
        {QStringLiteral("Great Than"), QStringLiteral(">")},
        {QStringLiteral("Less Than"), QStringLiteral("<")},
        {QStringLiteral("Great Than or Equals To "), QStringLiteral(">=")},
        {QStringLiteral("Less Than or Equals To"), QStringLiteral("<=")},
    };
    return ops;
}

// IGNORE is not SQL. BuildSearchWhere tests for it before it writes the joint, while AND and OR go
// into the clause as they stand.
const std::vector<TSearchChoice>& SearchCombinations() {
    static const std::vector<TSearchChoice> combos = {
        {QStringLiteral("Above Condition Only"), SearchIgnore},
        {QStringLiteral("And Below Condition"), QStringLiteral("AND")},
        {QStringLiteral("Or Below Condition"), QStringLiteral("OR")},
    };
    return combos;
}

namespace {

// The match is exact, letter case included, so "and" is refused where "AND" passes.
bool InChoices(const std::vector<TSearchChoice>& list, const QString& value) {
    for (const TSearchChoice& c : list)
        if (c.Value == value) return true;
    return false;
}

// The cast gives the marker a text type of its own instead of one inferred from the column it is
// compared with.
const QString BoundValue = QStringLiteral("CAST(? AS VARCHAR(500))");

// One "column op value" term, in both forms.
void AddTerm(TSearchWhere& w, QString& display, const QString& column, const QString& op, const QString& value) {
    // Marker and bind are appended together because binds are matched to markers by position. For
    // column NAME, operator = and value abc, Sql gains NAME = CAST(? AS VARCHAR(500)), Binds gains
    // abc, and the display gains NAME = 'abc'.
    w.Sql += column + QLatin1Char(' ') + op + QLatin1Char(' ') + BoundValue;
    w.Binds << value;
    display += column + QLatin1Char(' ') + op + QLatin1Char(' ') + QuotedStr(value);
}

// A plain column yields one term. A lookup field yields a subselect that tests the texts shown in
// the lookup table and compares the resulting IDs with the key column.
void AddCondition(TSearchWhere& w, const TSearchCondition& c, const TSearchFields& fields) {
    if (!fields.Names.contains(c.Field))
        throw DbError(QStringLiteral("The search field is not one of this list's columns: ") + c.Field);
    if (!InChoices(SearchOperators(), c.Sign)) throw DbError(QStringLiteral("Unknown search operator: ") + c.Sign);
    // The two LIKE operators look anywhere in the text, so abc is bound as %abc%; the others bind
    // the value unchanged. An empty value with LIKE becomes %%, which matches any text except
    // NULL.
    const bool like = c.Sign == QLatin1String("LIKE") || c.Sign == QLatin1String("NOT LIKE");
    const QString value = like ? QLatin1Char('%') + c.Value + QLatin1Char('%') : c.Value;
    // A negative index means the field is no lookup but a column of the table itself.
    const int li = GetLookupFieldIndexByLookupFieldName(fields.Lookups, fields.TableName, c.Field);
    if (li < 0) {
        AddTerm(w, w.DisplayText, QuoteSqlName(c.Field), c.Sign, value);
        return;
    }
    const TLookupField& l = fields.Lookups[static_cast<size_t>(li)];
    const QStringList results = SplitCommaList(l.LookupResultFields);
    if (results.isEmpty()) throw DbError(QStringLiteral("The lookup shows no column: ") + c.Field);
    // With key CITY_ID, lookup table CITY and result columns NAME,CODE the clause reads, quoting
    // aside, CITY_ID IN (SELECT ID FROM CITY WHERE NAME ... OR CODE ...). Names cannot be bound,
    // so they pass through QuoteSqlName or CheckSqlName.
    const QString head = QuoteSqlName(l.BaseFieldName) + QStringLiteral(" IN (SELECT ID FROM ") +
                         CheckSqlName(l.LookupTableName) + QStringLiteral(" WHERE ");
    w.Sql += head;
    w.DisplayText += head;
    // The value is bound again for each result column: two columns add two markers and two binds.
    for (int i = 0; i < results.size(); ++i) {
        if (i > 0) {
            w.Sql += QStringLiteral(" OR ");
            w.DisplayText += QStringLiteral(" OR ");
        }
        AddTerm(w, w.DisplayText, QuoteSqlName(results[i].trimmed()), c.Sign, value);
    }
    w.Sql += QLatin1Char(')');
    w.DisplayText += QLatin1Char(')');
}

// Text is read from its first ten characters as yyyy-MM-dd, so "2024-03-05 14:30:00" gives 5 March
// 2024. Anything unreadable gives an invalid date, which the date filter rejects.
QDate AsDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

}  // namespace

TSearchWhere BuildSearchWhere(const TSearch& search, const TSearchFields& fields) {
    if (!InChoices(SearchCombinations(), search.AndOr))
        throw DbError(QStringLiteral("Unknown search combination: ") + search.AndOr);
    TSearchWhere w;
    // With IGNORE the second condition is not even checked, so leftovers in C2 do no harm.
    AddCondition(w, search.C1, fields);
    if (search.AndOr != SearchIgnore) {
        // The restriction a form keeps is AND-ed outside, so an OR stays inside the search.
        const QString joint = QLatin1Char(' ') + search.AndOr + QLatin1Char(' ');
        w.Sql += joint;
        w.DisplayText += joint;
        AddCondition(w, search.C2, fields);
    }
    return w;
}

bool SearchRecords(TChildCore& form, const TSearch& search) {
    // Built outside the try, so a refused field or operator keeps its own message and the open
    // list is left alone. The braces fill TSearchFields by position: table, names, lookups.
    const TSearchWhere w =
        BuildSearchWhere(search, {form.FTableName, form.FFilterFieldNames, form.FLookupFieldsArray});
    try {
        form.OpenMasterWhere(w.Sql, w.Binds);
    } catch (const DbError& e) {
        // Closing first keeps rows of an earlier search from passing for the result of this one.
        form.Child_CDS.Close();
        throw DbError(QStringLiteral("SELECT ") + form.FSelectList + QStringLiteral(" FROM ") + form.FTableName +
                      QStringLiteral(" WHERE ") + w.DisplayText + QStringLiteral("\n\n") + MismatchedTypeText +
                      QStringLiteral(": ") + e.message());
    }
    return !form.Child_CDS.IsEmpty();
}

// ---------------------------------------------------------------------------------------------
// SYS_FILTER
// ---------------------------------------------------------------------------------------------
void InsertSysFilter(const QSqlDatabase& db, const TSysFilterRow& r) {
    // A null QString is bound as NULL; the row keeps empty texts.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // The twenty values are bound by position and must stay in the order of the column list. Of
    // the two date-times just the date part is stored, and ID is left to the database.
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_FILTER ( TABLENAME, NAME, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR, "
                           "VALUE1_DATE, VALUE1_INT, VALUE1_FLOAT, VALUE1_BOOLEAN, ANDOR, "
                           "FIELD2, SIGN2, VALUE2_VARCHAR, VALUE2_DATE, VALUE2_INT, VALUE2_FLOAT, VALUE2_BOOLEAN, "
                           "SYS_TREEVIEW_ID, ENABLED) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {r.TableName, r.Name, r.LoadOrder, text(r.Field1), text(r.Sign1), text(r.Value1), r.Value1Date.date(),
             r.Value1Int, r.Value1Float, BoolToInt(r.Value1Boolean), text(r.AndOr), text(r.Field2), text(r.Sign2),
             text(r.Value2), r.Value2Date.date(),
             r.Value2Int, r.Value2Float, BoolToInt(r.Value2Boolean), r.TreeViewId, BoolToInt(r.Enabled)});
}

// The name is compared as stored, without the UPPER that SysFilterNameTaken applies. A name that
// matches no row is not reported.
void DeleteSysFilter(const QSqlDatabase& db, const QString& tableName, const QString& name) {
    ExecSql(db, QStringLiteral("DELETE FROM SYS_FILTER WHERE TABLENAME=? AND NAME=?"), {tableName, name});
}

QStringList SysFilterNames(const QSqlDatabase& db, const QString& tableName) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT NAME FROM SYS_FILTER WHERE TABLENAME=? ORDER BY ID"), {tableName});
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    return names;
}

// The date, integer, float and boolean value columns are not read, so those members keep their
// defaults in the returned row.
std::optional<TSysFilterRow> ReadSysFilter(const QSqlDatabase& db, const QString& tableName, const QString& name) {
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT TABLENAME, NAME, FIELD1, SIGN1, VALUE1_VARCHAR, ANDOR, FIELD2, SIGN2, "
                                         "VALUE2_VARCHAR, LOADORDER, SYS_TREEVIEW_ID, ENABLED FROM SYS_FILTER "
                                         "WHERE TABLENAME=? AND NAME=?"),
                          {tableName, name});
    if (!q.next()) return std::nullopt;
    // The positions below follow the SELECT list above; a column inserted there shifts each one
    // after it.
    TSysFilterRow r;
    r.TableName = q.value(0).toString();
    r.Name = q.value(1).toString();
    r.Field1 = q.value(2).toString();
    r.Sign1 = q.value(3).toString();
    r.Value1 = q.value(4).toString();
    r.AndOr = q.value(5).toString();
    r.Field2 = q.value(6).toString();
    r.Sign2 = q.value(7).toString();
    r.Value2 = q.value(8).toString();
    r.LoadOrder = q.value(9).toInt();
    r.TreeViewId = q.value(10).toInt();
    r.Enabled = IntToBool(q.value(11));
    return r;
}

bool SysFilterNameTaken(const QSqlDatabase& db, const QString& tableName, const QString& name) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT COUNT(*) FROM SYS_FILTER WHERE TABLENAME=? AND UPPER(NAME)=UPPER(?)"),
                          {tableName, name});
    return q.next() && q.value(0).toInt() > 0;
}

TSysFilterRow SearchFilterRow(const QString& tableName, const QString& name, const TSearch& s, const QDateTime& now) {
    TSysFilterRow r;
    r.TableName = tableName;
    r.Name = name;
    r.Field1 = s.C1.Field;
    r.Sign1 = s.C1.Sign;
    r.Value1 = s.C1.Value;
    r.AndOr = s.AndOr;
    // With IGNORE the second condition stays null here, and InsertSysFilter turns it into empty
    // texts.
    if (s.AndOr != SearchIgnore) {
        r.Field2 = s.C2.Field;
        r.Sign2 = s.C2.Sign;
        r.Value2 = s.C2.Value;
    }
    r.Value1Date = r.Value2Date = now;
    r.TreeViewId = -9999;
    r.Value1Boolean = r.Value2Boolean = r.Enabled = true;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Quick date filters
// ---------------------------------------------------------------------------------------------
QString RecordCountFigure(const TClientDataSet& ds) {
    if (!ds.Active()) return QString();
    // A list still reading shows how many rows it has so far, marked as not the whole count.
    return ds.AllFetched() ? QString::number(ds.RecordCount()) : QString::number(ds.FetchedCount()) + QLatin1Char('+');
}

QString RecordCountText(const TClientDataSet& ds) { return QStringLiteral("Record Count: ") + RecordCountFigure(ds); }

QString ApplyDateQuickFilter(TClientDataSet& ds, const QString& filterField, const QString& caption,
                             const QString& standingDesc, const TClientDataSet::FilterFunction& standing, int tag,
                             const QDate& today, const TClientDataSet::FilterFunction& also) {
    // The old filter comes off first. If no test results below, the dataset simply stays
    // unfiltered.
    ds.SetFiltered(false);
    ds.SetFilter({});
    QString description;
    TClientDataSet::FilterFunction dateFilter;
    if (!filterField.isEmpty() && filterField != QLatin1String("NOT APPLICABLE")) {
        // Compared as dates, never as text, so the locale's date format plays no part.
        std::optional<QDate> exact, from;
        if (tag == QuickFilterToday) exact = today;
        else if (tag == QuickFilterWeek) from = StartOfCurrentWeek(today);
        else if (tag == QuickFilterMonth) from = StartOfCurrentMonth(today);
        // A tag other than today, week or month sets neither date and so adds no date test.
        if (exact || from) {
            // The column position is looked up once, not per row; a negative one falls back to
            // reading by name.
            const int fi = ds.FieldIndex(filterField);
            dateFilter = [filterField, fi, exact, from](const TRowRef& r) {
                const QDate d = AsDate(fi >= 0 ? r.value(fi) : r.value(filterField));
                // A row without a usable date is hidden while a date filter is on.
                if (!d.isValid()) return false;
                // Week and month have no upper bound: with from at 1 March 2024, 29 February is
                // hidden and 20 March stays, even if it lies in the future.
                return exact ? d == *exact : d >= *from;
            };
        }
        description = tag == QuickFilterNone ? QStringLiteral("None") : caption;
    }
    TClientDataSet::FilterFunction filter = dateFilter;
    if (standing) {
        filter = dateFilter ? TClientDataSet::FilterFunction([dateFilter, standing](const TRowRef& r) {
                     return dateFilter(r) && standing(r);
                 })
                            : standing;
        description += QLatin1Char(' ') + standingDesc;
    }
    // The combined filter captures a copy of the filter so far, so assigning the result to the
    // same variable does not make it call itself.
    if (also)
        filter = filter ? TClientDataSet::FilterFunction([filter, also](const TRowRef& r) { return filter(r) && also(r); })
                        : also;
    if (filter) {
        ds.SetFilter(filter);
        ds.SetFiltered(true);
    }
    return QStringLiteral("Filtered By: ") + description;
}

// Columns are picked when the filter is built; a field shown or hidden later counts after the
// filter is built again.
TClientDataSet::FilterFunction FindTextFilter(const TClientDataSet& ds, const QString& text) {
    if (text.isEmpty()) return {};
    std::vector<int> cols;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        if (f->Visible() && f->DataType() == TFieldType::String) cols.push_back(i);
    }
    const QString needle = text.toCaseFolded();
    // Positions and folded needle are captured by value because the filter outlives this call.
    return [cols, needle](const TRowRef& r) {
        for (int c : cols) {
            const QVariant v = r.value(c);
            if (!v.isNull() && v.toString().toCaseFolded().contains(needle)) return true;
        }
        return false;
    };
}
