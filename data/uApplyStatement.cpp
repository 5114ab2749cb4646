#include "data/uApplyStatement.h"
#include "data/uDataSetInternal.h"
#include "core/DbError.h"
#include "core/uLibProc.h"
#include <QStringList>

using namespace DataSetValues;

namespace {

// Memo and blob columns count too: the engine compares them by content, and an address another
// user saved meanwhile must stop the save like any other column.
bool comparable(const TApplyColumn& c) { return c.Written; }

void compareAsRead(const TApplyColumn& c, const QVariant& orig, QStringList& parts, QVariantList& binds) {
    // In SQL "= NULL" is not true for any row, so a column read as null is tested with IS NULL and
    // adds no bind.
    if (isNullValue(orig)) {
        parts << QuoteSqlName(c.Name) + QStringLiteral(" IS NULL");
    } else {
        parts << QuoteSqlName(c.Name) + QStringLiteral(" = ") + paramMarker(c.Type);
        binds << bindValue(c.Type, orig);
    }
}

// Finds a row as it was read: by its key, or by every column it had;
// under WhereChanged by its key and the read values of the columns in `changed`.
QString whereOf(const TApplyTable& t, const std::vector<QVariant>& orig, QVariantList& binds,
                const std::vector<bool>& changed = {}) {
    QStringList parts;
    if (t.Mode == TUpdateMode::WhereKey || t.Mode == TUpdateMode::WhereChanged) {
        for (size_t i = 0; i < t.Columns.size(); ++i) {
            const TApplyColumn& c = t.Columns[i];
            if (!c.Key) continue;
            // A null key compared with "=" would find no row, so the change is refused here
            // instead of running without effect.
            if (isNullValue(orig[i])) throw DbError(QStringLiteral("Key field %1 is empty").arg(c.Name));
            parts << QuoteSqlName(c.Name) + QStringLiteral(" = ") + paramMarker(c.Type);
            binds << bindValue(c.Type, orig[i]);
        }
        if (parts.isEmpty()) throw DbError(QStringLiteral("No key field to locate the record in %1").arg(t.Name));
        // A delete passes no changed flags, so under WhereChanged it is located by the key alone.
        for (size_t i = 0; i < changed.size() && t.Mode == TUpdateMode::WhereChanged; ++i)
            if (changed[i] && !t.Columns[i].Key && comparable(t.Columns[i])) compareAsRead(t.Columns[i], orig[i], parts, binds);
    } else {
        for (size_t i = 0; i < t.Columns.size(); ++i)
            if (comparable(t.Columns[i])) compareAsRead(t.Columns[i], orig[i], parts, binds);
        if (parts.isEmpty()) throw DbError(QStringLiteral("No column to locate the record in %1").arg(t.Name));
    }
    return parts.join(QStringLiteral(" AND "));
}

}  // namespace

TApplyStatement BuildApplyStatement(const TApplyTable& t, const TApplyRow& row) {
    const QString& table = CheckSqlName(t.Name);
    const size_t n = t.Columns.size();
    // Only the lists that the kind uses are checked: an insert needs no Orig and a delete needs no
    // Values.
    if ((row.Kind != TApplyKind::Insert && row.Orig.size() != n) || (row.Kind != TApplyKind::Delete && row.Values.size() != n))
        throw DbError(QStringLiteral("%1 values for the %2 columns of %3").arg(row.Kind == TApplyKind::Insert ? row.Values.size() : row.Orig.size()).arg(n).arg(t.Name));
    TApplyStatement s;
    switch (row.Kind) {
    case TApplyKind::Delete:
        s.Sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + whereOf(t, row.Orig, s.Binds);
        break;
    case TApplyKind::Update: {
        QStringList sets;
        std::vector<bool> changed(n, false);
        for (size_t i = 0; i < n; ++i) {
            const TApplyColumn& c = t.Columns[i];
            if (!c.Written || sameValue(row.Values[i], row.Orig[i], c.Type)) continue;
            changed[i] = true;
            sets << QuoteSqlName(c.Name) + QStringLiteral(" = ") + paramMarker(c.Type);
            s.Binds << bindValue(c.Type, row.Values[i]);
        }
        if (sets.isEmpty()) {
            s.Binds.clear();
            break;
        }
        // The SET values are already in Binds when whereOf appends its own. With key ID 7 and NAME
        // changed from a to b, WhereKey binds b, 7, while WhereChanged also compares NAME as read
        // and binds b, 7, a.
        s.Sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE ") + whereOf(t, row.Orig, s.Binds, changed);
        break;
    }
    case TApplyKind::Insert: {
        QStringList cols, marks;
        for (size_t i = 0; i < n; ++i) {
            const TApplyColumn& c = t.Columns[i];
            // Null columns are left out so defaults and triggers (the key) apply.
            if (!c.Written || isNullValue(row.Values[i])) continue;
            cols << QuoteSqlName(c.Name);
            marks << paramMarker(c.Type);
            s.Binds << bindValue(c.Type, row.Values[i]);
        }
        // With no column to write, an empty column list would not be valid SQL, hence DEFAULT
        // VALUES.
        s.Sql = cols.isEmpty() ? QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES")
                               : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                     cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!t.Returning.isEmpty()) s.Sql += QStringLiteral(" RETURNING ") + QuoteSqlName(t.Returning);
        break;
    }
    }
    return s;
}
