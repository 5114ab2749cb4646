// Writing the cached changes of a client dataset and reading rows back: apply, merge, cancel,
// and the refresh of single rows and fields.
#include "data/uDataSetInternal.h"
#include "data/uValueRules.h"
#include "data/uApplyStatement.h"
#include "core/DbError.h"
#include "core/uLockWait.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

using namespace DataSetValues;

namespace {
// Leads both refusals of ApplyUpdates: an insert that hands back no row, and a statement that did
// not touch exactly one row.
const QString NotFoundOrChanged = QStringLiteral("Record not found or changed by another user");
}  // namespace

namespace DataSetValues {

// sql with the given money columns as exact text in their places. The derived table renames
// its columns, so a select list that names a column twice still works.
QString exactMoneySql(const QString& sql, int columns, const std::vector<int>& moneyCols) {
    // With 3 columns and money column 1 the result reads SELECT X_.X_0,CAST(X_.X_1 AS
    // VARCHAR(32)),X_.X_2 FROM (sql) X_ (X_0,X_1,X_2). Positions stay as they were, so a caller
    // reads column c at index c, and the parameter markers inside sql keep their order. The
    // columns argument must equal the number of columns sql selects, since the derived table names
    // each one.
    QStringList names, select;
    for (int c = 0; c < columns; ++c) {
        names << QStringLiteral("X_%1").arg(c);
        const bool exact = std::find(moneyCols.begin(), moneyCols.end(), c) != moneyCols.end();
        select << (exact ? QStringLiteral("CAST(X_.X_%1 AS VARCHAR(32))") : QStringLiteral("X_.X_%1")).arg(c);
    }
    return QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM (") + sql +
           QStringLiteral(") X_ (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace DataSetValues

// ---------------------------------------------------------------------------------------------
// Cached updates
// ---------------------------------------------------------------------------------------------
int TClientDataSet::ChangeCount() const {
    // Not the length of the log: a logged row may be dead or unmodified. A pending deletion does
    // count, because it becomes Dead only in MergeChangeLog. ApplyUpdates picks its rows with the
    // same test.
    int n = 0;
    for (int row : FChangeLog) {
        const TRow& r = FRows[static_cast<size_t>(row)];
        if (!r.Dead && r.Status != TUpdateStatus::Unmodified) ++n;
    }
    return n;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    const int row = CurrentRow();
    return row < 0 ? TUpdateStatus::Unmodified : FRows[static_cast<size_t>(row)].Status;
}

TUpdateStatus TClientDataSet::UpdateStatus(TBookmark b) const {
    // A bookmark holds the generation in its upper 32 bits and the row's index plus one in the
    // lower 32. Row 4 of generation 3 is therefore (3 << 32) | 5, and a lower half of 0 gives row
    // -1. A bookmark from another generation answers Unmodified instead of reading an unrelated
    // row.
    if (!Active() || (b >> 32) != FGeneration) return TUpdateStatus::Unmodified;
    const qint64 row = static_cast<qint64>(b & 0xffffffffu) - 1;
    if (row < 0 || row >= static_cast<qint64>(FRows.size())) return TUpdateStatus::Unmodified;
    return FRows[static_cast<size_t>(row)].Status;
}

std::vector<int> TClientDataSet::KeyFieldIndexes() const {
    std::vector<int> out;
    for (const QString& k : FKeyFields) {
        // Key names that match no field, or a field that is not a data field, drop out, so the
        // result can be shorter than FKeyFields or empty. Callers have to handle the empty case.
        const int i = FieldIndex(k);
        if (i >= 0 && FFields[static_cast<size_t>(i)]->FKind == TFieldKind::Data) out.push_back(i);
    }
    return out;
}

// Picks the pending rows, checks their values, then runs one statement per row inside a
// transaction. If that transaction is the outermost one the log is merged at once; otherwise the
// rows keep their status until MergeChangeLog or CancelApply settles them. On any exception the
// transaction is rolled back and the cached changes stay. Returns the number of statements that
// ran.
int TClientDataSet::ApplyUpdates() {
    CheckActive();
    CheckBrowseMode();
    // The rows keep their status until the merge, so a second run now would send the same inserts,
    // updates and deletes again.
    if (FApplyPending) throw DbError(QStringLiteral("Changes were applied but not yet merged"));
    FireEvent(BeforeApply);
    std::vector<int> rows;
    for (int row : FChangeLog) {
        const TRow& r = FRows[static_cast<size_t>(row)];
        if (!r.Dead && r.Status != TUpdateStatus::Unmodified) rows.push_back(row);
    }
    if (rows.empty()) {
        // Inside an open transaction the event is left out here. After a real apply it is
        // MergeChangeLog that fires it, once the log is cleared.
        if (!TTransaction::Active(Connection())) FireEvent(AfterApply);
        return 0;
    }
    CheckSqlName(FUpdateTable);  // refused before anything runs
    // Every value to be written must fit, and every number be sane, before the first statement runs.
    const TField* currency = FindField(CurrencyColumnOf(FUpdateTable));
    // A column's rule depends on its name only: looked up once, not once per row.
    std::vector<const TValueRule*> rules(FFields.size(), nullptr);
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i]->InUpdate()) rules[i] = ValueRuleFor(FUpdateTable, FFields[i]->FName);
    for (int row : rows) {
        const TRow& r = FRows[static_cast<size_t>(row)];
        // A deletion writes no values, so there is nothing to check.
        if (r.Status == TUpdateStatus::Deleted) continue;
        // For an inserted row each field counts as changed. For a modified row it is the
        // comparison with the values as read that decides.
        const auto changed = [&](const TField& f) {
            return !(r.Status == TUpdateStatus::Modified && r.Orig &&
                     sameCell(*FLayout, r.Values, *r.Orig, f.FColumn, f.FType));
        };
        for (size_t i = 0; i < FFields.size(); ++i) {
            const auto& fp = FFields[i];
            const int c = fp->FColumn;
            if (!fp->InUpdate()) continue;
            if (const TValueRule* rule = rules[i]) {
                // Such a rule is handed the row's currency as well, so moving the currency alone
                // checks the field again even though its own value stayed the same.
                const bool currencyMoved = rule->HomeRateIsOne && currency && currency->FKind == TFieldKind::Data &&
                                           changed(*currency);
                if (changed(*fp) || currencyMoved) {
                    const QVariant cur = currency && currency->FKind == TFieldKind::Data ? r.Values.get(*FLayout, currency->FColumn)
                                                                                         : QVariant();
                    const QString refusal = ValueRuleRefusal(fp->DisplayLabel(), *rule, r.Values.get(*FLayout, c), cur);
                    if (!refusal.isEmpty()) throw DbError(refusal);
                }
            }
            if (fp->FType != TFieldType::String) continue;  // only texts can be too long
            // A text left as it was read is not measured, so an edit elsewhere in the row is not
            // refused because of it.
            if (!changed(*fp)) continue;
            checkTextFits(*fp, r.Values.get(*FLayout, c));
        }
    }
    QSqlDatabase db = Connection();
    if (!db.isOpen()) throw DbError(QStringLiteral("The connection is not open"));
    TTransaction tr(db);

    const std::vector<int> keys = KeyFieldIndexes();
    // The key is read back from an insert only when it is a single column that takes part in
    // updates. With a compound key nothing is returned, and the insert is judged by its affected
    // row count instead.
    const TField* returningKey = keys.size() == 1 ? FFields[static_cast<size_t>(keys[0])].get() : nullptr;
    if (returningKey && !returningKey->InUpdate()) returningKey = nullptr;
    QHash<QString, std::shared_ptr<QSqlQuery>> stmts;
    // One prepared query per distinct SQL text, so rows that change the same columns share it. The
    // query sits behind a shared pointer, which keeps the returned reference valid when the hash
    // grows.
    auto statement = [&](const QString& sql) -> QSqlQuery& {
        auto& q = stmts[sql];
        if (!q) {
            q = std::make_shared<QSqlQuery>(db);
            q->setForwardOnly(true);
            ThrowIfFailed(*q, q->prepare(sql));
        }
        return *q;
    };
    // The statement builder sees the data fields in order; a row's values follow the same order.
    TApplyTable shape;
    shape.Name = FUpdateTable;
    shape.Mode = FUpdateMode;
    if (returningKey) shape.Returning = returningKey->FName;
    std::vector<int> columnOf;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TField* fp = FFields[i].get();
        if (fp->FKind != TFieldKind::Data) continue;
        const bool key = std::find(keys.begin(), keys.end(), static_cast<int>(i)) != keys.end();
        shape.Columns.push_back({fp->FName, fp->FType, key, fp->InUpdate()});
        // Runs parallel to shape.Columns: entry i is the storage column of the i-th column the
        // builder knows. Both lists have to be filled in the same pass, or values would land under
        // the wrong names.
        columnOf.push_back(fp->FColumn);
    }
    const auto valuesOf = [&](const TRowValues& row) {
        std::vector<QVariant> out;
        out.reserve(columnOf.size());
        for (int c : columnOf) out.push_back(row.get(*FLayout, c));
        return out;
    };
    // Under WhereKey and WhereChanged an update needs the changed columns and the key only: the others are left
    // null on both sides, which the builder takes as unchanged.
    const auto changeOf = [&](TApplyRow& change, const TRowValues& orig, const TRowValues& now) {
        change.Orig.resize(columnOf.size());
        change.Values.resize(columnOf.size());
        for (size_t i = 0; i < columnOf.size(); ++i) {
            const int c = columnOf[i];
            const TApplyColumn& col = shape.Columns[i];
            // Say the key ID is 7, A stays 5 and B goes from 1 to 2. Outside WhereAll this gives
            // Orig {7, null, 1} and Values {7, null, 2}. Under WhereAll the unchanged A is filled
            // in on both sides too, so that its original value is there to compare.
            if (shape.Mode != TUpdateMode::WhereAll && !col.Key && sameCell(*FLayout, orig, now, c, col.Type)) continue;
            change.Orig[i] = orig.get(*FLayout, c);
            change.Values[i] = now.get(*FLayout, c);
        }
    };
    // From here on the list holds the keys handed out by this run, which is what CancelApply must
    // take back if the run fails.
    FAssignedKeys.clear();
    int count = 0;
    try {
        for (int row : rows) {
            TRow& r = FRows[static_cast<size_t>(row)];
            TApplyRow change;
            if (r.Status == TUpdateStatus::Deleted) {
                change.Kind = TApplyKind::Delete;
                // A row may have been edited before it was deleted. The statement has to look for
                // the record as it was read, so the original values win over the current ones.
                change.Orig = valuesOf(r.Orig ? *r.Orig : r.Values);
            } else if (r.Status == TUpdateStatus::Modified) {
                change.Kind = TApplyKind::Update;
                // Relies on a Modified row carrying its original values.
                changeOf(change, *r.Orig, r.Values);
            } else {
                change.Kind = TApplyKind::Insert;
                change.Values = valuesOf(r.Values);
            }
            const TApplyStatement st = BuildApplyStatement(shape, change);
            // Such a row is not counted, so the result can be smaller than the number of pending
            // rows. It still leaves the log at the merge.
            if (st.Sql.isEmpty()) continue;  // edited, but no column differs
            const QString& sql = st.Sql;
            const QVariantList& binds = st.Binds;
            const bool returning = change.Kind == TApplyKind::Insert && returningKey;
            QSqlQuery& q = statement(sql);
            // Bound by position, in the order the builder wrote the markers. The prepared query is
            // reused, so each position is overwritten for each row.
            for (qsizetype i = 0; i < binds.size(); ++i) q.bindValue(static_cast<int>(i), binds[i]);
            bool ok;
            {
                // The enclosing block ends the watch as soon as exec() returns, before the result
                // is examined.
                TStatementWatch watch(db);  // never waits for ever on a row another user holds
                ok = q.exec();
            }
            ThrowIfFailed(q, ok);
            if (returning) {
                if (!q.next()) throw DbError(NotFoundOrChanged + QStringLiteral("\n") + sql);
                const int c = returningKey->FColumn;
                // A key that was already filled in stays as it is. One the database assigned is
                // stored in the row and noted in FAssignedKeys, so that a rollback can empty it
                // again.
                if (r.Values.isNull(c)) {
                    r.Values.set(*FLayout, c, ConvertIn(q.value(0), *returningKey));
                    FAssignedKeys.push_back({row, returningKey->FColumn});
                }
                // Releases the result so that the same prepared insert can be executed for the
                // next row.
                q.finish();
            } else if (q.numRowsAffected() != 1) {  // asked of the engine: only where it tells something
                // Named, so the user knows which record to reload; the changes stay in the cache.
                const TRowValues& read = r.Orig ? *r.Orig : r.Values;
                QStringList key;
                // The key is given as it was read, which is how the other user's record can still
                // be recognised.
                for (int k : keys) {
                    const TField& f = *FFields[static_cast<size_t>(k)];
                    key << f.FName + QLatin1Char('=') + read.get(*FLayout, f.FColumn).toString();
                }
                QString record = FUpdateTable + QLatin1Char(' ') + key.join(QStringLiteral(", "));
                const TField* caption = FCaptionField.isEmpty() ? nullptr : FindField(FCaptionField);
                if (caption && caption->FKind == TFieldKind::Data) {
                    const QString name = read.get(*FLayout, caption->FColumn).toString().trimmed();
                    // With the caption Bolt, table PARTS and key ID=7 this gives "Bolt" (PARTS
                    // ID=7). The two-argument arg() fills both places in one pass, so a caption
                    // that itself contains %2 is left alone.
                    if (!name.isEmpty()) record = QStringLiteral("\"%1\" (%2)").arg(name, record);
                }
                throw DbError(NotFoundOrChanged + QStringLiteral(": %1 was changed or deleted by another user since you "
                                                                 "opened it. Nothing was saved and your changes are kept; "
                                                                 "reload to see the other user's values.\n")
                                                      .arg(record) +
                              sql);
            }
            ++count;
        }
        // The prepared queries are destroyed before the transaction ends, here and on the failure
        // path, so no open statement outlives it.
        stmts.clear();
        tr.commit();
    } catch (...) {
        stmts.clear();
        tr.rollback();
        // Has to follow the rollback: the keys assigned in this run no longer belong to any
        // record. Status and Orig were not touched, so the same changes can be applied again.
        CancelApply();
        throw;
    }
    // An enclosing transaction can still roll back after this one has finished, so the changes may
    // be forgotten only when this was the outermost. In the nested case the refresh shows the
    // newly assigned keys right away.
    if (tr.Outermost()) MergeChangeLog();
    else {
        FApplyPending = true;
        if (!FAssignedKeys.empty()) {
            ++FVersion;
            Signal(TChange::Refreshed);
        }
    }
    return count;
}

// Makes the applied changes the new "as read" state, so it may run only once they are committed.
// The log and flags are cleared before AfterApply fires: a handler already sees a dataset without
// pending changes.
void TClientDataSet::MergeChangeLog() {
    for (int row : FChangeLog) {
        TRow& r = FRows[static_cast<size_t>(row)];
        r.Logged = false;
        r.Orig.reset();
        // A deleted row is marked rather than erased from FRows, because bookmarks and other lists
        // refer to rows by their index.
        if (r.Status == TUpdateStatus::Deleted) r.Dead = true;
        r.Status = TUpdateStatus::Unmodified;
    }
    const bool keysAssigned = !FAssignedKeys.empty();
    FChangeLog.clear();
    FAssignedKeys.clear();
    FApplyPending = false;
    // The row as the committed transaction left it, read before its commit.
    TMergeRefresh refresh = std::move(FMergeRefresh);
    // Taken out and reset first, so that one snapshot serves one merge.
    FMergeRefresh = {};
    // The snapshot is used only if its row is still the current one, since RepositionRow works on
    // FCur. If the record was not found the row stays in the list unchanged.
    const bool refreshed = refresh.Row >= 0 && refresh.Found && refresh.Row == CurrentRow();
    if (refreshed) {
        TRow& r = FRows[static_cast<size_t>(refresh.Row)];
        for (const auto& [c, v] : refresh.Values) r.Values.set(*FLayout, c, v);
        RepositionRow(FCur);
    }
    ++FVersion;
    FireEvent(AfterApply);
    if (keysAssigned) {
        Signal(TChange::Refreshed);
    }
    for (TClientDataSet* d : FDetails) d->MasterChanged();
    if (refreshed && !FDisableCount) emit scrolled();
}

// Undoes the bookkeeping of an apply whose transaction was rolled back. Keys the database had
// assigned become null again, so the next apply asks for new ones; the change log and the row
// statuses remain, and clearing FApplyPending lets ApplyUpdates run again.
void TClientDataSet::CancelApply() {
    FMergeRefresh = {};
    for (const TAssignedKey& k : FAssignedKeys)
        FRows[static_cast<size_t>(k.Row)].Values.set(*FLayout, k.Column, QVariant());
    FAssignedKeys.clear();
    FApplyPending = false;
    ++FVersion;
}

void TClientDataSet::CancelUpdates() {
    CheckActive();
    // The open edit goes first, so that the loop below meets rows holding cached changes and no
    // half-typed ones.
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) Cancel();
    for (int row : FChangeLog) {
        TRow& r = FRows[static_cast<size_t>(row)];
        r.Logged = false;
        // An inserted row has no earlier state to return to, so it dies. A modified row gets its
        // original values back, and a deleted one without Orig merely loses its status.
        if (r.Status == TUpdateStatus::Inserted) r.Dead = true;
        else if (r.Orig) r.Values = std::move(*r.Orig);
        r.Orig.reset();
        if (!r.Dead) r.Status = TUpdateStatus::Unmodified;
    }
    FChangeLog.clear();
    FAssignedKeys.clear();
    FApplyPending = false;
    ++FVersion;
    // Needed because cancelled inserts leave the view, deleted rows return to it, and restored
    // values may sort elsewhere.
    RebuildView(true);
    Signal(TChange::Rows);
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

void TClientDataSet::RevertRecord() {
    CheckActive();
    // While editing only the edit is dropped, and changes cached earlier for this row survive. A
    // second call then reverts those.
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) { Cancel(); return; }
    const int row = CurrentRow();
    if (row < 0) return;
    TRow& r = FRows[static_cast<size_t>(row)];
    if (!r.Logged) return;
    r.Logged = false;
    // The row must leave the log together with its Logged flag, or a later edit could enter it
    // twice.
    FChangeLog.erase(std::remove(FChangeLog.begin(), FChangeLog.end(), row), FChangeLog.end());
    if (r.Status == TUpdateStatus::Inserted) r.Dead = true;
    else if (r.Orig) r.Values = std::move(*r.Orig);
    r.Orig.reset();
    if (!r.Dead) r.Status = TUpdateStatus::Unmodified;
    ++FVersion;
    RebuildView(true);
    Signal(TChange::Rows);
}

void TClientDataSet::RefreshRecord() {
    CheckActive();
    CheckBrowseMode();
    const int row = CurrentRow();
    if (row < 0) return;
    // The values read would replace the user's cached changes, so a changed row is refused.
    if (FRows[static_cast<size_t>(row)].Status != TUpdateStatus::Unmodified)
        throw DbError(QStringLiteral("Must apply updates before refreshing data"));
    std::vector<std::pair<int, QVariant>> values;
    // The record is read in full before the row is touched, so an exception while reading leaves
    // it as it was.
    if (ReadRecord(row, values)) TakeRecord(row, values);
    else DropGoneRecord();
}

// Reads the current record while the transaction is still open and parks the values in
// FMergeRefresh. MergeChangeLog puts them into the row after the commit; CancelApply throws them
// away.
void TClientDataSet::RefreshRecordOnMerge() {
    CheckActive();
    CheckBrowseMode();
    const int row = CurrentRow();
    if (row < 0) return;
    // After a nested apply the row still carries its changed status although its changes are
    // written, so a pending apply lifts the refusal.
    if (!FApplyPending && FRows[static_cast<size_t>(row)].Status != TUpdateStatus::Unmodified)
        throw DbError(QStringLiteral("Must apply updates before refreshing data"));
    FMergeRefresh.Row = row;
    FMergeRefresh.Found = ReadRecord(row, FMergeRefresh.Values);
}

// Fetches one record by its key as pairs of storage column and value, leaving FRows alone so that
// the caller decides when to take them. It first asks the dataset's own statement, then the update
// table. False means neither returned the record.
bool TClientDataSet::ReadRecord(int row, std::vector<std::pair<int, QVariant>>& out) {
    out.clear();
    const std::vector<int> keys = KeyFieldIndexes();
    if (keys.empty()) throw DbError(QStringLiteral("No key field to refresh the record"));
    const TRowValues& rv = FRows[static_cast<size_t>(row)].Values;
    QStringList names;
    QVariantList keyVals;
    for (int k : keys) {
        const TField& kf = *FFields[static_cast<size_t>(k)];
        names << kf.FName;
        const QVariant v = rv.get(*FLayout, kf.FColumn);
        keyVals << bindValue(kf.FType, v);
        // A null key matches nothing through "= ?". Reading on would report the record as gone,
        // and RefreshRecord would drop a row that may well exist.
        if (isNullValue(v)) throw DbError(QStringLiteral("Key field %1 is empty").arg(names.back()));
    }
    const bool linked = FMaster && FLinkMode == TMasterLinkMode::Requery;
    // A detail requeried by its master gets two layers: the link condition inside, the record's
    // key outside.
    const QString inner = linked ? wrapWhere(FSql, QStringLiteral("MD_"), FDetailFields) : FSql;
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ThrowIfFailed(q, q.prepare(wrapWhere(inner, QStringLiteral("RR_"), names)));
    // The order follows the nesting from the inside out: the statement's own parameters, then the
    // master link, then the key. With two parameters, one link field and one key field the
    // positions are 0 and 1, 2, and 3.
    for (const QVariant& v : FParams) q.addBindValue(v);
    if (linked)
        for (const QVariant& v : FLinkKey) q.addBindValue(v);
    for (const QVariant& v : keyVals) q.addBindValue(v);
    ThrowIfFailed(q, q.exec());
    if (!q.next()) {
        if (FUpdateTable.isEmpty()) return false;
        // Outside the list's condition but still in the table: read what the table holds.
        QStringList cols;
        std::vector<const TField*> fs;
        // Columns that do not take part in updates, such as lookups, are not asked for. They are
        // absent from out, so the row keeps the values it had for them.
        for (const auto& f : FFields)
            if (f->InUpdate() && f->FColumn >= 0) {
                cols << QuoteSqlName(f->FName);
                fs.push_back(f.get());
            }
        QStringList where;
        for (const QString& n : names) where << QuoteSqlName(n) + QStringLiteral(" = ?");
        if (cols.isEmpty()) return false;
        QSqlQuery t(Connection());
        t.setForwardOnly(true);
        t.setNumericalPrecisionPolicy(QSql::HighPrecision);
        ThrowIfFailed(t, t.prepare(QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
                                   QuoteSqlName(FUpdateTable) + QStringLiteral(" WHERE ") +
                                   where.join(QStringLiteral(" AND "))));
        for (const QVariant& v : keyVals) t.addBindValue(v);
        ThrowIfFailed(t, t.exec());
        if (!t.next()) return false;
        for (size_t i = 0; i < fs.size(); ++i) out.emplace_back(fs[i]->FColumn, ConvertIn(t.value(static_cast<int>(i)), *fs[i]));
        return true;
    }
    // The row has the dataset's own columns (the same statement around its key): the driver's
    // record() would read the column metadata from the engine once more for every amount.
    const int columns = FColumnCount;
    std::vector<int> moneyCols;
    bool inexact = false;
    for (const auto& f : FFields) {
        if (f->FKind != TFieldKind::Data || f->FColumn >= columns) continue;
        const QVariant v = q.value(f->FColumn);
        out.emplace_back(f->FColumn, ConvertIn(v, *f));
        if (f->FType != TFieldType::Money) continue;
        moneyCols.push_back(f->FColumn);
        // Each money column is collected, but the second read runs only if at least one amount may
        // have lost digits.
        inexact |= !isNullValue(v) && beyondDriverPrecision(v);
    }
    if (inexact) {
        // As in LoadRows: large amounts once more as exact text.
        QSqlQuery x(Connection());
        x.setForwardOnly(true);
        // Improves what is already in out and is allowed to fail: if the query cannot be prepared,
        // run or parsed, the driver's values stay.
        if (x.prepare(exactMoneySql(q.lastQuery(), columns, moneyCols))) {
            // The wrapped text keeps the markers of the first query in their order, so its bound
            // values can be passed on as they are.
            for (const QVariant& b : q.boundValues()) x.addBindValue(b);
            if (x.exec() && x.next())
                for (auto& [c, v] : out) {
                    if (std::find(moneyCols.begin(), moneyCols.end(), c) == moneyCols.end()) continue;
                    const QVariant t = x.value(c);
                    if (t.isNull()) continue;
                    if (const auto m = Money::parse(t.toString())) v = QVariant::fromValue(*m);
                }
        }
    }
    return true;
}

// The row must be the current one, because RepositionRow works on FCur. Its new values may belong
// at another place in the sort order, so it is moved before controls and details are told.
void TClientDataSet::TakeRecord(int row, const std::vector<std::pair<int, QVariant>>& values) {
    TRow& r = FRows[static_cast<size_t>(row)];
    for (const auto& [c, v] : values) r.Values.set(*FLayout, c, v);
    ++FVersion;
    RepositionRow(FCur);
    if (!FDisableCount) emit scrolled();
    for (TClientDataSet* d : FDetails) d->MasterChanged();
}

void TClientDataSet::DropGoneRecord() {
    // Gone from the database: gone from the list.
    const int row = CurrentRow();
    if (row < 0) return;
    // The entry stays in FRows so that the indexes of the other rows hold; it is the view that
    // loses the row.
    FRows[static_cast<size_t>(row)].Dead = true;
    const int pos = FCur;
    FView.erase(FView.begin() + pos);
    // The next row slides into the freed place and becomes current. Of 5 rows, removing position 2
    // leaves the cursor at 2, while removing the last, position 4, gives min(4, 3) = 3.
    FCur = FView.empty() ? -1 : std::min(pos, FetchedCount() - 1);
    FEof = FView.empty();
    ++FVersion;
    Signal(TChange::RowRemoved, pos);
    AfterMove(true);
}

// Brings a value changed elsewhere into the rows with that key without marking them as changed,
// and without overwriting what the user has entered. Returns the number of rows found, whether or
// not they are in the view.
int TClientDataSet::RefreshFieldAsRead(const QString& keyField, const QVariant& key, const QString& field,
                                       const QVariant& value) {
    CheckActive();
    const TField& kf = *FieldByName(keyField);
    const TField& f = *FieldByName(field);
    if (kf.FKind != TFieldKind::Data || f.FKind != TFieldKind::Data) throw DbError(QStringLiteral("Not a data field: ") + field);
    const int kc = kf.FColumn, c = f.FColumn;
    const TRowLayout& layout = *FLayout;
    const QVariant fresh = ConvertIn(value, f);
    // Rows still to come hold the value as it was at the open: they take the new one on arrival.
    if (FFetch) FFetch->Later.push_back({kc, kf.FType, key, c, fresh});
    int found = 0;
    for (size_t row = 0; row < FRows.size(); ++row) {
        TRow& r = FRows[row];
        if (r.Dead || r.Status == TUpdateStatus::Inserted || !sameValue(r.Values.get(layout, kc), key, kf.FType)) continue;
        ++found;
        const bool editing = static_cast<int>(row) == FEditRow && FEditBackup &&
                             (FState == TDataSetState::Edit || FState == TDataSetState::Insert);
        // As read: the change log's original, else what the edit started from, else the value.
        const QVariant asRead = r.Orig ? r.Orig->get(layout, c) : editing ? FEditBackup->get(layout, c) : r.Values.get(layout, c);
        const auto take = [&](TRowValues& values) {
            // Say 10 was read and fresh is 12. A row still holding 10 takes 12; one where the user
            // entered 15 keeps 15. Its Orig becomes 12 all the same, so a later apply compares
            // with the new value.
            if (sameValue(values.get(layout, c), asRead, f.FType)) values.set(layout, c, fresh);
        };
        take(r.Values);
        // The backup follows too, otherwise cancelling the edit would bring the old value back.
        if (editing) take(*FEditBackup);
        if (r.Orig) r.Orig->set(layout, c, fresh);
        ++FVersion;
        const auto pos = std::find(FView.begin(), FView.end(), static_cast<int>(row));
        // A row outside the view has nothing to signal. With controls disabled the refresh is
        // remembered for later.
        if (pos == FView.end() || FDisableCount) {
            if (FDisableCount) FPendingRefresh = true;
            continue;
        }
        const int recIndex = static_cast<int>(pos - FView.begin());
        // fieldChanged speaks of the current row, so other rows are announced through rowChanged
        // alone.
        if (recIndex == FCur) emit fieldChanged(f.Index());
        emit rowChanged(recIndex);
    }
    return found;
}
