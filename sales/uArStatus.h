#pragma once
#include "core/Money.h"
#include <QColor>
#include <QDate>
#include <QString>
#include <QVariantList>

class TClientDataSet;
class QSqlDatabase;

// Where an invoice stands for the bookkeeper. Quotations and pro-forma invoices (factor 0)
// are owed by nobody and have none.
enum class TArStatusKind { None, Paid, PartPaid, Open, Overdue, Credit };

struct TArStatus {
    TArStatusKind Kind = TArStatusKind::None;
    int DaysOverdue = 0;  // only for Overdue
    QString Text() const;
    QColor Colour() const;  // invalid for None
};

// today: the day the status is told for. A missing due date counts as the invoice date.
TArStatus ArTranStatus(Money total, Money paid, int factor, QDate dueDate, QDate today);

// The list's first column: a calculated STATUS field from AMTTOTAL, AMTPAID, the
// invoice type's factor and DUEDATE of each row (today read when the row is shown).
inline const QString ArStatusField = QStringLiteral("STATUS");
void AddArStatusField(TClientDataSet& invoices, const QSqlDatabase& db);
// The colour of a status as the list shows it (its text); invalid for none.
QColor ArStatusColour(const QString& statusText);

// Invoices without a stored due date (written before the column existed, or by an import)
// get the one their date and terms give. Returns how many were filled.
int FillMissingDueDates(const QSqlDatabase& db);

// The lists a bookkeeper works from: invoices still owed, those past their due date, and those
// falling due from today to the end of this week (Sunday). Credit notes, quotations and
// pro-forma invoices are in none of them.
enum class TArList { Unpaid, Overdue, DueThisWeek };
QString ArListCaption(TArList list);
// A condition over AR_TRAN's own columns (no alias), with its values in binds; the list reads
// oldest due date first, so the most overdue invoice leads.
QString ArListWhere(TArList list, QDate today, QVariantList& binds);
inline const QString ArListOrder = QStringLiteral("DUEDATE, ID");
int ArListCount(const QSqlDatabase& db, TArList list, QDate today);

// What a customer still owes: the open amounts of their invoices as invoiced and in the home
// currency (each at its own rate), and their oldest open invoice.
struct TCustomerBalance {
    Money Open;      // in the invoices' currency
    Money OpenHome;  // in the home currency
    int OpenCount = 0;
    QString OldestNo;
    QDate OldestDate;
    QString Text(const QString& currencySymbol) const;
};
TCustomerBalance CustomerBalance(const QSqlDatabase& db, qint64 arAcctId);
