/*
 * Builds a customer's statement of account from stored invoices, credit notes and receipts, and
 * writes it as a PDF. BuildStatement reads the documents first, then the receipt lines, which it
 * matches to the documents through an index; both feed sections per currency that are sorted,
 * opened with the balance brought forward and given running balances. Whether a document is
 * settled is judged on stored amounts, while the amounts shown are summed in cents. StatementToPdf
 * passes the customer, the dates and a template to a print job, which makes the pages.
 */
#include "templates/uStatement.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "reports/uRpt.h"
#include "sales/uArTranCalc.h"
#include "templates/uDoPrint.h"
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <set>

namespace {
// An amount to the cent as printed (half away from zero).
Money Cents(Money m) { return Money::parse(m.toString(2)).value_or(Money()); }

// Paid and PaidCents sum the same receipt lines: Paid decides whether the document is settled,
// PaidCents gives the open amount that goes into the buckets.
struct TDoc {
    qint64 Id = 0;
    QString No;
    QString TypeName;
    QDate Date;
    QDate Due;
    qint64 Currency = 0;
    int Factor = 1;
    Money Total;  // as stored
    Money Paid;   // by receipts dated up to the statement date, as stored
    Money PaidCents;  // the same, line by line in cents
};

// The share of one receipt that went to documents of one currency. A receipt that pays documents
// in two currencies becomes two parts, because sections never mix currencies.
struct TReceiptPart {
    qint64 Id = 0;
    QString No;
    QDate Date;
    qint64 Currency = 0;
    Money Amount;  // on the balance: negative takes off (a refund on a credit note adds)
};
}  // namespace

TStatement BuildStatement(const QSqlDatabase& db, qint64 customerId, QDate asOf, QDate from) {
    if (!asOf.isValid()) asOf = QDate::currentDate();
    TStatement st;
    st.CustomerId = customerId;
    st.AsOf = asOf;
    qint64 ownCurrency = 0;
    {
        // An unknown customer stops the build here, before any document is read. The currency read
        // with it decides which section comes first.
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,SYS_CURRENCY_ID FROM AR_ACCT WHERE ID=?"), {customerId});
        if (!q.next()) throw DbError(QStringLiteral("Cannot find customer ID: %1").arg(customerId));
        ownCurrency = q.value(1).toLongLong();
    }
    std::map<qint64, std::pair<QString, QString>> currencies;  // ID -> name, symbol
    {
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID,CNAME,SYMBLE FROM SYS_CURRENCY"));
        while (q.next()) currencies[q.value(0).toLongLong()] = {q.value(1).toString(), q.value(2).toString()};
    }

    // Invoices and credit notes; quotations and pro-forma invoices (factor 0) are owed by nobody.
    std::vector<TDoc> docs;
    std::map<qint64, size_t> docIndex;
    {
        // The LEFT JOIN keeps a document whose type row is missing; COALESCE then gives it factor
        // 1, so it counts as an invoice. The order by date and ID survives the stable sort in
        // finish.
        QSqlQuery q = ExecSql(
            db,
            QStringLiteral("SELECT T.ID,T.INVOICENO,Y.TNAME,T.INVOICEDATE,T.DUEDATE,T.TERM,T.SYS_CURRENCY_ID,COALESCE(Y.FACTOR,1),"
                           "T.AMTTOTAL FROM AR_TRAN T LEFT JOIN AR_TRANTYPE Y ON Y.ID=T.AR_TRANTYPE_ID WHERE T.AR_ACCT_ID=? AND "
                           "T.INVOICEDATE<=? AND COALESCE(Y.FACTOR,1)<>0 ORDER BY T.INVOICEDATE,T.ID"),
            {customerId, asOf});
        while (q.next()) {
            TDoc d;
            d.Id = q.value(0).toLongLong();
            d.No = q.value(1).toString();
            d.TypeName = q.value(2).isNull() ? QStringLiteral("Invoice") : q.value(2).toString();
            d.Date = q.value(3).toDate();
            d.Due = q.value(4).toDate();
            if (!d.Due.isValid()) d.Due = DueDateFor(d.Date, q.value(5).toString());
            d.Currency = q.value(6).toLongLong();
            // Only the sign of the factor is used, so a stored -2 still takes the amount off once.
            d.Factor = q.value(7).toInt() < 0 ? -1 : 1;
            d.Total = Money::fromVariant(q.value(8));
            // The index is noted before push_back, when docs.size() is still the position this
            // document will get.
            docIndex[d.Id] = docs.size();
            docs.push_back(d);
        }
    }
    // What the receipts dated up to the statement date paid on them, one part per receipt and
    // currency.
    std::vector<TReceiptPart> parts;
    {
        // The join to AR_TRAN picks the lines by the customer of the document paid. Receipts after
        // the statement date are left out, so an invoice paid later still shows as open on that
        // day.
        QSqlQuery q = ExecSql(db,
                              QStringLiteral("SELECT C.ID,C.TRANNO,C.TRANDATE,I.AR_TRAN_ID,I.AMOUNT FROM CB_TRANITEM I "
                                             "JOIN CB_TRAN C ON C.ID=I.CB_TRAN_ID JOIN AR_TRAN T ON T.ID=I.AR_TRAN_ID "
                                             "WHERE T.AR_ACCT_ID=? AND C.TRANDATE<=? ORDER BY C.TRANDATE,C.ID,I.ID"),
                              {customerId, asOf});
        std::map<std::pair<qint64, qint64>, size_t> partIndex;  // (receipt, currency) -> part
        while (q.next()) {
            const auto it = docIndex.find(q.value(3).toLongLong());
            if (it == docIndex.end()) continue;  // a document the statement does not show
            TDoc& d = docs[it->second];
            const Money amount = Money::fromVariant(q.value(4));
            d.Paid += amount;
            d.PaidCents += Cents(amount);
            // The currency is that of the document paid, so the part lands in the same section as
            // the document.
            const std::pair<qint64, qint64> key{q.value(0).toLongLong(), d.Currency};
            auto p = partIndex.find(key);
            if (p == partIndex.end()) {
                p = partIndex.emplace(key, parts.size()).first;
                parts.push_back({key.first, q.value(1).toString(), q.value(2).toDate(), d.Currency, Money()});
            }
            // Paying 50.00 on an invoice makes the part -50.00, which lowers the balance; 50.00 on
            // a credit note makes it +50.00.
            parts[p->second].Amount -= d.Factor > 0 ? Cents(amount) : -Cents(amount);
        }
    }

    auto isOpen = [](const TDoc& d) { return !IsSettled(d.Total, d.Paid); };
    if (!from.isValid()) {
        // Only open invoices set the default start; an open credit note does not move it back.
        for (const TDoc& d : docs)
            if (d.Factor > 0 && isOpen(d) && (!from.isValid() || d.Date < from)) from = d.Date;
        if (!from.isValid()) from = QDate(asOf.year(), asOf.month(), 1);
    }
    // A start after the statement date is pulled back to that date, so the period holds at least
    // one day.
    from = std::min(from, asOf);
    st.From = from;

    // The sections: the customer's own currency first.
    std::map<qint64, TStatementSection> sections;
    // Creates the section at first use. References into a std::map stay valid when other keys are
    // added, so callers may hold the result. A currency without a row keeps an empty name and
    // symbol.
    auto sectionOf = [&](qint64 currency) -> TStatementSection& {
        TStatementSection& s = sections[currency];
        s.CurrencyId = currency;
        const auto c = currencies.find(currency);
        if (c != currencies.end()) {
            s.CurrencyName = c->second.first;
            s.CurrencySymbol = c->second.second;
        }
        return s;
    };
    for (const TDoc& d : docs) {
        TStatementSection& s = sectionOf(d.Currency);
        // Rounded before it is summed, so printed lines add up to printed balances. The sign picks
        // the column: a credit note of 30.00 is -30.00 here and shows as Credit 30.00.
        const Money amount = d.Factor > 0 ? Cents(d.Total) : -Cents(d.Total);
        if (d.Date < from) {
            s.Opening += amount;
        } else {
            TStatementLine l;
            l.Kind = d.Factor > 0 ? TStatementLine::Invoice : TStatementLine::CreditNote;
            l.Date = d.Date;
            l.DocNo = d.No;
            l.TypeName = d.TypeName;
            if (d.Factor > 0) l.DueDate = d.Due;
            (amount.raw() >= 0 ? l.Charge : l.Credit) = amount.raw() >= 0 ? amount : -amount;
            s.Lines.push_back(l);
        }
        // The open amount by its age, as the ageing report counts it.
        if (!isOpen(d)) continue;
        // Counted from the document's date, not its due date. Day 0 is bucket 0 and older ages are
        // shifted by one, so 45 days falls into 31-60, index 2. The cap keeps the conversion to
        // int in range.
        const qint64 age = d.Date.daysTo(asOf);
        const int bucket = age <= 0 ? 0 : 1 + AgingBucket(int(std::min<qint64>(age, 1 << 30)));
        // Uses the payments rounded line by line, as the receipt lines show them. An open credit
        // note lowers its bucket.
        const Money open = Cents(d.Total) - d.PaidCents;
        s.Buckets[size_t(bucket)] += d.Factor > 0 ? open : -open;
    }
    for (const TReceiptPart& p : parts) {
        TStatementSection& s = sectionOf(p.Currency);
        // Receipts before the period go into the opening just as earlier documents do, so the
        // first balance is already net of them.
        if (p.Date < from) {
            s.Opening += p.Amount;
            continue;
        }
        TStatementLine l;
        l.Kind = TStatementLine::Receipt;
        l.Date = p.Date;
        l.DocNo = p.No;
        l.TypeName = QStringLiteral("Receipt");
        (p.Amount.raw() > 0 ? l.Charge : l.Credit) = p.Amount.raw() > 0 ? p.Amount : -p.Amount;
        s.Lines.push_back(l);
    }

    std::vector<TStatementSection> ordered;
    // Completes a section and moves it into the result. The section in the map is left moved-from,
    // so it must not be finished or tested again.
    auto finish = [&](TStatementSection& s) {
        // Documents before receipts on the same day: a receipt never shows before what it pays.
        std::stable_sort(s.Lines.begin(), s.Lines.end(), [](const TStatementLine& a, const TStatementLine& b) {
            // Lines that tie on date and kind keep the order they were added in, which is the
            // order of the queries.
            if (a.Date != b.Date) return a.Date < b.Date;
            return (a.Kind == TStatementLine::Receipt) < (b.Kind == TStatementLine::Receipt);
        });
        // Inserted after the sort, so it stays first even when a document has the same date.
        TStatementLine opening;
        opening.Kind = TStatementLine::Opening;
        opening.Date = from;
        opening.TypeName = StatementOpeningText;
        opening.Balance = s.Opening;
        s.Lines.insert(s.Lines.begin(), opening);
        Money balance = s.Opening;
        for (size_t i = 1; i < s.Lines.size(); ++i) {
            balance += s.Lines[i].Charge - s.Lines[i].Credit;
            s.Lines[i].Balance = balance;
        }
        s.Closing = balance;
        for (const Money& b : s.Buckets) s.BucketTotal += b;
        ordered.push_back(std::move(s));
    };
    // A currency with nothing in the period and nothing owed is left out.
    auto shown = [](const TStatementSection& s) {
        // The buckets are tested on their own because the opening can net to zero: an older
        // invoice of 100.00 and a credit note of 100.00 may sit in different ages.
        return !s.Lines.empty() || !s.Opening.isZero() || std::any_of(s.Buckets.begin(), s.Buckets.end(), [](Money m) { return !m.isZero(); });
    };
    if (auto own = sections.find(ownCurrency); own != sections.end() && shown(own->second)) {
        finish(own->second);
        // Erased so that the loop below does not meet the section that was just moved away.
        sections.erase(own);
    }
    for (auto& [id, s] : sections)
        if (shown(s)) finish(s);
    // With nothing to show, an empty section in the customer's own currency is built, so callers
    // can count on at least one.
    if (ordered.empty()) finish(sectionOf(ownCurrency));
    st.Sections = std::move(ordered);
    return st;
}

// The code is tried before the ID, so a customer whose code is 1001 wins over the one whose ID is
// 1001. When several share a code, the lowest ID is taken.
qint64 FindCustomer(const QSqlDatabase& db, const QString& codeOrId) {
    const QString key = codeOrId.trimmed();
    if (key.isEmpty()) return 0;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT ID FROM AR_ACCT WHERE NICKNAME=? ORDER BY ID"), {key});
    if (q.next()) return q.value(0).toLongLong();
    bool number = false;
    const qint64 id = key.toLongLong(&number);
    if (!number) return 0;
    QSqlQuery byId = ExecSql(db, QStringLiteral("SELECT ID FROM AR_ACCT WHERE ID=?"), {id});
    return byId.next() ? byId.value(0).toLongLong() : 0;
}

QString StatementCustomersOf(const QSqlDatabase& db, const QList<qint64>& invoiceIds) {
    // DISTINCT removes repeats only within one batch; the set removes them across batches and
    // gives the ascending order.
    std::set<qint64> customers;
    // Keeps the IN list short: 450 invoices are asked for as 200, 200 and 50. An empty list runs
    // no query and gives an empty string.
    constexpr qsizetype PerStatement = 200;
    for (qsizetype from = 0; from < invoiceIds.size(); from += PerStatement) {
        QStringList part;
        for (qsizetype i = from; i < std::min(invoiceIds.size(), from + PerStatement); ++i) part << QString::number(invoiceIds[i]);
        QSqlQuery q = ExecSql(db, QStringLiteral("SELECT DISTINCT AR_ACCT_ID FROM AR_TRAN WHERE AR_ACCT_ID IS NOT NULL AND ID IN (%1)")
                                      .arg(part.join(QLatin1Char(','))));
        while (q.next()) customers.insert(q.value(0).toLongLong());
    }
    QStringList ids;
    for (qint64 c : customers) ids << QString::number(c);
    return ids.join(QLatin1Char(','));
}

qint64 StatementTemplateId(const QSqlDatabase& db) {
    // MIN returns one row holding NULL when nothing matches, so a row alone does not mean that a
    // template was found.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT MIN(ID) FROM SO_DOTEMPLATE WHERE DOCTYPE=?"), {int(DocTypeStatement)});
    return q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : 0;
}

int StatementToPdf(TdmMain& dm, qint64 customerId, QDate asOf, const QString& fileName, QString* error, QDate from,
                   qint64 templateId) {
    QString why;
    try {
        if (templateId == 0) templateId = StatementTemplateId(dm.SQLConn_Main());
        if (templateId == 0) {
            why = QStringLiteral("There is no statement template");
        } else {
            // A template chosen by the caller is checked for its type too, since its ID may belong
            // to an invoice or receipt template.
            TDoPrintJob job(dm);
            if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
            if (job.Template().DocType != DocTypeStatement)
                throw DbError(QStringLiteral("Template %1 (%2) does not print statements").arg(templateId).arg(job.Template().Name));
            job.OrderInStr = QString::number(customerId);
            job.StatementDate = asOf;
            job.StatementFrom = from;
            const TPageJob pages = job.BuildPages(true);
            if (WritePdf(pages, fileName, &why)) return int(pages.Pages.size());
        }
    } catch (const DbError& e) {
        // Only DbError becomes a text in *error; other exceptions pass on to the caller.
        why = e.message();
    }
    if (error) *error = why.isEmpty() ? QStringLiteral("The statement could not be written") : why;
    return 0;
}
