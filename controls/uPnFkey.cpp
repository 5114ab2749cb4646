/*
 * Fills the popup list of a foreign-key control, narrows it by typed text and writes the chosen
 * row into the record being edited. ParseLookupSQL breaks the lookup statement into table and
 * columns, OpenLookupDS loads it into DS, and ReturnSelection hands the current row to
 * ApplyLookupPick. Column order ties these steps together: the first column is the key, the
 * following ones are shown and copied by position. The field and width lists are held by pointer
 * and widths are written back into them, so they must outlive the lookup object.
 */
#include "controls/uPnFkey.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace {
// Trimming follows the split, so a part made only of blanks becomes empty, which ApplyLookupPick
// treats as a column to skip.
QStringList TrimmedParts(const QString& list) {
    QStringList parts = SplitCommaList(list);
    for (QString& p : parts) p = p.trimmed();
    return parts;
}

// Text that is not a number counts as 100, the same default that ParseLookupSQL enters.
int WidthOf(const QString& text) {
    bool ok = false;
    const int w = text.toInt(&ok);
    return ok ? w : 100;
}
}  // namespace

// "select ID, Name from cust where X=1" gives table CUST, fields ID and NAME and two widths of
// 100. Everything is upper case, and GetColumnNames later looks up the metadata by these exact
// names.
TLookupSqlInfo ParseLookupSQL(const QString& lookupSql) {
    TLookupSqlInfo info;
    // Line breaks count as blanks, so a statement written over several lines reads the same.
    const QString s = lookupSql.toUpper().simplified();
    const qsizetype from = s.indexOf(QLatin1String("FROM "));
    if (from >= 0) {
        const QString rest = s.mid(from + 5).trimmed();
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        info.Table = blank < 0 ? rest : rest.left(blank);
    }
    const qsizetype firstBlank = s.indexOf(QLatin1Char(' '));
    const qsizetype beforeFrom = s.indexOf(QLatin1String(" FROM"));
    // In "SELECT FROM T" both positions are 6, so nothing lies between them and the field list
    // stays empty.
    if (firstBlank >= 0 && beforeFrom > firstBlank) {
        for (const QString& f : TrimmedParts(s.mid(firstBlank + 1, beforeFrom - firstBlank - 1))) {
            info.Fields << f;
            info.Widths << QStringLiteral("100");
        }
    }
    return info;
}

QString LookupTextSQL(const TLookupSqlInfo& info) {
    // Fields[0] and Fields[1] are read below, so the check has to come before them.
    if (!info.Ok()) throw DbError(QStringLiteral("LookupSQL has no table or no shown column"));
    // Table and column names cannot be bound as parameters, so they pass through CheckSqlName; the
    // key value is bound.
    return QStringLiteral("SELECT ") + CheckSqlName(info.Fields[1]) + QStringLiteral("  FROM ") +
           CheckSqlName(info.Table) + QStringLiteral(" WHERE ") + CheckSqlName(info.Fields[0]) + QStringLiteral(" = ?");
}

QString ReadLookupText(const QSqlDatabase& db, const TLookupSqlInfo& info, const QVariant& key) {
    // A null key needs no query. A key without a matching row gives the same empty text.
    if (!key.isValid() || key.isNull()) return QString();
    QSqlQuery q = ExecSql(db, LookupTextSQL(info), {key});
    return q.next() ? q.value(0).toString() : QString();
}

QString AddPYFieldsToSQL(const QString& sql, const QStringList& fields, bool pinyinOn) {
    if (!pinyinOn) return sql;
    const qsizetype at = sql.indexOf(QLatin1String(" FROM"), 0, Qt::CaseInsensitive);
    if (at < 0) return sql;
    QString py;
    // Starts at 1 because the key gets no PY column. "SELECT ID,NAME FROM CUST" becomes "SELECT
    // ID,NAME,PY(NAME) FROM CUST"; the additions go last, so the positions of the original columns
    // hold.
    for (qsizetype i = 1; i < fields.size(); ++i) py += QStringLiteral(",PY(") + fields[i] + QLatin1Char(')');
    QString out = sql;
    out.insert(at, py);
    return out;
}

// ---------------------------------------------------------------------------------------------

TPnFkeyLookup::TPnFkeyLookup(const QSqlDatabase& db, const QString& lookupSql, const QString& lookupTable,
                             QStringList* fields, QStringList* widths)
    : FConnName(db.connectionName()), FLookupSql(lookupSql), FLookupTable(lookupTable), FFields(fields),
      FWidths(widths) {
    DS.setObjectName(QStringLiteral("CDS"));
}

// The key decides the mode: from 0 upwards the full list opens on that row, while a negative key
// opens it filtered by searchText.
void TPnFkeyLookup::OpenLookupDS(qint64 keyId, const QString& searchText, bool pinyinOn) {
    DS.Close();
    // The old fields must go, since switching pinyinOn changes the number of columns.
    DS.ClearFields();
    DS.SetConnectionName(FConnName);
    DS.SetCommandText(AddPYFieldsToSQL(FLookupSql, *FFields, pinyinOn));
    DS.Open();
    // HideIDAndPYColumns: the ID and every column past the control's fields (the PY ones).
    for (int i = 0; i < DS.FieldCount(); ++i) DS.Fields(i)->SetVisible(i > 0 && i < FFields->size());
    if (keyId >= 0 && !DS.IsEmpty()) DS.Locate(DS.Fields(0)->FieldName(), keyId);
    // Needs the open dataset, because it sets labels and formats on the fields of DS.
    TotalWidth = GetColumnNames();
    if (keyId < 0) ApplyFilter(searchText, true);
}

int TPnFkeyLookup::GetColumnNames() {
    struct Meta {
        QString Title;
        QVariant Width;
        QString Format;
    };
    // One query fetches the rows of the whole table, so the loops below need no query per column.
    QHash<QString, Meta> meta;
    QSqlQuery q = ExecSql(QSqlDatabase::database(FConnName, false),
                          QStringLiteral("SELECT FIELD,TITLE,LOOKUPWIDTH,FORMATSTR FROM SYS_OBJECT WHERE OBJECT=?"), {FLookupTable});
    while (q.next()) meta.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2), q.value(3).toString()});
    Titles.clear();
    int total = 0;
    while (FWidths->size() < FFields->size()) FWidths->append(QStringLiteral("100"));
    for (qsizetype i = 0; i < FFields->size(); ++i) {
        const QString& field = FFields->at(i);
        int w = WidthOf(FWidths->at(i));
        QString title = field;
        const auto it = meta.constFind(field);
        if (it != meta.constEnd()) {
            // A stored width replaces the control's own: 639 is kept, 640 falls back to 100.
            title = it->Title;
            // No width stored keeps the default rather than a column of width 0 nobody can see.
            if (!it->Width.isNull() && it->Width.toInt() > 0) w = it->Width.toInt() > 639 ? 100 : it->Width.toInt();
        }
        Titles << title;
        (*FWidths)[i] = QString::number(w);
        // Each column counts 2 more than its width, the key included: widths 100 and 150 give 102
        // + 152 = 254.
        total += w + 2;
    }
    // Labels go by position; columns past the listed fields keep the label they have.
    for (int i = 0; i < DS.FieldCount() && i < Titles.size(); ++i) DS.Fields(i)->SetDisplayLabel(Titles[i]);
    // Amounts and dates read as in the record windows: through the column's display format.
    for (int i = 0; i < DS.FieldCount(); ++i) {
        TField* f = DS.Fields(i);
        const auto it = meta.constFind(f->FieldName());
        const bool formattable = f->IsNumeric() || f->DataType() == TFieldType::Date ||
                                 f->DataType() == TFieldType::DateTime;
        if (it != meta.constEnd() && formattable && !it->Format.isEmpty()) f->SetDisplayFormat(it->Format);
    }
    return total;
}

// The previous filter is removed first, so empty text or on = false shows the full list again.
void TPnFkeyLookup::ApplyFilter(const QString& text, bool on) {
    DS.SetFiltered(false);
    DS.SetFilter({});
    FFilterText.clear();
    if (!on || text.isEmpty()) return;
    std::vector<int> cols;
    QStringList terms;
    // Skips the key but not the hidden PY columns, so text columns among them also produce hits.
    for (int i = 1; i < DS.FieldCount(); ++i) {
        const TField* f = DS.Fields(i);
        if (f->DataType() != TFieldType::String) continue;
        cols.push_back(i);
        terms << f->FieldName() + QStringLiteral(" LIKE ") + QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    }
    // With no text column the list stays unfiltered; a filter over no columns would hide every
    // row.
    if (cols.empty()) return;
    // Matched in memory as plain text: what the user types never becomes an expression.
    const QString needle = text.toCaseFolded();
    // Captures by value, because DS keeps calling the filter after this function has returned and
    // its locals are gone.
    DS.SetFilter([cols, needle](const TRowRef& r) {
        for (int c : cols) {
            const QVariant v = r.value(c);
            if (!v.isNull() && v.toString().toCaseFolded().contains(needle)) return true;
        }
        return false;
    });
    DS.SetFiltered(true);
    // This text only describes the filter; the function above does the matching.
    FFilterText = terms.join(QStringLiteral(" OR "));
}

QVariantList TPnFkeyLookup::SelectedRow() const {
    QVariantList row;
    if (DS.IsEmpty()) return row;
    // Stops at the control's own fields, which leaves out the PY columns added at the end.
    const int n = std::min<int>(static_cast<int>(FFields->size()), DS.FieldCount());
    for (int i = 0; i < n; ++i) row << DS.Value(i);
    return row;
}

bool TPnFkeyLookup::ReturnSelection(TClientDataSet& target, const QString& keyField, const QString& dataField1,
                                    const QString& popupName) const {
    if (DS.IsEmpty()) return false;
    ApplyLookupPick(target, keyField, dataField1, SelectedRow(), popupName);
    // True means there was a row to pick, even if ApplyLookupPick then reported a DataField1 that
    // does not fit.
    return true;
}

void TPnFkeyLookup::SaveColumnWidth(const std::vector<int>& gridWidths) {
    const QSqlDatabase db = QSqlDatabase::database(FConnName, false);
    for (qsizetype i = 0; i < FFields->size() && i < static_cast<qsizetype>(gridWidths.size()); ++i) {
        const int w = gridWidths[static_cast<size_t>(i)];
        // Only real changes are written: with widths 100 and 150 and a grid at 100 and 180, a
        // single UPDATE stores 180. Negative widths are skipped.
        if (w < 0 || (i < FWidths->size() && w == WidthOf(FWidths->at(i)))) continue;
        ExecSql(db, QStringLiteral("UPDATE SYS_OBJECT SET LOOKUPWIDTH=? WHERE OBJECT=? AND FIELD=?"),
                {w, FLookupTable, FFields->at(i)});
        // Remembers the new width, so saving the same grid again writes nothing.
        if (i < FWidths->size()) (*FWidths)[i] = QString::number(w);
    }
}

void ApplyLookupPick(TClientDataSet& target, const QString& keyField, const QString& dataField1,
                     const QVariantList& row, const QString& popupName) {
    if (row.isEmpty()) return;
    // Only a browsing dataset is switched to editing; an edit or insert already under way
    // continues with its other values intact.
    if (target.State() == TDataSetState::Browse) target.Edit();
    target.FieldByName(keyField)->SetValue(row.value(0));
    if (dataField1.trimmed().isEmpty()) return;
    if (!dataField1.contains(QLatin1Char(','))) {
        target.FieldByName(dataField1.trimmed())->SetValue(row.value(1));
        return;
    }
    const QStringList parts = TrimmedParts(dataField1);
    // One value of the row is the key. A row of ID, NAME and CITY leaves two, so three target
    // columns are refused as a whole; the key set above remains.
    if (parts.size() > row.size() - 1) {
        Prompt::current().information(popupName + QStringLiteral(".DataField1 (") + dataField1 +
                                      QStringLiteral(") has more columns than lookup fields."));
        return;
    }
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty()) target.FieldByName(parts[i])->SetValue(row.value(i + 1));
}

// For a control at (10,700) sized 200 x 20 and a work area of 1024 x 768, zero sizes give 200 x
// 125. Below the control it would end at 845, so it moves above, to y = 575.
QRect PlaceLookupPopup(const QRect& ctrl, int width, int height, const QRect& work) {
    int w = width == 0 ? std::max(ctrl.width(), 60) : width;
    int h = height == 0 ? w * 10 / 16 : height;
    // Limiting the size first ensures that the later shifts can fit the popup inside the work
    // area.
    w = std::min(w, work.width());
    h = std::min(h, work.height());
    int x = ctrl.left();
    int y = ctrl.top() + ctrl.height();
    // Added up by hand because QRect::bottom() is one less than top plus height.
    const int workBottom = work.top() + work.height();
    const int workRight = work.left() + work.width();
    // Above the control is preferred when there is room; otherwise the popup sits on the lower
    // edge and may cover the control.
    if (y + h > workBottom) y = ctrl.top() - h >= work.top() ? ctrl.top() - h : workBottom - h;
    if (x + w > workRight) x = workRight - w;
    // Catches a control that begins left of the work area.
    if (x < work.left()) x = work.left();
    return QRect(x, y, w, h);
}
