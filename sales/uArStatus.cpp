#include "sales/uArStatus.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uTransaction.h"
#include "data/uClientDataSet.h"
#include "sales/uArTranCalc.h"
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <vector>

QString TArStatus::Text() const {
    switch (Kind) {
    case TArStatusKind::Paid: return QStringLiteral("Paid");
    case TArStatusKind::PartPaid: return QStringLiteral("Part-paid");
    case TArStatusKind::Open: return QStringLiteral("Open");
    case TArStatusKind::Overdue:
        return DaysOverdue == 1 ? QStringLiteral("Overdue (1 day)") : QStringLiteral("Overdue (%1 days)").arg(DaysOverdue);
    case TArStatusKind::Credit: return QStringLiteral("Credit");
    case TArStatusKind::None: break;
    }
    return {};
}

QColor TArStatus::Colour() const {
    switch (Kind) {
    case TArStatusKind::Paid: return QColor(0xd4, 0xed, 0xda);
    case TArStatusKind::PartPaid: return QColor(0xff, 0xf3, 0xcd);
    case TArStatusKind::Open: return QColor(0xdd, 0xea, 0xf7);
    case TArStatusKind::Overdue: return QColor(0xf8, 0xd7, 0xda);
    case TArStatusKind::Credit: return QColor(0xe2, 0xe3, 0xe5);
    case TArStatusKind::None: break;
    }
    return {};
}

TArStatus ArTranStatus(Money total, Money paid, int factor, QDate dueDate, QDate today) {
    TArStatus s;
    if (factor < 0) s.Kind = TArStatusKind::Credit;
    else if (factor == 0) s.Kind = TArStatusKind::None;
    else if (IsSettled(total, paid)) s.Kind = TArStatusKind::Paid;  // overpaid is paid too
    else if (dueDate.isValid() && today > dueDate) {
        s.Kind = TArStatusKind::Overdue;
        s.DaysOverdue = static_cast<int>(dueDate.daysTo(today));
    } else if (paid >= HalfCent) s.Kind = TArStatusKind::PartPaid;
    else s.Kind = TArStatusKind::Open;
    return s;
}

std::map<qint64, int> ArTranTypeFactors(const QSqlDatabase& db) {
    std::map<qint64, int> m;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,FACTOR FROM AR_TRANTYPE"));
    while (q.next()) m[q.value(0).toLongLong()] = q.value(1).toInt();
    return m;
}

void AddArStatusField(TClientDataSet& invoices, const QSqlDatabase& db) {
    if (invoices.FindField(ArStatusField)) return;
    // The type decides, not the row's stored factor, which new invoices leave at 0.
    TField* f = invoices.AddCalcField(ArStatusField, TFieldType::String,
                                      [factors = ArTranTypeFactors(db)](const TRowRef& r) -> QVariant {
        const QVariant type = r.value(QStringLiteral("AR_TRANTYPE_ID"));
        const auto it = type.isNull() ? factors.end() : factors.find(type.toLongLong());
        QDate due = r.value(QStringLiteral("DUEDATE")).toDate();
        if (!due.isValid())
            due = DueDateFor(r.value(QStringLiteral("INVOICEDATE")).toDate(), r.value(QStringLiteral("TERM")).toString());
        return ArTranStatus(Money::fromVariant(r.value(QStringLiteral("AMTTOTAL"))),
                            Money::fromVariant(r.value(QStringLiteral("AMTPAID"))),
                            it == factors.end() ? 1 : it->second, due, QDate::currentDate())
            .Text();
    }, 0);
    f->SetDisplayLabel(QStringLiteral("Status"));
    f->SetVisible(true);
}

QColor ArStatusColour(const QString& statusText) {
    for (TArStatusKind k : {TArStatusKind::Paid, TArStatusKind::PartPaid, TArStatusKind::Open, TArStatusKind::Credit})
        if (statusText == TArStatus{k}.Text()) return TArStatus{k}.Colour();
    if (statusText.startsWith(QLatin1String("Overdue"))) return TArStatus{TArStatusKind::Overdue}.Colour();
    return {};
}

int FillMissingDueDates(const QSqlDatabase& db) {
    TTransaction tr(db);
    // A book whose upgrade has not run yet has no column to fill.
    {
        QSqlQuery c = ExecSql(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                                 "RDB$RELATION_NAME='AR_TRAN' AND RDB$FIELD_NAME='DUEDATE'"));
        if (!c.next() || c.value(0).toInt() == 0) return 0;
    }
    struct Row { qint64 Id; QDate Due; };
    std::vector<Row> rows;
    {
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,INVOICEDATE,TERM FROM AR_TRAN WHERE DUEDATE IS NULL AND INVOICEDATE IS NOT NULL"));
        while (q.next()) rows.push_back({q.value(0).toLongLong(), DueDateFor(q.value(1).toDate(), q.value(2).toString())});
    }
    QSqlQuery upd(db);
    if (!upd.prepare(QStringLiteral("UPDATE AR_TRAN SET DUEDATE=? WHERE ID=? AND DUEDATE IS NULL")))
        throw DbError(upd.lastError().text());
    for (const Row& r : rows) {
        upd.bindValue(0, r.Due);
        upd.bindValue(1, r.Id);
        if (!upd.exec()) throw DbError(upd.lastError().text());
    }
    tr.commit();
    return static_cast<int>(rows.size());
}

QString ArListCaption(TArList list) {
    switch (list) {
    case TArList::Unpaid: return QStringLiteral("Unpaid");
    case TArList::Overdue: return QStringLiteral("Overdue");
    case TArList::DueThisWeek: return QStringLiteral("Due this week");
    }
    return {};
}

QString ArListWhere(TArList list, QDate today, QVariantList& binds) {
    // Owed by the customer: an invoice type that counts (factor above 0), or none given.
    QString where = QStringLiteral("(AR_TRANTYPE_ID IS NULL OR AR_TRANTYPE_ID IN (SELECT ID FROM AR_TRANTYPE WHERE "
                                   "FACTOR>0)) AND ") +
                    UnsettledSql(QStringLiteral("AMTTOTAL"), QStringLiteral("AMTPAID"));
    switch (list) {
    case TArList::Unpaid: break;
    case TArList::Overdue:
        where += QStringLiteral(" AND DUEDATE<?");
        binds << today;
        break;
    case TArList::DueThisWeek:
        where += QStringLiteral(" AND DUEDATE BETWEEN ? AND ?");
        binds << today << today.addDays(7 - today.dayOfWeek());
        break;
    }
    return where;
}

int ArListCount(const QSqlDatabase& db, TArList list, QDate today) {
    QVariantList binds;
    const QString where = ArListWhere(list, today, binds);
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT COUNT(*) FROM AR_TRAN WHERE ") + where, binds);
    return q.next() ? q.value(0).toInt() : 0;
}

TCustomerBalance CustomerBalance(const QSqlDatabase& db, qint64 arAcctId) {
    TCustomerBalance b;
    QVariantList binds;
    const QString where = ArListWhere(TArList::Unpaid, QDate::currentDate(), binds);
    binds.prepend(arAcctId);
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT INVOICENO,INVOICEDATE,AMTTOTAL-COALESCE(AMTPAID,0),"
                                             "COALESCE(XRATE,1) FROM AR_TRAN WHERE AR_ACCT_ID=? AND ") +
                                  where + QStringLiteral(" ORDER BY INVOICEDATE, ID"),
                          binds);
    while (q.next()) {
        const Money open = Money::fromVariant(q.value(2));
        if (b.OpenCount++ == 0) {
            b.OldestNo = q.value(0).toString();
            b.OldestDate = q.value(1).toDate();
        }
        b.Open += open;
        b.OpenHome += Money::fromDouble(open.toDouble() * q.value(3).toDouble());
    }
    return b;
}

QString TCustomerBalance::Text(const QString& currencySymbol) const {
    if (OpenCount == 0) return QStringLiteral("Balance: nothing open");
    return QStringLiteral("Balance: %1 %2 (home currency %3), %4 open; oldest %5 of %6")
        .arg(currencySymbol, FormatMoney(QStringLiteral("#,##0.00"), Open), FormatMoney(QStringLiteral("#,##0.00"), OpenHome))
        .arg(OpenCount)
        .arg(OldestNo, OldestDate.toString(Qt::ISODate));
}
