/*
 * Fills mail texts with data by replacing captions with values from the database. SYS_MAILMERGE
 * says, per source table, which caption stands for which column; MergeTableFields goes through one
 * source, and MergeMailBody runs it for each source with the matching key from TMailParams. Table
 * and column names come from data, so they are checked against Firebird's system tables before
 * they enter a statement. The catalogue, the column lists and the prepared statements are kept in
 * the object for its lifetime. LoadMailTemplate joins these steps for a stored template, and two
 * free functions insert and delete templates.
 */
#include "mail/uMailMerge.h"
#include "mail/uMailStore.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/Money.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QSqlRecord>

// One SYS_MAILMERGE row. Caption is the text to be replaced; KeyField and ValField are columns of
// the source table, while the Lookup names describe a second table that the value found there
// leads to.
struct TMailMerge::TField {
    QString Caption, KeyField, ValField, LookupTable, LookupKeyField, LookupValField, FormatStr;
    bool NeedLookup = false;
    bool MultiLine = false;
};

// One checked, prepared "SELECT "col" FROM "table" WHERE "key" = :PKEYVAL".
struct TMailMerge::TStatement {
    explicit TStatement(const QSqlDatabase& db) : Query(db) {}
    QSqlQuery Query;
    // The resolved column name, with which a format message begins.
    QString ValColumn;
};

namespace {
// Text of a value as read: dates and times in the system's formats, numbers in their shortest form.
QString valueText(const QVariant& v) { return FormatValue(QString(), v); }

// An unquoted name means what Firebird makes of it (upper case); a quoted one is exact.
QString metadataName(const QString& name, bool exact) {
    // so_order becomes SO_ORDER, or stays so_order when exact is set; a name in double quotes only
    // loses the quotes.
    if (name.startsWith(QLatin1Char('"'))) return name.mid(1, name.size() - 2);
    return exact ? name : name.toUpper();
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Numbers and texts are tried as an amount, and a Money value is taken as it is. Other types,
// dates among them, give nullopt.
std::optional<Money> toMoney(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
        return Money::fromVariant(v);
    case QMetaType::QString: case QMetaType::QByteArray:
        return Money::parse(v.toString());
    default:
        if (v.canConvert<Money>() && v.typeId() == qMetaTypeId<Money>()) return v.value<Money>();
        return std::nullopt;
    }
}
}  // namespace

// Applies a number format to a value already turned into text. An empty value or an empty format
// returns that text as it is. A value that is no amount returns it too, but fills errText, which
// is cleared on entry so that one variable can serve several calls.
QString FormatMergeValue(const QString& column, const QString& format, const QString& valueText, const QVariant& value,
                         QString* errText) {
    if (errText) errText->clear();
    if (value.isNull() || !value.isValid()) return valueText;
    if (format.isEmpty()) return valueText;
    const std::optional<Money> m = toMoney(value);
    if (!m) {
        if (errText) *errText = column + QLatin1Char(' ') + MergeFormatErrorText + QStringLiteral(": ") + format;
        return valueText;
    }
    return FormatMoney(format, *m);
}

TMailMerge::TMailMerge(const QSqlDatabase& db, const QString& userName, TReport formatError)
    : FDb(db), FUserName(userName), FFormatError(std::move(formatError)) {
    // Without a report function of the caller's, format errors appear as a prompt.
    if (!FFormatError) FFormatError = [](const QString& t) { Prompt::current().error(t); };
}

// Stands here because TField and TStatement are complete types only in this file.
TMailMerge::~TMailMerge() = default;

// The whole catalogue is read at the first call, for all sources at once, and the flag is set
// after the loop, so a query that throws is tried again next time. Later changes to SYS_MAILMERGE
// need a new object.
const QList<TMailMerge::TField>& TMailMerge::catalogue(const QString& source) {
    if (!FCatalogueRead) {
        QSqlQuery q = ExecSql(FDb, QStringLiteral(
            "SELECT TABLENAME, CAPTION, KEYFIELD, VALFIELD, NEEDLOOKUP, MULTILINE, LOOKUPTABLE, LOOKUPKEYFIELD, "
            "LOOKUPVALFIELD, FORMATSTR FROM SYS_MAILMERGE ORDER BY LOADORDER, ID"));
        while (q.next()) {
            TField f;
            f.Caption = q.value(1).toString();
            f.KeyField = q.value(2).toString().trimmed();
            f.ValField = q.value(3).toString().trimmed();
            f.NeedLookup = IntToBool(q.value(4));
            f.MultiLine = IntToBool(q.value(5));
            f.LookupTable = q.value(6).toString().trimmed();
            f.LookupKeyField = q.value(7).toString().trimmed();
            f.LookupValField = q.value(8).toString().trimmed();
            f.FormatStr = q.value(9).toString();
            // An empty caption would be found in every text, so such a row is left out.
            if (!f.Caption.isEmpty()) FCatalogue[q.value(0).toString().trimmed()].append(f);
        }
        FCatalogueRead = true;
    }
    // The function returns a reference, so the empty list must outlive the call.
    static const QList<TField> none;
    auto it = FCatalogue.constFind(source);
    return it == FCatalogue.constEnd() ? none : *it;
}

QString TMailMerge::resolveTable(const QString& name, const QString& caption) {
    if (!IsSqlName(name))
        throw DbError(QStringLiteral("Merge field %1: invalid table name \"%2\"").arg(caption, name));
    const QString table = metadataName(name, false);
    if (!FColumns.contains(table)) {
        // Firebird pads system names with blanks; without the TRIM the comparison in resolveColumn
        // would fail.
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"),
                              {table});
        QStringList cols;
        while (q.next()) cols << q.value(0).toString();
        // A table without columns is taken as missing. It throws before the insert, so the failure
        // is not remembered.
        if (cols.isEmpty())
            throw DbError(QStringLiteral("Merge field %1: table %2 does not exist in the database").arg(caption, table));
        FColumns.insert(table, cols);
    }
    return table;
}

// Needs the name returned by resolveTable, which fills FColumns for it; with any other name the
// column would be reported as missing.
QString TMailMerge::resolveColumn(const QString& table, const QString& name, bool exact, const QString& caption) {
    if (!IsSqlName(name))
        throw DbError(QStringLiteral("Merge field %1: invalid column name \"%2\"").arg(caption, name));
    const QString col = metadataName(name, exact);
    if (!FColumns.value(table).contains(col))
        throw DbError(QStringLiteral("Merge field %1: column %2 does not exist in table %3").arg(caption, col, table));
    return col;
}

TMailMerge::TStatement& TMailMerge::statement(const QString& tableName, const QString& keyColumn,
                                               const QString& valColumn, const QString& caption) {
    // The separator keeps the parts apart: "AB" with "C" and "A" with "BC" would otherwise share a
    // key. The names go in as the catalogue has them, so a known statement skips the checks.
    const QString cacheKey = tableName + QChar(1) + keyColumn + QChar(1) + valColumn;
    if (auto it = FStatements.constFind(cacheKey); it != FStatements.constEnd()) return **it;
    const QString table = resolveTable(tableName, caption);
    const QString key = resolveColumn(table, keyColumn, false, caption);
    // The value column is taken exactly as written: user-defined columns may be in lower case.
    const QString val = resolveColumn(table, valColumn, true, caption);
    // The hash holds pointers, so a returned reference stays valid when later statements are
    // added. MergeTableFields relies on this while it uses two at once.
    auto st = std::make_shared<TStatement>(FDb);
    st->ValColumn = val;
    st->Query.setForwardOnly(true);
    // Names cannot be bound as parameters. They go in quoted, so Firebird takes their case
    // literally, and only the key value is bound.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :PKEYVAL").arg(quoted(val), quoted(table), quoted(key));
    ThrowIfFailed(st->Query, st->Query.prepare(sql));
    FStatements.insert(cacheKey, st);
    return *st;
}

// Replaces the captions of one source in text. SYS_FUNC needs no key and takes its values from
// this object; a table source without a key returns the text unchanged. With html set, inserted
// values are escaped so that their characters are not read as markup.
QString TMailMerge::MergeTableFields(const QString& text, const QVariant& key, const QString& source, bool html) {
    const bool func = source == QLatin1String("SYS_FUNC");
    if (!func && !VarHasValue(key)) return text;
    QString out = text;
    for (const TField& f : catalogue(source)) {
        QString replacement = f.Caption;
        if (func) {
            if (f.Caption == SendDateCaption) replacement = FormatDate(ShortDateFormat, SendDate);
            else if (f.Caption == SenderCaption) replacement = FUserName;
        } else {
            // Only a caption that is in the text costs a statement.
            if (!out.contains(f.Caption)) continue;
            TStatement& st = statement(source, f.KeyField, f.ValField, f.Caption);
            st.Query.bindValue(QStringLiteral(":PKEYVAL"), key);
            ThrowIfFailed(st.Query, st.Query.exec());
            QVariant value;
            if (st.Query.next()) value = st.Query.value(0);
            // Closes the cursor before the lookup, which gets this same cached statement if its
            // table and columns are the same.
            st.Query.finish();
            QString column = st.ValColumn, format = f.FormatStr;
            if (!f.NeedLookup) {
                QString err;
                replacement = FormatMergeValue(column, format, valueText(value), value, &err);
                if (!err.isEmpty()) FFormatError(err);
            } else if (value.isNull() || !value.isValid()) {
                continue;  // a lookup without a key leaves its caption
            } else {
                // The first value is the key of the second table: if key 7 yields 3 in the source,
                // the row with key 3 in the lookup table supplies the text.
                TStatement& lk = statement(f.LookupTable, f.LookupKeyField, f.LookupValField, f.Caption);
                lk.Query.bindValue(QStringLiteral(":PKEYVAL"), value);
                ThrowIfFailed(lk.Query, lk.Query.exec());
                if (f.MultiLine) {
                    // The caption must go first, since the rows are appended. Rows "A" and "B"
                    // give both texts, each followed by a carriage return; no rows give an empty
                    // text, which removes the caption. FormatStr is not applied here.
                    replacement.clear();
                    while (lk.Query.next()) replacement += valueText(lk.Query.value(0)) + QLatin1Char('\r');
                } else {
                    QVariant lv;
                    if (lk.Query.next()) lv = lk.Query.value(0);
                    QString err;
                    replacement = FormatMergeValue(lk.ValColumn, format, valueText(lv), lv, &err);
                    if (!err.isEmpty()) FFormatError(err);
                }
                lk.Query.finish();
            }
        }
        const bool value = replacement != f.Caption;  // a caption left as it is stays as written
        out = ReplaceAll(out, f.Caption, html && value ? replacement.toHtmlEscaped() : replacement);
    }
    return out;
}

QString TMailMerge::MergeMailBody(const QString& text, const TMailParams& k) {
    // HTML when the mail it goes into is (a reply to an HTML mail) or the template itself is.
    const bool html = k.IsHtml || MailBodyIsHtml(text);
    // Each pass works on the text the previous one returned. The empty key is enough here because
    // SYS_FUNC does not look at it.
    QString out = MergeTableFields(text, QVariant(), QStringLiteral("SYS_FUNC"), html);
    out = MergeTableFields(out, k.SO_ORDER_ID, QStringLiteral("AR_TRAN"), html);
    out = MergeTableFields(out, k.AR_ACCT_ID, QStringLiteral("AR_ACCT"), html);
    out = MergeTableFields(out, k.CB_TRAN_ID, QStringLiteral("CB_TRAN"), html);
    out = MergeTableFields(out, k.SO_DO_ID, QStringLiteral("SO_DO"), html);
    out = MergeTableFields(out, k.SYS_MAIL_ID, QStringLiteral("SYS_MAIL"), html);
    out = MergeTableFields(out, k.AP_ACCT_ID, QStringLiteral("AP_ACCT"), html);
    return out;
}

// A subject without the caption returns before any query. With a shop id the name is the folder's
// caption and the shop's name, as in "Site - Shop"; an unknown id gives an empty name and does not
// fall back on the general shop name.
QString TMailMerge::FillShopName(const QString& subject, const QVariant& shopId) {
    if (!subject.contains(ShopNameCaption)) return subject;
    QString name;
    if (VarHasValue(shopId)) {
        // Prepared at the first need and kept, so that further subjects only bind and execute.
        if (!FShopQuery) {
            FShopQuery = std::make_unique<QSqlQuery>(FDb);
            FShopQuery->setForwardOnly(true);
            ThrowIfFailed(*FShopQuery, FShopQuery->prepare(QStringLiteral(
                "SELECT TV.CAPTION AS SITE,SP.NAME AS SHOP FROM SYS_SHOP SP JOIN SYS_TREEVIEW TV ON "
                "TV.ID=SP.SYS_TREEVIEW_ID WHERE SP.ID=:PID")));
        }
        FShopQuery->bindValue(QStringLiteral(":PID"), shopId);
        ThrowIfFailed(*FShopQuery, FShopQuery->exec());
        if (FShopQuery->next()) name = FShopQuery->value(0).toString() + QStringLiteral(" - ") + FShopQuery->value(1).toString();
        FShopQuery->finish();
    } else {
        QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT SHOPNAME FROM SYS_MAILTEMPLATESETUP"));
        if (q.next()) name = q.value(0).toString().trimmed();
        // No shop name of its own: the company's name, as the documents print it.
        if (name.isEmpty()) {
            QSqlQuery c = ExecSql(FDb, QStringLiteral("SELECT NAME FROM SO_DOTEMPLATESETUP WHERE ID=(SELECT "
                                                      "SO_DOTEMPLATE_ID FROM SYS WHERE ID=1)"));
            if (c.next()) name = c.value(0).toString().trimmed();
        }
    }
    return ReplaceAll(subject, ShopNameCaption, name);
}

// The ids and IsHtml in p must be set before the call, because the merge reads them. An unknown
// template returns false and leaves p untouched.
bool TMailMerge::LoadMailTemplate(TMailParams& p, qint64 templateId) {
    QSqlQuery q = ExecSql(FDb, QStringLiteral("SELECT SUBJECT, BODY, SYS_TREEVIEW_ID_SENT FROM SYS_MAILTEMPLATE WHERE ID=?"),
                          {templateId});
    if (!q.next()) return false;
    const QString subject = q.value(0).toString(), body = q.value(1).toString();
    const int sentBox = q.value(2).toInt();
    // The values are copied out, so the cursor is closed before the merge runs its own queries.
    q.finish();
    p.Subject = FillShopName(subject, p.SYS_SHOP_ID);
    p.Body = MergeMailBody(body, p);
    p.SysTreeViewIdSent = sentBox;
    return true;
}

// Returns the new template's ID, or 0 if the insert gave back no row.
qint64 InsertMailTemplate(const QSqlDatabase& db, const QString& subject, const QString& body, int treeNodeId) {
    TTransaction tr(db);
    QSqlQuery q = ExecSql(db, QStringLiteral("INSERT INTO SYS_MAILTEMPLATE ( SYS_TREEVIEW_ID, SUBJECT, BODY ) VALUES (?, ?, ?) RETURNING ID"),
                          {treeNodeId, subject, body});
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    // RETURNING leaves a result open; it is read and closed before the commit ends the transaction
    // it belongs to.
    q.finish();
    tr.commit();
    return id;
}

// Takes the tree node, not a template ID, and deletes every template stored under that node.
void DeleteMailTemplate(const QSqlDatabase& db, int treeNodeId) {
    TTransaction tr(db);
    ExecSql(db, QStringLiteral("DELETE FROM SYS_MAILTEMPLATE WHERE SYS_TREEVIEW_ID=:SYS_TREEVIEW_ID"), {treeNodeId});
    tr.commit();
}
