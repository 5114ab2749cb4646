/*
 * Keeps rows in memory, shows them through an ordered and filtered view, and gathers edits for a
 * later write-back. FRows holds the rows under fixed numbers, FView lists the numbers to show, and
 * FCur is a position in FView. Opening reads rows, resolves the sort keys and builds the view;
 * with a packet size set, later rows join through FetchMore. Edits pass through Edit or an insert,
 * then SetValue and Post, which logs the changed rows. A raised FVersion makes the lookup and link
 * indexes rebuild, and moves of the cursor reach the details through MasterChanged.
 */
#include "data/uDataSetInternal.h"
#include "core/uTransaction.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uLibProc.h"
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

using namespace DataSetValues;

namespace {
const QString NotEditing = QStringLiteral("Dataset not in edit or insert mode");
}  // namespace

namespace DataSetValues {

// Makes the statement a derived table and compares each field with a placeholder: fields A and B
// under alias MD_ end in MD_.A = ? AND MD_.B = ?, the names having gone through QuoteSqlName. At
// least one field is needed, or the text ends in a bare WHERE.
QString wrapWhere(const QString& sql, const QString& alias, const QStringList& fields) {
    QString s = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") ") + alias + QStringLiteral(" WHERE ");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) s += QStringLiteral(" AND ");
        s += alias + QLatin1Char('.') + QuoteSqlName(fields[i]) + QStringLiteral(" = ?");
    }
    return s;
}

}  // namespace DataSetValues

// ---------------------------------------------------------------------------------------------
// TClientDataSet: set-up and fields
// ---------------------------------------------------------------------------------------------
TClientDataSet::TClientDataSet(QObject* parent) : QObject(parent) {}

// Unlinks both ways, since master and details hold plain pointers to each other. The details stay
// open with the rows they have.
TClientDataSet::~TClientDataSet() {
    if (FMaster) {
        auto& d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (TClientDataSet* d : FDetails) d->FMaster = nullptr;
}

QSqlDatabase TClientDataSet::Connection() const { return QSqlDatabase::database(FConnName, false); }

void TClientDataSet::CheckActive() const {
    if (FState == TDataSetState::Inactive) throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Columns are numbered in the order of the calls, and the number is the field's place in the
// stored row. FOccurrence tells fields of one name apart, ignoring case: a second ID gets 1, and
// BindFields later ties it to the second ID column of the result.
TField* TClientDataSet::AddField(const QString& name, TFieldType type, int size) {
    if (Active()) throw DbError(QStringLiteral("Cannot add a data field to an open dataset"));
    auto f = std::make_unique<TField>(this, name, type, TFieldKind::Data);
    f->FSize = size;
    f->FColumn = FColumnCount++;
    int occ = 0;
    for (const auto& g : FFields)
        if (g->FKind == TFieldKind::Data && g->FName.compare(name, Qt::CaseInsensitive) == 0) ++occ;
    f->FOccurrence = occ;
    FFields.push_back(std::move(f));
    return FFields.back().get();
}

// A lookup field has no stored column, so it can be added while the dataset is open. A source not
// registered yet is no error: Open tries the connection again.
TField* TClientDataSet::AddLookupField(const QString& name, const QString& keyField, const QString& lookupDataSet,
                                       const QString& lookupKeyField, const QString& lookupResultField, int size,
                                       int position) {
    auto f = std::make_unique<TField>(this, name, TFieldType::String, TFieldKind::Lookup);
    f->FSize = size;
    f->SetLookup(keyField, lookupDataSet, lookupKeyField, lookupResultField);
    TField* raw = f.get();
    if (position < 0 || position >= FieldCount()) FFields.push_back(std::move(f));
    else FFields.insert(FFields.begin() + position, std::move(f));
    // The hashes are indexed by field position, which the insert may have shifted; LookupRow fills
    // them again.
    FLookupHashes.clear();
    if (TClientDataSet* src = TLookupRegistry::Instance().Find(lookupDataSet))
        connect(src, &TClientDataSet::refreshed, this, &TClientDataSet::LookupSourceChanged, Qt::UniqueConnection);
    return raw;
}

TField* TClientDataSet::AddCalcField(const QString& name, TFieldType type, TField::CalcFunction fn, int position) {
    auto f = std::make_unique<TField>(this, name, type, TFieldKind::Calculated);
    f->FCalc = std::move(fn);
    TField* raw = f.get();
    if (position < 0 || position >= FieldCount()) FFields.push_back(std::move(f));
    else FFields.insert(FFields.begin() + position, std::move(f));
    return raw;
}

void TClientDataSet::ClearFields() {
    if (Active()) throw DbError(QStringLiteral("Cannot clear the fields of an open dataset"));
    FFields.clear();
    FColumnCount = 0;
    FFieldsFromResult = false;
    FLookupHashes.clear();
    FSortKeys.clear();
}

TField* TClientDataSet::FindField(const QString& name) const {
    for (const auto& f : FFields)
        if (f->FName.compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    throw DbError(QStringLiteral("Field '%1' not found").arg(name));
}

int TClientDataSet::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i]->FName.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QStringList TClientDataSet::FieldNames() const {
    QStringList l;
    for (const auto& f : FFields) l << f->FName;
    return l;
}

// The precision is taken as the scale, and 1 to 4 makes a number Money: a 64-bit value with scale
// 2 is Money, with scale 0 LargeInt, and a double with scale 6 is Float. Int, Short and UInt
// ignore the scale. Scaled text is Money too, except for the four type ids listed.
static TFieldType fieldTypeOf(const QSqlField& f) {
    const int scale = f.precision();
    switch (f.metaType().id()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UInt: return TFieldType::Integer;
    case QMetaType::LongLong: case QMetaType::ULongLong: return scale > 0 && scale <= 4 ? TFieldType::Money : TFieldType::LargeInt;
    case QMetaType::Double: case QMetaType::Float: return scale > 0 && scale <= 4 ? TFieldType::Money : TFieldType::Float;
    case QMetaType::QDate: return TFieldType::Date;
    case QMetaType::QTime: return TFieldType::Time;
    case QMetaType::QDateTime: return TFieldType::DateTime;
    case QMetaType::Bool: return TFieldType::Boolean;
    case QMetaType::QByteArray:
        // Text blobs carry their character set where the scale would be; binary blobs none.
        return scale != 0 ? TFieldType::Memo : TFieldType::Blob;
    case QMetaType::QString:
        // The high-precision policy hands scaled numerics as text.
        return scale > 0 && scale <= 4 && f.typeID() != 449 && f.typeID() != 448 && f.typeID() != 452 &&
                       f.typeID() != 453
                   ? TFieldType::Money
                   : TFieldType::String;
    default: return TFieldType::String;
    }
}

// Makes one data field per result column; the other fields go behind them, whatever position they
// were given. A String's size is a quarter of the reported length but at least 1: 40 gives 10, 3
// gives 1.
void TClientDataSet::BuildFieldsFromRecord(const QSqlRecord& rec) {
    // Keep the lookup and calculated fields defined before the first open.
    std::vector<std::unique_ptr<TField>> extra;
    for (auto& f : FFields)
        if (f->FKind != TFieldKind::Data) extra.push_back(std::move(f));
    FFields.clear();
    FColumnCount = 0;
    QHash<QString, int> seen;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField sf = rec.field(i);
        auto f = std::make_unique<TField>(this, sf.name(), fieldTypeOf(sf), TFieldKind::Data);
        f->FColumn = FColumnCount++;
        f->FOccurrence = seen[sf.name().toUpper()]++;
        f->FScale = f->FType == TFieldType::Money ? sf.precision() : 0;
        f->FSize = f->FType == TFieldType::String ? std::max(1, sf.length() / 4) : sf.length();
        FFields.push_back(std::move(f));
    }
    for (auto& f : extra) FFields.push_back(std::move(f));
    FFieldsFromResult = true;
    FLookupHashes.clear();
}

// Runs at each whole read, as the columns may come in another order than before. The n-th field of
// a name takes the n-th column of that name: for columns ID, NAME, ID the list for ID is 0 and 2,
// so the ID field with occurrence 1 gets column 2. A field whose column is gone throws.
void TClientDataSet::BindFields(const QSqlRecord& rec) {
    bool hasData = false;
    for (const auto& f : FFields) hasData |= f->FKind == TFieldKind::Data;
    if (!hasData) { BuildFieldsFromRecord(rec); return; }
    // The field set stays; map every data field to its column again (by name and occurrence).
    QHash<QString, std::vector<int>> cols;
    for (int i = 0; i < rec.count(); ++i) cols[rec.fieldName(i).toUpper()].push_back(i);
    std::vector<bool> used(static_cast<size_t>(rec.count()), false);
    for (const auto& f : FFields) {
        if (f->FKind != TFieldKind::Data) continue;
        auto it = cols.find(f->FName.toUpper());
        if (it == cols.end() || f->FOccurrence >= static_cast<int>(it->size()))
            throw DbError(QStringLiteral("Field '%1' not found").arg(f->FName));
        f->FColumn = (*it)[static_cast<size_t>(f->FOccurrence)];
        used[static_cast<size_t>(f->FColumn)] = true;
    }
    // Columns new to the field set (a column added to the table) get fields of their own.
    QHash<QString, int> seen;
    // Counts the bound fields per name, so that new columns continue the numbering: with one ID
    // field bound, a second ID column gets occurrence 1.
    for (const auto& f : FFields)
        if (f->FKind == TFieldKind::Data) seen[f->FName.toUpper()]++;
    for (int i = 0; i < rec.count(); ++i) {
        if (used[static_cast<size_t>(i)]) continue;
        const QSqlField sf = rec.field(i);
        auto f = std::make_unique<TField>(this, sf.name(), fieldTypeOf(sf), TFieldKind::Data);
        f->FColumn = i;
        f->FOccurrence = seen[sf.name().toUpper()]++;
        f->FScale = f->FType == TFieldType::Money ? sf.precision() : 0;
        f->FSize = f->FType == TFieldType::String ? std::max(1, sf.length() / 4) : sf.length();
        FFields.push_back(std::move(f));
    }
    FColumnCount = rec.count();
    FLookupHashes.clear();
}

// Runs the statement to learn its columns and fetches no row. A linked detail binds null for its
// link fields, and in SQL a comparison with null is never true, so no row qualifies. An open
// dataset keeps its fields.
void TClientDataSet::FieldDefsUpdate() {
    if (Active()) return;
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // A linked detail asks for no master's rows: only its columns are wanted.
    const bool linked = FMaster && FLinkMode == TMasterLinkMode::Requery;
    ThrowIfFailed(q, q.prepare(linked ? wrapWhere(FSql, QStringLiteral("MD_"), FDetailFields) : FSql));
    for (const QVariant& v : FParams) q.addBindValue(v);
    if (linked)
        for (qsizetype i = 0; i < FDetailFields.size(); ++i) q.addBindValue(QVariant());
    ThrowIfFailed(q, q.exec());
    BindFields(q.record());
}

// ---------------------------------------------------------------------------------------------
// Open / close
// ---------------------------------------------------------------------------------------------
void TClientDataSet::SetState(TDataSetState s) {
    if (FState == s) return;
    FState = s;
    Signal(TChange::State);
}

// Builds the rows in a local list and hands it to FRows at the end. When a money cell is beyond
// the driver's precision, an exact statement is run and the reading starts again at its first row.
// Each restart adds at least one column to exact, so the restarts are limited by the number of
// money columns.
void TClientDataSet::LoadRows(QSqlQuery& q, bool) {
    BindFields(q.record());
    // Per column: what the value needs on the way in.
    enum Conv : char { Keep, ToMoney, ToText };
    std::vector<Conv> conv(static_cast<size_t>(FColumnCount), Keep);
    std::vector<const TField*> colField(static_cast<size_t>(FColumnCount), nullptr);
    for (const auto& f : FFields) {
        if (f->FKind != TFieldKind::Data) continue;
        colField[static_cast<size_t>(f->FColumn)] = f.get();
        if (f->FType == TFieldType::Money) conv[static_cast<size_t>(f->FColumn)] = ToMoney;
        else if (f->FType == TFieldType::Memo) conv[static_cast<size_t>(f->FColumn)] = ToText;
    }
    const int n = FColumnCount;
    std::vector<QVariant> values(static_cast<size_t>(n));
    // The driver hands NUMERIC through a double, which from 10^9 on may miss the last digit. A
    // money column where such a value turns up is read again as the engine's exact text (a text
    // costs every row, so only those columns); the read starts over then.
    std::vector<int> exact;                                 // money columns to read as text
    std::vector<char> asText(static_cast<size_t>(n), 0);  // the current query reads them so
    bool checked = true;  // false once the exact read cannot be had: keep what the driver gives
    bool startOver = false;
    // The current record of from, converted as each column needs.
    const auto read = [&](QSqlQuery& from) {
        for (int c = 0; c < n; ++c) {
            QVariant v = from.value(c);
            QVariant& out = values[static_cast<size_t>(c)];
            const Conv k = conv[static_cast<size_t>(c)];
            if (v.isNull()) out = QVariant();
            else if (k == Keep) out = std::move(v);
            else {
                out = ConvertIn(v, *colField[static_cast<size_t>(c)]);
                if (k == ToMoney && checked && !asText[static_cast<size_t>(c)] && beyondDriverPrecision(v)) {
                    exact.push_back(c);
                    startOver = true;
                }
            }
        }
    };
    // Each column stores the type its first value has (the driver's choice), else its field's.
    const auto layOut = [&](bool fromValues) {
        std::vector<int> types(static_cast<size_t>(n), QMetaType::UnknownType);
        for (int c = 0; c < n; ++c) {
            const QVariant& v = values[static_cast<size_t>(c)];
            if (fromValues && !isNullValue(v)) types[static_cast<size_t>(c)] = v.metaType().id();
            else if (const TField* f = colField[static_cast<size_t>(c)]) types[static_cast<size_t>(c)] = storedTypeOf(f->FType);
        }
        FLayout = std::make_shared<TRowLayout>(TRowShape::Make(types));
    };
    std::vector<TRow> rows;
    std::optional<QSqlQuery> again;
    QSqlQuery* from = &q;
    const auto keep = [&] {
        if (rows.empty()) layOut(true);
        rows.emplace_back().Values = TRowValues(*FLayout, values.data());
    };
    for (;;) {
        while (from->next()) {
            read(*from);
            if (startOver) break;
            keep();
        }
        // A row the database cannot deliver (a conversion in the WHERE) ends the fetch with an
        // error, never as the end of the rows.
        if (!startOver) ThrowIfFailed(*from, from->lastError().type() == QSqlError::NoError);
        if (!startOver) break;
        startOver = false;
        QSqlQuery x(Connection());
        x.setForwardOnly(true);
        x.setNumericalPrecisionPolicy(q.numericalPrecisionPolicy());
        // All columns gathered so far are passed, not just the new ones, or a second restart would
        // lose those already read as text.
        bool ok = x.prepare(exactMoneySql(q.lastQuery(), n, exact));
        if (ok) {
            for (const QVariant& b : q.boundValues()) x.addBindValue(b);
            ok = x.exec();
        }
        if (!ok) {  // this row and the rest as the driver gives them
            // With checked off no later cell asks for a restart. The record that asked was read in
            // full but not kept, so it is stored here before the loop takes the next one.
            checked = false;
            keep();
            continue;
        }
        again.emplace(std::move(x));
        from = &*again;
        rows.clear();
        for (int c : exact) asText[static_cast<size_t>(c)] = 1;
    }
    if (rows.empty()) layOut(false);
    rows.shrink_to_fit();
    FRows = std::move(rows);
}


// Drops an unfinished partial read, tries OpenPartly, and reads everything when that declines.
// FParams are bound before the key, because the statement's own placeholders stand inside the
// derived table, ahead of the link's. Missing key values are bound as null, so a detail of a
// closed master gets no rows.
void TClientDataSet::ReadRowsFor(const QVariantList& key) {
    // key: the master key for a requerying detail; empty otherwise.
    FFetch.reset();
    if (OpenPartly()) return;
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    // NUMERIC comes as the driver's double: its text form would only be made from that double
    // (at a cost per cell), and large amounts are read again exactly anyway.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    const bool linked = FMaster && FLinkMode == TMasterLinkMode::Requery;
    const QString sql = linked ? wrapWhere(FSql, QStringLiteral("MD_"), FDetailFields) : FSql;
    ThrowIfFailed(q, q.prepare(sql));
    for (const QVariant& v : FParams) q.addBindValue(v);
    if (linked)
        for (qsizetype i = 0; i < FDetailFields.size(); ++i) q.addBindValue(i < key.size() ? key[i] : QVariant());
    ThrowIfFailed(q, q.exec());
    LoadRows(q, true);
}

// Returns false to leave the work to the whole read: without a packet size, for a detail, on a
// closed connection, within a running transaction, for repeated column names, or for an order the
// engine cannot give. On success FFetch holds the open cursor unless the first packet already
// reached the end.
bool TClientDataSet::OpenPartly() {
    if (FPacketRecords <= 0 || FMaster) return false;
    const QSqlDatabase db = Connection();
    // A commit of the unit the read would join ends its cursor.
    if (!db.isOpen() || TTransaction::Active(db)) return false;
    // A first open needs this, as the statement below is built from the columns. On a refresh the
    // dataset is active, so the call returns and the known fields are used.
    FieldDefsUpdate();
    bool hasData = false;
    for (const auto& f : FFields) {
        if (f->FKind != TFieldKind::Data) continue;
        hasData = true;
        if (f->FOccurrence > 0) return false;  // a column name twice: no derived table
    }
    if (!hasData) return false;
    // The engine orders the rows as the current index would, so the first rows are the first
    // rows of the view; an order it cannot give (a shown lookup text, no case) needs every row.
    ResolveIndex();
    QString order;
    for (const TSortKey& k : FSortKeys) {
        if (k.Column < 0 || k.CI || k.Type == TFieldType::Memo || k.Type == TFieldType::Blob) return false;
        // Columns are named by position: column 3 descending adds X_.X_3 DESC NULLS LAST. Nulls
        // come first ascending and last descending, as in the text sort of RebuildView, so that
        // later packets continue the view.
        order += (order.isEmpty() ? QStringLiteral(" ORDER BY ") : QStringLiteral(",")) +
                 QStringLiteral("X_.X_%1").arg(k.Column) + (k.Desc ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST"));
    }
    auto fetch = std::make_unique<TFetch>();
    const auto n = static_cast<size_t>(FColumnCount);
    fetch->ColField.assign(n, nullptr);
    fetch->Convert.assign(n, 0);
    // Amounts come as the engine's exact text from the start: a read that goes on later cannot
    // start over as the whole read does when a double turns out short.
    std::vector<int> money;
    for (const auto& f : FFields) {
        if (f->FKind != TFieldKind::Data) continue;
        const auto c = static_cast<size_t>(f->FColumn);
        fetch->ColField[c] = f.get();
        if (f->FType == TFieldType::Money) { money.push_back(f->FColumn); fetch->Convert[c] = 1; }
        else if (f->FType == TFieldType::Memo) fetch->Convert[c] = 1;
    }
    QSqlQuery& q = fetch->Query;
    q = QSqlQuery(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    ThrowIfFailed(q, q.prepare(exactMoneySql(FSql, FColumnCount, money) + order));
    for (const QVariant& v : FParams) q.addBindValue(v);
    ThrowIfFailed(q, q.exec());
    // On a refresh the fields come from the earlier read, so a column added to the result since
    // then is noticed here, before cells are matched to fields.
    if (q.record().count() != FColumnCount) throw DbError(QStringLiteral("The list's columns changed while it was read"));
    FRows.clear();
    FFetch = std::move(fetch);
    ReadPacket(FPacketRecords);
    if (FRows.empty()) {
        std::vector<int> types(n, QMetaType::UnknownType);
        for (const auto& f : FFields)
            if (f->FKind == TFieldKind::Data) types[static_cast<size_t>(f->FColumn)] = storedTypeOf(f->FType);
        FLayout = std::make_shared<TRowLayout>(TRowShape::Make(types));
    }
    return true;
}

// Appends up to rows records to FRows and returns how many; a negative number reads to the end.
// The view is left to the caller: Open rebuilds it, FetchMore enters the new rows. A null FFetch
// tells the other methods that no rows are left to fetch.
int TClientDataSet::ReadPacket(int rows) {
    if (!FFetch) return 0;
    TFetch& fx = *FFetch;
    QSqlQuery& q = fx.Query;
    const int n = FColumnCount;
    std::vector<QVariant> values(static_cast<size_t>(n));
    int read = 0;
    bool more = true;
    try {
        while (rows < 0 || read < rows) {
            if (!q.next()) {
                // A row the database cannot deliver ends the read with an error, never as its end.
                ThrowIfFailed(q, q.lastError().type() == QSqlError::NoError);
                more = false;
                break;
            }
            for (int c = 0; c < n; ++c) {
                QVariant v = q.value(c);
                QVariant& out = values[static_cast<size_t>(c)];
                if (v.isNull()) out = QVariant();
                else if (fx.Convert[static_cast<size_t>(c)]) out = ConvertIn(v, *fx.ColField[static_cast<size_t>(c)]);
                else out = std::move(v);
            }
            // Later holds values to lay over rows still to come: where KeyColumn equals Key,
            // Column gets Value instead of what the cursor delivered.
            for (const TFetch::TLater& l : fx.Later)
                if (sameValue(values[static_cast<size_t>(l.KeyColumn)], l.Key, l.KeyType)) values[static_cast<size_t>(l.Column)] = l.Value;
            if (FRows.empty() && read == 0) {
                // Each column stores the type its first value has, else its field's.
                std::vector<int> types(static_cast<size_t>(n), QMetaType::UnknownType);
                for (int c = 0; c < n; ++c) {
                    const QVariant& v = values[static_cast<size_t>(c)];
                    if (!isNullValue(v)) types[static_cast<size_t>(c)] = v.metaType().id();
                    else if (const TField* f = fx.ColField[static_cast<size_t>(c)]) types[static_cast<size_t>(c)] = storedTypeOf(f->FType);
                }
                FLayout = std::make_shared<TRowLayout>(TRowShape::Make(types));
            }
            FRows.emplace_back().Values = TRowValues(*FLayout, values.data());
            ++read;
        }
    } catch (...) {
        // The cursor is given up after a failure, so nothing reads on from it. The rows stored
        // before stay. fx and q refer into FFetch and must not be used from here on.
        FFetch.reset();
        throw;
    }
    // The last row read ends the cursor and its transaction.
    if (!more) FFetch.reset();
    return read;
}

// A read error is held back until the rows that did arrive are in the view and the signals are
// sent, and is then thrown again. Rows that sort behind the last shown one are appended and
// announced as a range; a row that belongs further up leads to a full refresh signal instead.
int TClientDataSet::FetchMore(int rows) {
    if (!FFetch || !Active()) return 0;
    const size_t first = FRows.size();
    const int shownBefore = FetchedCount();
    int read = 0;
    std::exception_ptr failed;
    try {
        read = ReadPacket(rows);
    } catch (...) {
        failed = std::current_exception();
    }
    bool atEnd = true;
    const int curRow = CurrentRow();
    for (size_t i = first; i < FRows.size(); ++i) {
        const int row = static_cast<int>(i);
        if (!RowPassesFilter(row)) continue;
        if (FSortKeys.empty() || FView.empty() || CompareRows(FView.back(), row) < 0) {
            FView.push_back(row);
            continue;
        }
        // The engine's order and the view's differ here (a text the two compare apart).
        FView.insert(FView.begin() + InsertPos(row), row);
        atEnd = false;
    }
    if (read > 0) ++FVersion;
    // Rows went in between others, so positions have shifted and the current row is found again by
    // its number. After a plain append FCur still holds.
    if (!atEnd) {
        const auto it = std::find(FView.begin(), FView.end(), curRow);
        FCur = it == FView.end() ? (FView.empty() ? -1 : 0) : static_cast<int>(it - FView.begin());
        Signal(TChange::Rows);
    } else if (FetchedCount() > shownBefore) {
        if (FEof && FCur >= 0) FEof = false;
        Signal(TChange::RowsAppended, shownBefore);
    }
    if (FCur < 0 && !FView.empty()) {
        // The first row to show came only now (a filter passed none before): it is current.
        FCur = 0;
        FBof = true;
        FEof = false;
        AfterMove(true);
    }
    emit fetched();
    if (failed) std::rethrow_exception(failed);
    return read;
}

// The single-shot timer reads one packet per tick and starts itself again only while FFetch is
// left, so it ends with the last row or a failed read. It is created once and reused after a
// refresh.
void TClientDataSet::FetchInBackground() {
    if (!FFetch || !FFetchInBackground) return;
    if (!FFetchTimer) {
        FFetchTimer = new QTimer(this);
        FFetchTimer->setSingleShot(true);
        connect(FFetchTimer, &QTimer::timeout, this, [this] {
            // A packet a turn of the event loop: the window answers between two.
            GuardCall([this] { FetchMore(4096); });
            if (FFetch) FFetchTimer->start(0);
        });
    }
    FFetchTimer->start(0);
}

// An empty view does not mean an empty dataset while the cursor is open, as a filter may have
// refused the rows so far. Packets are read until a row shows or the result ends.
bool TClientDataSet::IsEmpty() const {
    while (FView.empty() && FFetch) const_cast<TClientDataSet*>(this)->FetchMore(std::max(FPacketRecords, 1));
    return FView.empty();
}

int TClientDataSet::RecordCount() const {
    if (FFetch) FetchAllConst();
    return FetchedCount();
}

// Rows are read before the sort keys are resolved, because reading binds the fields to columns and
// the keys hold column numbers; the view needs both. FState is set directly, not by SetState, so
// no signal goes out before the current row and the BOF and EOF flags are set.
void TClientDataSet::Open() {
    if (Active()) return;
    FireEvent(BeforeOpen);
    if (FSql.trimmed().isEmpty()) throw DbError(QStringLiteral("No SQL statement to open"));
    QVariantList key;
    if (FMaster) key = MasterKey();
    ReadRowsFor(key);
    FLinkKey = key;
    FLinkKeySet = FMaster != nullptr;
    // Row numbers start again with a new read, so the new generation makes bookmarks from an
    // earlier one invalid.
    ++FGeneration;
    ++FVersion;
    FChangeLog.clear();
    FApplyPending = false;
    FState = TDataSetState::Browse;
    ResolveIndex();
    RebuildView(false);
    FCur = FView.empty() ? -1 : 0;
    FBof = true;
    FEof = FView.empty();
    for (const auto& f : FFields)
        if (f->FKind == TFieldKind::Lookup)
            if (TClientDataSet* src = TLookupRegistry::Instance().Find(f->FLookupDataSet))
                connect(src, &TClientDataSet::refreshed, this, &TClientDataSet::LookupSourceChanged, Qt::UniqueConnection);
    FireEvent(AfterOpen);
    Signal(TChange::Opened);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
    FetchInBackground();
}

// Opens an empty dataset from the defined fields without running SQL. The layout comes from the
// field types, as there is no first row to take it from, and NewRow needs it.
void TClientDataSet::CreateDataSet() {
    if (Active()) Close();
    if (FColumnCount == 0) throw DbError(QStringLiteral("No fields defined"));
    FireEvent(BeforeOpen);
    FRows.clear();
    {
        std::vector<int> types(static_cast<size_t>(FColumnCount), QMetaType::UnknownType);
        for (const auto& f : FFields)
            if (f->FKind == TFieldKind::Data) types[static_cast<size_t>(f->FColumn)] = storedTypeOf(f->FType);
        FLayout = std::make_shared<TRowLayout>(TRowShape::Make(types));
    }
    FChangeLog.clear();
    ++FGeneration;
    ++FVersion;
    FState = TDataSetState::Browse;
    if (FMaster) { FLinkKey = MasterKey(); FLinkKeySet = true; }
    ResolveIndex();
    RebuildView(false);
    FCur = -1;
    FBof = FEof = true;
    FireEvent(AfterOpen);
    Signal(TChange::Opened);
}

// Pending changes and a running edit are dropped, not posted. The details are told last: the
// master key is then empty, MasterChanged fills it up with nulls, and a detail without pending
// changes of its own ends up with no rows.
void TClientDataSet::Close() {
    if (!Active()) return;
    FireEvent(BeforeClose);
    FFetch.reset();  // ends the cursor and its transaction
    if (FFetchTimer) FFetchTimer->stop();
    FRows.clear();
    FRows.shrink_to_fit();
    FView.clear();
    FChangeLog.clear();
    FEditBackup.reset();
    FEditRow = -1;
    FAssignedKeys.clear();
    FApplyPending = false;
    FCur = -1;
    FBof = FEof = true;
    FLinkKeySet = false;
    FLinkIntIndex.clear();
    FLinkStrIndex.clear();
    FLinkIndexVersion = ~0ull;
    ++FVersion;
    FState = TDataSetState::Inactive;
    FireEvent(AfterClose);
    Signal(TChange::Closed);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

void TClientDataSet::Reset() {
    Close();
    FFilter = nullptr;
    FFiltered = false;
}

// An open edit is posted first, and if that leaves a pending change the refresh is refused. The
// key values of the current row are saved because row numbers mean nothing after the read. Without
// a usable key the old position is kept within the new count: position 7 with 5 rows left becomes
// 4.
void TClientDataSet::Refresh(bool keepCurrentRow) {
    CheckActive();
    CheckBrowseMode();
    if (ChangeCount() > 0) throw DbError(QStringLiteral("Must apply updates before refreshing data"));
    // Come back to the same row by key, else by position.
    const std::vector<int> keys = KeyFieldIndexes();
    QVariantList keyVals;
    std::vector<QVariant> kept;
    if (CurrentRow() >= 0) {
        for (int k : keys) keyVals << Value(k);
        if (keepCurrentRow) kept = FRows[static_cast<size_t>(CurrentRow())].Values.toVector(*FLayout);
    }
    const int oldPos = FCur;
    ReadRowsFor(FLinkKeySet ? FLinkKey : QVariantList());
    ++FGeneration;
    ++FVersion;
    ResolveIndex();
    RebuildView(false);
    FCur = FView.empty() ? -1 : std::clamp(oldPos, 0, FetchedCount() - 1);
    if (!keyVals.isEmpty() && !anyNull(keyVals)) {
        QStringList names;
        for (int k : keys) names << FFields[static_cast<size_t>(k)]->FName;
        int p = Find(names, keyVals);
        // Find has read all remaining rows before giving up, so the saved row goes in behind them.
        // The resize fits it to the present column count. If a filter refuses it, p stays negative
        // and the old position is used.
        if (p < 0 && !kept.empty()) {
            // Saved but outside the list's condition: the user still works on it.
            TRow r;
            kept.resize(static_cast<size_t>(FColumnCount));
            r.Values = TRowValues(*FLayout, kept.data());
            FRows.push_back(std::move(r));
            RebuildView(false);
            p = Find(names, keyVals);
        }
        if (p >= 0) FCur = p;
    }
    FBof = FCur <= 0;
    FEof = FView.empty();
    FireEvent(AfterRefresh);
    Signal(TChange::Rows);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
    FetchInBackground();
}

// ---------------------------------------------------------------------------------------------
// Values of rows
// ---------------------------------------------------------------------------------------------
QVariant TClientDataSet::RowValue(int row, int fieldIndex) const {
    if (row < 0 || row >= static_cast<int>(FRows.size()) || fieldIndex < 0 || fieldIndex >= FieldCount()) return QVariant();
    const TField& f = *FFields[static_cast<size_t>(fieldIndex)];
    switch (f.FKind) {
    case TFieldKind::Data: return FRows[static_cast<size_t>(row)].Values.get(*FLayout, f.FColumn);
    case TFieldKind::Lookup: return LookupValue(f, row);
    case TFieldKind::Calculated: return f.FCalc ? f.FCalc(TRowRef(this, row)) : QVariant();
    }
    return QVariant();
}

QVariant TClientDataSet::Value(int fieldIndex) const { return RowValue(CurrentRow(), fieldIndex); }

QVariant TClientDataSet::ValueAt(int recIndex, int fieldIndex) const {
    if (recIndex < 0 || recIndex >= FetchedCount()) return QVariant();
    return RowValue(FView[static_cast<size_t>(recIndex)], fieldIndex);
}

// Goes back as far as it can. A row read with 5, posted with 7 and now being edited to 9 gives 5,
// because Orig was kept at the first post and is asked before the backup of the running edit.
QVariant TClientDataSet::OldValue(int fieldIndex) const {
    const int row = CurrentRow();
    if (row < 0 || fieldIndex < 0 || fieldIndex >= FieldCount()) return QVariant();
    const TField& f = *FFields[static_cast<size_t>(fieldIndex)];
    if (f.FKind != TFieldKind::Data) return Value(fieldIndex);
    const TRow& r = FRows[static_cast<size_t>(row)];
    if (r.Orig) return r.Orig->get(*FLayout, f.FColumn);
    if (row == FEditRow && FEditBackup) return FEditBackup->get(*FLayout, f.FColumn);
    if (r.Status == TUpdateStatus::Inserted) return QVariant();
    return r.Values.get(*FLayout, f.FColumn);
}

// Writes into the row named by FEditRow, so it needs Edit or Insert state, and a data field that
// is not read-only. FVersion is raised before the handlers run, so a lookup made by them already
// finds the new value.
void TClientDataSet::SetValue(int fieldIndex, const QVariant& v) {
    CheckActive();
    if (fieldIndex < 0 || fieldIndex >= FieldCount()) throw DbError(QStringLiteral("Field index out of range"));
    TField& f = *FFields[static_cast<size_t>(fieldIndex)];
    if (f.FKind != TFieldKind::Data || f.FReadOnly)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(f.FName));
    if (FState != TDataSetState::Edit && FState != TDataSetState::Insert) throw DbError(NotEditing);
    FRows[static_cast<size_t>(FEditRow)].Values.set(*FLayout, f.FColumn, Coerce(v, f));
    ++FVersion;
    if (f.OnChange) f.OnChange(f);
    if (OnFieldChange) OnFieldChange(f);
    Signal(TChange::Field, fieldIndex);
}


// While controls are disabled, kind and index are lost and only the need for a refresh is
// remembered. RowMoved sends FCur as the new position, and RowsAppended takes the old count: 100
// rows grown to 150 give 100 to 149.
void TClientDataSet::Signal(TChange kind, int index) {
    if (FDisableCount) {
        FPendingRefresh = true;  // EnableControls tells everything at once
        return;
    }
    switch (kind) {
    case TChange::State: emit stateChanged(); break;
    case TChange::Opened: emit stateChanged(); emit refreshed(); emit scrolled(); break;
    case TChange::Closed: emit stateChanged(); emit refreshed(); break;
    case TChange::Rows: emit refreshed(); emit scrolled(); break;
    case TChange::Refreshed: emit refreshed(); break;
    case TChange::Scrolled: emit scrolled(); break;
    case TChange::RowInserted: emit rowInserted(index); break;
    case TChange::RowRemoved: emit rowRemoved(index); break;
    case TChange::RowChanged: if (index >= 0) emit rowChanged(index); break;
    case TChange::RowMoved: emit rowMoved(index, FCur); break;
    case TChange::RowsAppended: if (FetchedCount() > index) emit rowsAppended(index, FetchedCount() - 1); break;
    case TChange::Field: {
        emit fieldChanged(index);
        // Lookup fields shown through this key change with it.
        const TField* key = FFields[static_cast<size_t>(index)].get();
        for (size_t i = 0; i < FFields.size(); ++i) {
            const TField& f = *FFields[i];
            if (f.FKind == TFieldKind::Lookup && f.FKeyField.compare(key->FName, Qt::CaseInsensitive) == 0)
                emit fieldChanged(static_cast<int>(i));
        }
        if (FCur >= 0) emit rowChanged(FCur);
        break;
    }
    case TChange::Lookups:
        for (size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i]->FKind == TFieldKind::Lookup) emit fieldChanged(static_cast<int>(i));
        emit refreshed();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------------------------
void TClientDataSet::MoveTo(int pos, bool force) {
    // The details are checked before FCur changes, since they refuse a move by throwing. A move to
    // the present position does nothing, so callers such as First set BOF and EOF themselves.
    if (pos == FCur && !force) return;
    if (!FDisableCount) CheckDetailsBeforeMasterMove(pos);
    FireEvent(BeforeScroll);
    FCur = pos;
    AfterMove(true);
}

void TClientDataSet::AfterMove(bool) {
    FireEvent(AfterScroll);
    Signal(TChange::Scrolled);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

void TClientDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    if (!FView.empty()) MoveTo(0);
    FBof = true;
    FEof = FView.empty();
}

void TClientDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    FetchAll();
    if (!FView.empty()) MoveTo(FetchedCount() - 1);
    FEof = true;
    FBof = FView.empty();
}

// At the last row read so far, packets are fetched until a row follows or the result ends; one may
// not do, as a filter can refuse all of it. EOF means that a move found no row, not that the
// cursor is on the last one.
void TClientDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    while (FFetch && FCur + 1 >= FetchedCount()) FetchMore(std::max(FPacketRecords, 1));
    if (FCur + 1 < FetchedCount()) {
        MoveTo(FCur + 1);
        FBof = FEof = false;
    } else {
        FEof = true;
    }
}

void TClientDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (FCur > 0) {
        MoveTo(FCur - 1);
        FBof = FEof = false;
    } else {
        FBof = true;
    }
}

// Moves as far as it can and returns the distance covered. With 10 rows and the cursor at 7, a
// distance of 5 stops at 9, returns 2 and sets EOF, as 2 is less than 5; a distance of 2 also
// reaches 9 but leaves EOF off. From 1, a distance of -3 returns -1 and sets BOF.
int TClientDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    while (FFetch && FCur + distance >= FetchedCount()) FetchMore(std::max(FPacketRecords, FCur + distance + 1 - FetchedCount()));
    if (FView.empty()) { FBof = FEof = true; return 0; }
    const int target = std::clamp(FCur + distance, 0, FetchedCount() - 1);
    const int moved = target - FCur;
    MoveTo(target);
    FEof = distance > 0 && moved < distance;
    FBof = distance < 0 && moved > distance;
    return moved;
}

// Counts from 1, so number 1 is position 0. A number outside the list, once enough rows are
// fetched, is ignored without an error.
void TClientDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    while (FFetch && recNo > FetchedCount()) FetchMore(std::max(FPacketRecords, recNo - FetchedCount()));
    if (recNo < 1 || recNo > FetchedCount()) return;
    MoveTo(recNo - 1);
    FBof = FEof = false;
}

// Returns a view position or -1 and does not move. Wanted values are coerced once; one that does
// not fit its field's type matches nothing. Lookup and calculated fields are compared as text.
// Rows hidden by a filter are not found, and an unknown field name throws.
int TClientDataSet::Find(const QStringList& fields, const QVariantList& values, bool ci) const {
    if (!Active() || fields.size() != values.size()) return -1;
    std::vector<int> idx;
    std::vector<QVariant> want;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const int k = FieldIndex(fields[i]);
        if (k < 0) throw DbError(QStringLiteral("Field '%1' not found").arg(fields[i]));
        idx.push_back(k);
        const TField& f = *FFields[static_cast<size_t>(k)];
        if (f.FKind != TFieldKind::Data) want.push_back(values[i].toString());
        else {
            try { want.push_back(Coerce(values[i], f)); } catch (const DbError&) { return -1; }
        }
    }
    // The rows read so far first; the rest only when none of them matches.
    for (;;) {
        for (int p = 0; p < FetchedCount(); ++p) {
            const int row = FView[static_cast<size_t>(p)];
            bool match = true;
            for (size_t i = 0; i < idx.size() && match; ++i) {
                const TField& f = *FFields[static_cast<size_t>(idx[i])];
                const QVariant v = RowValue(row, idx[i]);
                const TFieldType t = f.FKind == TFieldKind::Data ? f.FType : TFieldType::String;
                // The null test stands beside the comparison, so a null cell matches only a wanted
                // null, however compareValues ranks nulls.
                match = compareValues(f.FKind == TFieldKind::Data ? v : QVariant(v.toString()), want[i], t, ci) == 0 &&
                        isNullValue(v) == isNullValue(want[i]);
            }
            if (match) return p;
        }
        if (!FFetch) return -1;
        FetchAllConst();
    }
}

// The edit is posted before the search, as posting can move its row and shift positions. It stays
// posted even when nothing is found and the cursor does not move.
bool TClientDataSet::Locate(const QStringList& fields, const QVariantList& values, bool ci) {
    CheckActive();
    CheckBrowseMode();
    const int p = Find(fields, values, ci);
    if (p < 0) return false;
    MoveTo(p);
    FBof = FEof = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------------------------
int TClientDataSet::NewRow() {
    // A row's index in FRows is its number in FView, the change log and bookmarks, so new rows go
    // to the end. The growth may move the rows in memory: a TRow reference taken earlier must not
    // be used afterwards.
    TRow r;
    r.Values = TRowValues(*FLayout);
    r.Status = TUpdateStatus::Inserted;
    FRows.push_back(std::move(r));
    return static_cast<int>(FRows.size()) - 1;
}

// The flag keeps a row in the log once, at the place of its first logged change, however many
// times it is posted.
void TClientDataSet::LogRow(int row) {
    TRow& r = FRows[static_cast<size_t>(row)];
    if (r.Logged) return;
    r.Logged = true;
    FChangeLog.push_back(row);
}

void TClientDataSet::CheckCanEdit() const {
    CheckActive();
    if (FApplyPending) throw DbError(QStringLiteral("Changes were applied but not yet merged"));
}

void TClientDataSet::Insert() { StartInsert(TInsertAt::Current); }
void TClientDataSet::Append() { StartInsert(TInsertAt::End); }
void TClientDataSet::InsertAfterCurrent() { StartInsert(TInsertAt::After); }

// With three rows and the cursor at 1, Insert puts the new row at 1, InsertAfterCurrent at 2 and
// Append at 3. The details are checked against position -1, whose link values are all null, as for
// a row that has no details yet.
void TClientDataSet::StartInsert(TInsertAt at) {
    CheckCanEdit();
    CheckBrowseMode();
    if (at == TInsertAt::End) FetchAll();  // the end of the list, not of the rows read so far
    if (!FDisableCount) CheckDetailsBeforeMasterMove(-1);
    FireEvent(BeforeInsert);
    FireEvent(BeforeScroll);
    FRowBeforeInsert = CurrentRow();
    const int row = NewRow();
    const int pos = at == TInsertAt::End || FCur < 0 ? FetchedCount() : at == TInsertAt::After ? FCur + 1 : FCur;
    FView.insert(FView.begin() + pos, row);
    FCur = pos;
    FEditRow = row;
    FBof = FEof = false;
    // Filled in before AfterInsert runs, so a handler already finds the link to the master in the
    // new row.
    SetLinkValues();
    SetState(TDataSetState::Insert);
    Signal(TChange::RowInserted, pos);
    try {
        FireEvent(AfterInsert);
    } catch (...) {
        if (FState == TDataSetState::Insert) Cancel();
        throw;
    }
    if (FState != TDataSetState::Insert) return;  // the handler cancelled the insert
    AfterMove(true);
}

// An unfinished edit is posted, not dropped. Post may throw, and the move or read that asked for
// this then does not happen.
void TClientDataSet::CheckBrowseMode() {
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) Post();
}

// A second call during an edit does nothing, so the backup keeps the values from before the first.
// Cancel puts it back; Post makes it Orig if the row has none.
void TClientDataSet::Edit() {
    CheckCanEdit();
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) return;
    if (CurrentRow() < 0) throw DbError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FireEvent(BeforeEdit);
    FEditRow = CurrentRow();
    FEditBackup = std::make_unique<TRowValues>(FRows[static_cast<size_t>(FEditRow)].Values);
    SetState(TDataSetState::Edit);
    FireEvent(AfterEdit);
}

bool TClientDataSet::RowChanged(const TRow& r) const {
    if (!r.Orig) return r.Status != TUpdateStatus::Unmodified;
    for (const auto& f : FFields)
        if (f->FKind == TFieldKind::Data && !sameCell(*FLayout, r.Values, *r.Orig, f->FColumn, f->FType))
            return true;
    return false;
}

// Ends the edit in memory only; nothing goes to the database here. If BeforePost throws or a text
// is too long, the row stays in edit with its backup. Otherwise it is logged, the state returns to
// Browse, and RepositionRow moves it in the order or takes it out of the view.
void TClientDataSet::Post() {
    if (FState != TDataSetState::Edit && FState != TDataSetState::Insert) return;
    FireEvent(BeforePost);
    const int row = FEditRow;
    TRow& r = FRows[static_cast<size_t>(row)];
    {
        // Refused here the row stays in edit, so the user can shorten it.
        const TRowValues* before = FEditBackup ? FEditBackup.get() : (r.Orig ? r.Orig.get() : nullptr);
        for (const auto& fp : FFields) {
            if (fp->FKind != TFieldKind::Data) continue;
            const int c = fp->FColumn;
            if (fp->FType != TFieldType::String) continue;  // only texts can be too long
            // A text not touched in this edit is not measured, so a row read with an overlong text
            // can still be saved after a change elsewhere.
            if (FState == TDataSetState::Edit && before && sameCell(*FLayout, r.Values, *before, c, fp->FType)) continue;
            checkTextFits(*fp, r.Values.get(*FLayout, c));
        }
    }
    if (FState == TDataSetState::Insert) {
        r.Status = TUpdateStatus::Inserted;
        LogRow(row);
    } else {
        // A row that was read gets its Orig at the first post and keeps it. Read with 5 and posted
        // with 7 it is Modified and logged; posted again with 5, RowChanged finds no difference
        // and the row leaves the log.
        if (!r.Orig) r.Orig = std::move(FEditBackup);
        if (r.Status == TUpdateStatus::Unmodified || r.Status == TUpdateStatus::Modified) {
            if (RowChanged(r)) {
                r.Status = TUpdateStatus::Modified;
                LogRow(row);
            } else {
                // Edited back to what was read: nothing to apply.
                r.Status = TUpdateStatus::Unmodified;
                r.Orig.reset();
                if (r.Logged) {
                    r.Logged = false;
                    FChangeLog.erase(std::remove(FChangeLog.begin(), FChangeLog.end(), row), FChangeLog.end());
                }
            }
        }
    }
    FEditBackup.reset();
    FEditRow = -1;
    ++FVersion;
    SetState(TDataSetState::Browse);
    const int before = FCur;
    RepositionRow(FCur);
    FireEvent(AfterPost);
    if (FCur != before || CurrentRow() != row) {
        Signal(TChange::Scrolled);
    }
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

// An inserted row is marked Dead and leaves the view but stays in FRows, because removing it would
// shift the numbers that the view, the log and bookmarks hold. An edited row gets its backup back
// and keeps the status and log entry of earlier posts.
void TClientDataSet::Cancel() {
    if (FState != TDataSetState::Edit && FState != TDataSetState::Insert) return;
    FireEvent(BeforeCancel);
    const int row = FEditRow;
    const bool wasInsert = FState == TDataSetState::Insert;
    if (wasInsert) {
        FRows[static_cast<size_t>(row)].Dead = true;
        const auto it = std::find(FView.begin(), FView.end(), row);
        if (it != FView.end()) {
            const int pos = static_cast<int>(it - FView.begin());
            FView.erase(it);
            Signal(TChange::RowRemoved, pos);
        }
        // Back to the row the user was on, not whichever row took the new one's place.
        const auto back = std::find(FView.begin(), FView.end(), FRowBeforeInsert);
        FCur = FView.empty() ? -1 : back != FView.end() ? static_cast<int>(back - FView.begin()) : std::min(FCur, FetchedCount() - 1);
        FEof = FView.empty();
        FBof = FView.empty();
    } else {
        FRows[static_cast<size_t>(row)].Values = std::move(*FEditBackup);
        Signal(TChange::RowChanged, FCur);
    }
    FEditBackup.reset();
    FEditRow = -1;
    ++FVersion;
    SetState(TDataSetState::Browse);
    FireEvent(AfterCancel);
    if (wasInsert) AfterMove(true);
}

// Cancels an insert and undoes a running edit first. A posted new row is marked Dead and leaves
// the log, as there is nothing in the database to delete. Any other row keeps its values in Orig
// and stays in the log as Deleted for the apply.
void TClientDataSet::Delete() {
    CheckCanEdit();
    if (FState == TDataSetState::Insert) { Cancel(); return; }
    if (FState == TDataSetState::Edit) Cancel();
    const int row = CurrentRow();
    if (row < 0) throw DbError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FireEvent(BeforeDelete);
    TRow& r = FRows[static_cast<size_t>(row)];
    if (r.Status == TUpdateStatus::Inserted) {
        r.Dead = true;
        if (r.Logged) {
            r.Logged = false;
            FChangeLog.erase(std::remove(FChangeLog.begin(), FChangeLog.end(), row), FChangeLog.end());
        }
    } else {
        if (!r.Orig) r.Orig = std::make_unique<TRowValues>(r.Values);
        r.Status = TUpdateStatus::Deleted;
        LogRow(row);
    }
    const int pos = FCur;
    FView.erase(FView.begin() + pos);
    FCur = FView.empty() ? -1 : std::min(pos, FetchedCount() - 1);
    // Of five rows the last, at 4, is deleted: four remain, FCur becomes 3, and EOF is set as 4 is
    // not below 4. After a delete further up, the next row is current at the same position.
    FEof = FView.empty() || pos >= FetchedCount();
    FBof = FView.empty();
    ++FVersion;
    Signal(TChange::RowRemoved, pos);
    FireEvent(AfterDelete);
    AfterMove(true);
}

// Values go to the data fields in order; other fields use none up. An invalid value skips its
// field but still counts, missing ones leave the rest alone, extra ones are ignored. If a value or
// the post is refused, the new row is cancelled.
void TClientDataSet::AppendRecord(const QVariantList& values) {
    Append();
    try {
        int k = 0;
        for (size_t i = 0; i < FFields.size() && k < values.size(); ++i) {
            if (FFields[i]->FKind != TFieldKind::Data) continue;
            if (values[k].isValid()) SetValue(static_cast<int>(i), values[k]);
            ++k;
        }
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// View: order, filter, master range
// ---------------------------------------------------------------------------------------------
const TIndexDef* TClientDataSet::CurrentIndex() const {
    if (FIndexName.isEmpty()) return nullptr;
    for (const TIndexDef& d : FIndexDefs)
        if (d.Name.compare(FIndexName, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// The keys hold column numbers, so this has to run after the fields are bound. A field sorts
// descending if the whole index does or DescFields names it. A lookup key gets column -1, which
// sends comparisons through RowValue, and it ignores case whatever the index says.
void TClientDataSet::ResolveIndex() {
    FSortKeys.clear();
    const TIndexDef* def = CurrentIndex();
    if (!def) return;
    for (const QString& name : def->Fields) {
        TField* f = FindField(name);
        if (!f) throw DbError(QStringLiteral("Field '%1' not found").arg(name));
        bool desc = def->Descending;
        for (const QString& d : def->DescFields)
            if (d.compare(name, Qt::CaseInsensitive) == 0) desc = true;
        // A lookup column sorts by the text it shows, as a reader of the list sees it.
        if (f->FKind == TFieldKind::Lookup) {
            FSortKeys.push_back({-1, f->Index(), TFieldType::String, desc, true});
            continue;
        }
        if (f->FKind != TFieldKind::Data) throw DbError(QStringLiteral("Field '%1' cannot be indexed").arg(name));
        FSortKeys.push_back({f->FColumn, f->Index(), f->FType, desc, def->CaseInsensitive});
    }
}

// The first key that differs decides. The tie-break by row number gives a strict order even for
// equal keys, as the binary search in InsertPos needs, and it is not reversed for a descending
// key.
int TClientDataSet::CompareRows(int a, int b) const {
    const TRowValues& va = FRows[static_cast<size_t>(a)].Values;
    const TRowValues& vb = FRows[static_cast<size_t>(b)].Values;
    for (const TSortKey& k : FSortKeys) {
        const int c = k.Column < 0 ? compareValues(RowValue(a, k.Field), RowValue(b, k.Field), k.Type, k.CI)
                                   : compareCells(*FLayout, va, vb, k.Column, k.Type, k.CI);
        if (c) return k.Desc ? -c : c;
    }
    return a < b ? -1 : (a > b ? 1 : 0);  // ties keep fetch order
}

void TClientDataSet::SortViewByLookups() {
    // Each row's shown texts are looked up once, not at every comparison.
    std::vector<size_t> lookups;
    for (size_t i = 0; i < FSortKeys.size(); ++i)
        if (FSortKeys[i].Column < 0) lookups.push_back(i);
    const size_t n = lookups.size();
    // Indexed by row number, as the comparison receives row numbers: with two lookup keys, row 3
    // has its texts at 6 and 7, and j steps from one to the other.
    std::vector<QVariant> shown(FRows.size() * n);
    for (int row : FView)
        for (size_t j = 0; j < n; ++j) shown[static_cast<size_t>(row) * n + j] = RowValue(row, FSortKeys[lookups[j]].Field);
    std::sort(FView.begin(), FView.end(), [&](int a, int b) {
        const TRowValues& va = FRows[static_cast<size_t>(a)].Values;
        const TRowValues& vb = FRows[static_cast<size_t>(b)].Values;
        size_t j = 0;
        for (const TSortKey& k : FSortKeys) {
            int c;
            if (k.Column < 0) {
                c = compareValues(shown[static_cast<size_t>(a) * n + j], shown[static_cast<size_t>(b) * n + j], k.Type, k.CI);
                ++j;
            } else {
                c = compareCells(*FLayout, va, vb, k.Column, k.Type, k.CI);
            }
            if (c) return (k.Desc ? -c : c) < 0;
        }
        return a < b;
    });
}

bool TClientDataSet::RowPassesFilter(int row) const {
    return !FFiltered || !FFilter || FFilter(TRowRef(this, row));
}

// Matters only for a detail linked in memory, whose FRows holds the rows of all masters. Each link
// field must match, compared as text, and a null on either side matches nothing.
bool TClientDataSet::RowInMasterRange(int row) const {
    if (!FMaster || FLinkMode != TMasterLinkMode::InMemory) return true;
    if (!FLinkKeySet || anyNull(FLinkKey)) return false;
    for (qsizetype i = 0; i < FDetailFields.size(); ++i) {
        const TField* f = FindField(FDetailFields[i]);
        if (!f) return false;
        const QVariant v = FRows[static_cast<size_t>(row)].Values.get(*FLayout, f->FColumn);
        if (isNullValue(v) || v.toString() != FLinkKey[i].toString()) return false;
    }
    return true;
}

// Groups row numbers by the first link field, so a move of the master need not scan all rows;
// further link fields are left to RowInMasterRange. A new link key does not raise FVersion, so the
// maps serve from one master row to the next.
void TClientDataSet::RebuildLinkIndex() {
    if (FLinkIndexVersion == FVersion) return;
    FLinkIntIndex.clear();
    FLinkStrIndex.clear();
    const TField* f = FDetailFields.isEmpty() ? nullptr : FindField(FDetailFields[0]);
    if (f && f->FKind == TFieldKind::Data) {
        for (int row = 0; row < static_cast<int>(FRows.size()); ++row) {
            const QVariant v = FRows[static_cast<size_t>(row)].Values.get(*FLayout, f->FColumn);
            if (isNullValue(v)) continue;
            qint64 k = 0;
            if (integralKey(v, k)) FLinkIntIndex[k].push_back(row);
            else FLinkStrIndex[v.toString()].push_back(row);
        }
    }
    FLinkIndexVersion = FVersion;
}

// Collects the rows to show in row number order, then sorts them by prepared lookup texts, by a
// quick way for one text key, or by CompareRows. The three must give the same order, as InsertPos
// later searches the view with CompareRows. If the former row is not kept, the first becomes
// current.
void TClientDataSet::RebuildView(bool keepCurrent) {
    const int curRow = keepCurrent ? CurrentRow() : -1;
    FView.clear();
    auto consider = [&](int row) {
        const TRow& r = FRows[static_cast<size_t>(row)];
        if (r.Dead || r.Status == TUpdateStatus::Deleted) return;
        if (!RowInMasterRange(row) || !RowPassesFilter(row)) return;
        FView.push_back(row);
    };
    if (FMaster && FLinkMode == TMasterLinkMode::InMemory) {
        if (FLinkKeySet && !anyNull(FLinkKey)) {
            RebuildLinkIndex();
            qint64 k = 0;
            const std::vector<int>* rows = nullptr;
            if (integralKey(FLinkKey[0], k)) {
                auto it = FLinkIntIndex.find(k);
                if (it != FLinkIntIndex.end()) rows = &it->second;
            } else {
                auto it = FLinkStrIndex.constFind(FLinkKey[0].toString());
                if (it != FLinkStrIndex.constEnd()) rows = &it.value();
            }
            if (rows)
                for (int row : *rows) consider(row);
        }
    } else {
        FView.reserve(FRows.size());
        for (int row = 0; row < static_cast<int>(FRows.size()); ++row) consider(row);
    }
    if (!FSortKeys.empty() &&
        std::any_of(FSortKeys.begin(), FSortKeys.end(), [](const TSortKey& k) { return k.Column < 0; })) {
        SortViewByLookups();
    } else if (!FSortKeys.empty()) {
        if (FSortKeys.size() == 1 &&
            (FSortKeys[0].Type == TFieldType::String || FSortKeys[0].Type == TFieldType::Memo)) {
            // One text key: sort references to the texts in the rows, the common case of a title
            // click. Latin-1 texts compared with case go by their bytes: the first sixteen, read
            // as two numbers, settle most comparisons. A text kept aside (not stored natively)
            // sends the whole sort the general way.
            const TSortKey k = FSortKeys[0];
            const Qt::CaseSensitivity cs = k.CI ? Qt::CaseInsensitive : Qt::CaseSensitive;
            struct TEntry { quint64 Hi, Lo; TTextRef Text; int Row; };
            std::vector<TEntry> entries;
            entries.reserve(FView.size());
            bool nulls = false, native = true, bytes = cs == Qt::CaseSensitive;
            for (int row : FView) {
                const TRowValues& rv = FRows[static_cast<size_t>(row)].Values;
                TEntry e{0, 0, TTextRef{}, row};
                if (rv.isNull(k.Column)) nulls = true;
                else if (!rv.text(*FLayout, k.Column, e.Text)) { native = false; break; }
                else if (e.Text.Latin1 && bytes) {
                    const auto* d = static_cast<const uchar*>(e.Text.Data);
                    const qsizetype n = e.Text.Length;
                    // The first byte goes to the highest place, so comparing numbers compares
                    // texts from the left: AB gives 0x4142 and six zero bytes, AC gives 0x4143 and
                    // six, and AB is smaller. Short texts are filled with zeros.
                    for (qsizetype i = 0; i < 8; ++i) e.Hi = (e.Hi << 8) | (i < n ? d[i] : 0u);
                    for (qsizetype i = 8; i < 16; ++i) e.Lo = (e.Lo << 8) | (i < n ? d[i] : 0u);
                } else bytes = false;
                entries.push_back(e);
            }
            const auto before = [&](const TEntry& a, const TEntry& b) {
                // A null has no Data and comes first ascending, last descending. Two nulls count
                // as equal and keep their order.
                if (nulls && (!a.Text.Data || !b.Text.Data)) {
                    if (!a.Text.Data && !b.Text.Data) return false;
                    return k.Desc ? b.Text.Data == nullptr : a.Text.Data == nullptr;
                }
                int c = 0;
                if (bytes) c = a.Hi < b.Hi ? -1 : b.Hi < a.Hi ? 1 : a.Lo < b.Lo ? -1 : b.Lo < a.Lo ? 1 : 0;
                // Equal numbers settle nothing for texts longer than sixteen bytes, and without
                // bytes no number was compared, so the texts themselves decide.
                if (!c) c = a.Text.compare(b.Text, cs);
                return k.Desc ? c > 0 : c < 0;
            };
            if (native) {
                // Has to be stable, since before has no tie-break: the entries start in row number
                // order, and equal texts must stay in it, as CompareRows would have them.
                std::stable_sort(entries.begin(), entries.end(), before);
                for (size_t i = 0; i < entries.size(); ++i) FView[i] = entries[i].Row;
            } else {
                std::sort(FView.begin(), FView.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
            }
        } else {
            std::sort(FView.begin(), FView.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
        }
    }
    FCur = -1;
    if (curRow >= 0) {
        auto it = std::find(FView.begin(), FView.end(), curRow);
        if (it != FView.end()) FCur = static_cast<int>(it - FView.begin());
    }
    if (FCur < 0 && !FView.empty()) FCur = 0;
    FEof = FView.empty();
    FBof = FView.empty() || FCur == 0;
}

int TClientDataSet::InsertPos(int row) const {
    // FView does not hold row here.
    auto it = std::lower_bound(FView.begin(), FView.end(), row, [this](int a, int b) { return CompareRows(a, b) < 0; });
    return static_cast<int>(it - FView.begin());
}

// Puts one changed row in its place without sorting the whole view. It is taken out before the
// search, as InsertPos needs the rest in order. In a view A, C, E, changing A to D leaves C, E;
// InsertPos gives 1, and listeners hear of a move from 0 to 1, then a change at 1.
void TClientDataSet::RepositionRow(int pos) {
    if (pos < 0 || pos >= FetchedCount()) return;
    const int row = FView[static_cast<size_t>(pos)];
    if (!RowPassesFilter(row) || !RowInMasterRange(row)) {
        FView.erase(FView.begin() + pos);
        FCur = FView.empty() ? -1 : std::min(pos, FetchedCount() - 1);
        FEof = FView.empty();
        Signal(TChange::RowRemoved, pos);
        return;
    }
    if (FSortKeys.empty()) {
        Signal(TChange::RowChanged, pos);
        return;
    }
    FView.erase(FView.begin() + pos);
    const int to = InsertPos(row);
    FView.insert(FView.begin() + to, row);
    FCur = to;
    if (to != pos) Signal(TChange::RowMoved, pos);
    Signal(TChange::RowChanged, to);
}

// Replaces an index of the same name. If that one was in use, its order ends too, and SetIndexName
// must be called again to use the new definition.
void TClientDataSet::AddIndex(const TIndexDef& def) {
    DeleteIndex(def.Name);
    FIndexDefs.push_back(def);
}

void TClientDataSet::AddIndex(const QString& name, const QStringList& fields, bool descending, bool ci) {
    TIndexDef d;
    d.Name = name;
    d.Fields = fields;
    d.Descending = descending;
    d.CaseInsensitive = ci;
    AddIndex(d);
}

void TClientDataSet::DeleteIndex(const QString& name) {
    FIndexDefs.erase(std::remove_if(FIndexDefs.begin(), FIndexDefs.end(),
                                    [&](const TIndexDef& d) { return d.Name.compare(name, Qt::CaseInsensitive) == 0; }),
                     FIndexDefs.end());
    if (FIndexName.compare(name, Qt::CaseInsensitive) == 0) SetIndexName(QString());
}

void TClientDataSet::DeleteIndexes() {
    FIndexDefs.clear();
    SetIndexName(QString());
}

// An empty name means fetch order. An unknown name throws before anything has changed. On a closed
// dataset the name is only stored, and Open resolves it, so that OpenPartly can ask the engine for
// this order.
void TClientDataSet::SetIndexName(const QString& name) {
    if (!name.isEmpty()) {
        bool found = false;
        for (const TIndexDef& d : FIndexDefs) found |= d.Name.compare(name, Qt::CaseInsensitive) == 0;
        if (!found) throw DbError(QStringLiteral("Index '%1' not found").arg(name));
    }
    if (Active()) CheckBrowseMode();
    FIndexName = name;
    if (!Active()) return;
    FetchAll();  // an order the engine was not asked for: every row sorted here
    ResolveIndex();
    RebuildView(true);
    Signal(TChange::Rows);
}

// With filtering off the function is only stored. Otherwise the current row is kept if it passes,
// else the first becomes current; the details are told because their master row may be another.
void TClientDataSet::SetFilter(FilterFunction f) {
    if (Active()) CheckBrowseMode();
    FFilter = std::move(f);
    if (Active() && FFiltered) {
        RebuildView(true);
        Signal(TChange::Rows);
        for (TClientDataSet* d : FDetails) d->MasterChanged();
    }
}

void TClientDataSet::SetFiltered(bool on) {
    if (on == FFiltered) return;
    if (Active()) CheckBrowseMode();
    FFiltered = on;
    if (Active() && FFilter) {
        RebuildView(true);
        Signal(TChange::Rows);
        for (TClientDataSet* d : FDetails) d->MasterChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Bookmarks
// ---------------------------------------------------------------------------------------------
int TClientDataSet::RowOfBookmark(TBookmark b) const {
    // The high half is the generation of the read, the low half the row number plus 1, so 0 stands
    // for no bookmark. With generation 3, a low half of 5 means row 4; after a refresh the
    // generation differs and the bookmark fails.
    if (!Active() || (b >> 32) != FGeneration) return -1;
    const qint64 row = static_cast<qint64>(b & 0xffffffffu) - 1;
    if (row < 0 || row >= static_cast<qint64>(FRows.size())) return -1;
    const TRow& r = FRows[static_cast<size_t>(row)];
    if (r.Dead || r.Status == TUpdateStatus::Deleted) return -1;
    return static_cast<int>(row);
}

TBookmark TClientDataSet::Bookmark() const {
    const int row = CurrentRow();
    return row < 0 ? 0 : MakeBookmark(row);
}

TBookmark TClientDataSet::BookmarkAt(int recIndex) const {
    if (recIndex < 0 || recIndex >= FetchedCount()) return 0;
    return MakeBookmark(FView[static_cast<size_t>(recIndex)]);
}

bool TClientDataSet::BookmarkValid(TBookmark b) const { return RowOfBookmark(b) >= 0; }

int TClientDataSet::RecIndexOfBookmark(TBookmark b) const {
    const int row = RowOfBookmark(b);
    if (row < 0) return -1;
    auto it = std::find(FView.begin(), FView.end(), row);
    return it == FView.end() ? -1 : static_cast<int>(it - FView.begin());
}

bool TClientDataSet::GotoBookmark(TBookmark b) {
    CheckActive();
    CheckBrowseMode();
    const int pos = RecIndexOfBookmark(b);
    if (pos < 0) return false;
    MoveTo(pos);
    FBof = FEof = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Master / detail
// ---------------------------------------------------------------------------------------------
void TClientDataSet::SetMasterSource(TClientDataSet* master, const QStringList& masterFields,
                                     const QStringList& detailFields, TMasterLinkMode mode) {
    // The checks come before the old link is undone, so a refused call leaves it in place. No rows
    // are read here: clearing FLinkKeySet makes the next MasterChanged take its key as new.
    if (master == this) throw DbError(QStringLiteral("A dataset cannot be its own master"));
    if (masterFields.size() != detailFields.size())
        throw DbError(QStringLiteral("Master and detail link fields differ in number"));
    // These names become part of the SQL text in wrapWhere, where they cannot be bound as values.
    for (const QString& f : detailFields) CheckSqlName(f);
    if (FMaster) {
        auto& d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    FMaster = master;
    FMasterFields = masterFields;
    FDetailFields = detailFields;
    FLinkMode = mode;
    FLinkKeySet = false;
    if (FMaster) FMaster->FDetails.push_back(this);
}

// Gives one entry per field in any case, with null for a closed dataset, an unknown field or a
// position outside the view. StartInsert relies on this with position -1.
QVariantList TClientDataSet::ValuesAt(int pos, const QStringList& fields) const {
    QVariantList key;
    for (const QString& f : fields) {
        const int k = FieldIndex(f);
        key << (Active() && k >= 0 ? ValueAt(pos, k) : QVariant());
    }
    return key;
}

QVariantList TClientDataSet::MasterKey() const {
    if (!FMaster || !FMaster->Active()) return QVariantList();
    return FMaster->ValuesAt(FMaster->FCur, FMasterFields);
}

// Runs before FCur moves, while a refusal can still stop it. A detail whose link values are the
// same in the target row is left alone, even during an edit. Pending changes refuse the move only
// in Requery mode, where the next read would drop them; a detail linked in memory keeps its rows
// in FRows.
void TClientDataSet::CheckDetailsBeforeMasterMove(int targetPos) {
    if (FDetails.empty()) return;
    for (TClientDataSet* d : FDetails) {
        if (!d->Active()) continue;
        const QVariantList target = ValuesAt(targetPos, d->FMasterFields);
        if (d->FLinkKeySet && keysEqual(target, d->FLinkKey)) continue;
        d->CheckBrowseMode();
        // Pending detail changes refuse the move: they are saved or cancelled first.
        if (d->FLinkMode == TMasterLinkMode::Requery && d->ChangeCount() > 0)
            throw DbError(QStringLiteral("The detail rows have changes that are not saved; "
                                         "save or cancel them before moving to another record."));
    }
}

// Brings the detail in line with the master's current row; an unchanged key returns at once, so it
// may be called freely. While the master's controls are disabled, EnableControls makes up for it.
// A new key cancels a running edit, then rebuilds the view from memory, reads the rows again or,
// with changes pending, gives the inserted rows the new key.
void TClientDataSet::MasterChanged() {
    if (!FMaster || !Active()) return;
    if (FMaster->FDisableCount) { FMaster->FPendingRefresh = true; return; }
    const QVariantList key = MasterKey();
    QVariantList cmpKey = key;
    while (cmpKey.size() < FDetailFields.size()) cmpKey << QVariant();
    if (FLinkKeySet && keysEqual(cmpKey, FLinkKey)) return;
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) Cancel();
    if (FLinkMode == TMasterLinkMode::Requery) {
        if (ChangeCount() > 0) {
            // The master row changed its key in place (it was saved): the pending rows belong
            // to it, so they follow the new key rather than being dropped.
            FLinkKey = cmpKey;
            for (int row : FChangeLog) {
                TRow& r = FRows[static_cast<size_t>(row)];
                if (r.Status != TUpdateStatus::Inserted) continue;
                for (qsizetype i = 0; i < FDetailFields.size(); ++i)
                    if (const TField* f = FindField(FDetailFields[i]))
                        r.Values.set(*FLayout, f->FColumn, Coerce(cmpKey[i], *f));
            }
            return;
        }
        RequeryDetail(cmpKey);
    } else {
        FLinkKey = cmpKey;
        FLinkKeySet = true;
        RebuildView(false);
        FCur = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
    }
    FireEvent(AfterScroll);
    Signal(TChange::Rows);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

// Must not run with changes pending, as the log is cleared and row numbers start again. A null in
// the key skips the query, since no row could match it.
void TClientDataSet::RequeryDetail(const QVariantList& key) {
    if (anyNull(key)) FRows.clear();  // no master row: nothing to read
    else ReadRowsFor(key);
    FLinkKey = key;
    FLinkKeySet = true;
    FChangeLog.clear();
    ++FGeneration;
    ++FVersion;
    RebuildView(false);
    FCur = FView.empty() ? -1 : 0;
    FBof = true;
    FEof = FView.empty();
}

// Writes into the row directly, past SetValue, so no change event or signal goes out. With a
// closed master the key is empty and nothing is filled in.
void TClientDataSet::SetLinkValues() {
    if (!FMaster) return;
    const QVariantList key = MasterKey();
    TRow& r = FRows[static_cast<size_t>(FEditRow)];
    for (qsizetype i = 0; i < FDetailFields.size() && i < key.size(); ++i)
        if (const TField* f = FindField(FDetailFields[i]))
            if (f->FKind == TFieldKind::Data) r.Values.set(*FLayout, f->FColumn, Coerce(key[i], *f));
}

// ---------------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------------
void TClientDataSet::DisableControls() { ++FDisableCount; }

// Calls nest, and only the one that brings the count to zero acts; a surplus call is ignored.
// Held-back signals become one full refresh. The details are told in any case, as MasterChanged
// did nothing for them meanwhile.
void TClientDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    if (FPendingRefresh) {
        FPendingRefresh = false;
        emit stateChanged();
        emit refreshed();
        emit scrolled();
    }
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

void TClientDataSet::LookupSourceChanged() {
    if (Active()) Signal(TChange::Lookups);
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------
int TClientDataSet::LookupRow(int fieldIndex, const QVariant& key) const {
    // Searches through a hash per field, built on first use and again once FVersion has changed,
    // so an edit in this dataset costs a rebuild at the next lookup. Rows hidden by a filter are
    // found too. The remaining rows are fetched before the hash is used, as they belong in it.
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount() || isNullValue(key)) return -1;
    const TField& f = *FFields[static_cast<size_t>(fieldIndex)];
    if (f.FKind != TFieldKind::Data) return -1;
    if (FFetch) FetchAllConst();
    if (FLookupHashes.size() < FFields.size()) FLookupHashes.resize(FFields.size());
    TLookupHash& h = FLookupHashes[static_cast<size_t>(fieldIndex)];
    if (h.Version != FVersion) {
        h.Ints.clear();
        h.Strings.clear();
        h.Ints.reserve(FRows.size());
        for (int row = 0; row < static_cast<int>(FRows.size()); ++row) {
            const TRow& r = FRows[static_cast<size_t>(row)];
            if (r.Dead || r.Status == TUpdateStatus::Deleted) continue;
            const QVariant v = r.Values.get(*FLayout, f.FColumn);
            if (isNullValue(v)) continue;
            qint64 k = 0;
            // Both branches keep the entry that is already there, so among equal keys the lowest
            // row number wins.
            if (integralKey(v, k)) h.Ints.emplace(k, row);
            else if (!h.Strings.contains(v.toString())) h.Strings.insert(v.toString(), row);
        }
        h.Version = FVersion;
    }
    qint64 k = 0;
    if (integralKey(key, k)) {
        auto it = h.Ints.find(k);
        return it == h.Ints.end() ? -1 : it->second;
    }
    auto it = h.Strings.constFind(key.toString());
    return it == h.Strings.constEnd() ? -1 : it.value();
}

// Goes from the row's key value to the source's row, and from there to the result field. The
// source is looked up by name each time, so it may be registered or opened later. A null key, or
// anything missing on the way, gives an invalid value and no error.
QVariant TClientDataSet::LookupValue(const TField& f, int row) const {
    if (!f.FKeyFieldPtr) f.FKeyFieldPtr = FindField(f.FKeyField);
    if (!f.FKeyFieldPtr || f.FKeyFieldPtr->FKind != TFieldKind::Data) return QVariant();
    const QVariant key = FRows[static_cast<size_t>(row)].Values.get(*FLayout, f.FKeyFieldPtr->FColumn);
    if (isNullValue(key)) return QVariant();
    const TClientDataSet* src = TLookupRegistry::Instance().Find(f.FLookupDataSet);
    if (!src || !src->Active()) return QVariant();
    const int lrow = src->LookupRow(src->FieldIndex(f.FLookupKeyField), key);
    if (lrow < 0) return QVariant();
    return src->RowValue(lrow, src->FieldIndex(f.FLookupResultField));
}

// Counts reserved capacity, not just used entries, plus kept originals and the edit backup. The
// lookup hashes, link maps and change log are left out.
qsizetype TClientDataSet::MemoryUsedBytes() const {
    qsizetype total = static_cast<qsizetype>(FRows.capacity() * sizeof(TRow) + FView.capacity() * sizeof(int));
    for (const TRow& r : FRows) {
        total += r.Values.bytesUsed();
        if (r.Orig) total += static_cast<qsizetype>(sizeof(TRowValues)) + r.Orig->bytesUsed();
    }
    if (FEditBackup) total += static_cast<qsizetype>(sizeof(TRowValues)) + FEditBackup->bytesUsed();
    return total;
}

// ---------------------------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------------------------
TLookupRegistry& TLookupRegistry::Instance() {
    static TLookupRegistry r;
    return r;
}

// Names are stored in upper case and so match in either case. A dataset made here belongs to the
// registry; created tells the caller that it still has to be set up.
TClientDataSet* TLookupRegistry::GetOrCreate(const QString& name, bool* created) {
    if (TClientDataSet* ds = Find(name)) {
        if (created) *created = false;
        return ds;
    }
    FOwned.push_back(std::make_unique<TClientDataSet>());
    TClientDataSet* ds = FOwned.back().get();
    ds->setObjectName(name);
    FByName.insert(name.toUpper(), ds);
    if (created) *created = true;
    return ds;
}

// Only the pointer is recorded: the caller still owns the dataset and has to unregister it before
// destroying it.
void TLookupRegistry::Register(const QString& name, TClientDataSet* ds) { FByName.insert(name.toUpper(), ds); }

// Destroys the dataset if the registry owns it, which ends pointers got from Find; another one is
// only forgotten. An unknown name gives null, which matches no owned entry.
void TLookupRegistry::Unregister(const QString& name) {
    TClientDataSet* ds = FByName.take(name.toUpper());
    FOwned.erase(std::remove_if(FOwned.begin(), FOwned.end(), [&](const auto& p) { return p.get() == ds; }), FOwned.end());
}

TClientDataSet* TLookupRegistry::Find(const QString& name) const { return FByName.value(name.toUpper(), nullptr); }

// The names go first, so a Find made while the datasets are being destroyed returns none of them.
void TLookupRegistry::Clear() {
    FByName.clear();
    FOwned.clear();
}
