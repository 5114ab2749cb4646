#pragma once
// Invoice arithmetic on the data module: line sums, one or two taxes, tax-inclusive prices, the
// further amounts, the stored totals; the multi-tax switch and the tax-category check.
#include "core/Money.h"
#include "core/uDmMain.h"
#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class TdmMain;
class TClientDataSet;

// One invoice line as far as the totals care. Empty QTY, PRICE, DISCTRATE count as 0.
struct TArTranLine {
    double Qty = 0;
    double Price = 0;
    double DisctRate = 0;
    std::optional<Money> Amount;  // empty: the line takes part in no sum
    int Taxable = 0;              // 0 or empty: not taxable
};

// The header values the totals depend on.
struct TArTranHeader {
    bool TaxInclusive = false;  // TAXINCLUSIVE exactly 1
    Money TaxRate;              // percent
    Money TaxRate1;
    Money AmtAdd1;
    Money AmtDeduct1;
};

struct TArTranTotals {
    Money AmtGross, AmtDisct, AmtGoods, AmtTax, AmtTax1, AmtTotal;
    bool operator==(const TArTranTotals&) const = default;
};

// All six amounts from lines and header, writing nothing: the one place the invoice totals are
// computed, for the on-screen totals and the stored ones alike. Throws DbError when a result
// leaves the range of NUMERIC(18,4) or a tax-inclusive rate of -100 % would divide by zero.
TArTranTotals CalcArTranTotals(const std::vector<TArTranLine>& lines, const TArTranHeader& header,
                               bool multiTax);

// The saved lines of invoice arTranId, in line-key order.
std::vector<TArTranLine> LoadArTranLines(const QSqlDatabase& db, qint64 arTranId);
// TAXINCLUSIVE, TAXRATE, TAXRATE1, AMTADD1, AMTDEDUCT1 of a stored invoice; nullopt if missing.
std::optional<TArTranHeader> LoadArTranHeader(const QSqlDatabase& db, qint64 arTranId);

// The six amounts of invoice ArTranId from its saved lines and the given header values; writes
// nothing. TaxId and TaxId1 are accepted and not used.
void CalcArTranTax(TdmMain& dm, qint64 ArTranId, qint64 TaxId, qint64 TaxId1, bool taxInclusivePrice,
                   Money taxRate, Money taxRate1, Money AmtAdd1, Money AmtDeduct1, Money& AmtGross,
                   Money& AmtDisct, Money& AmtGoods, Money& AmtTax, Money& AmtTax1, Money& AmtTotal);

// Recomputes and stores the totals of invoice TranId. Opens, commits and rolls back nothing:
// inside a caller's transaction it takes part in it. Throws DbError when the statement fails
// (the old totals stay) or when no invoice TranId exists.
TArTranTotals UpdateArTran(const QSqlDatabase& db, bool multiTax, qint64 TranId, const TArTranHeader& header);
// The same on the main connection with the login's multi-tax switch.
TArTranTotals UpdateArTran(TdmMain& dm, qint64 TranId, qint64 TaxId, qint64 TaxId1, bool inclusive,
                           Money taxrate, Money taxrate1, Money amtAdd1, Money amtDeduct1);
// Recomputes a stored invoice from its own header values, in a transaction of its own or the
// caller's guarded one. Returns the stored totals.
TArTranTotals UpdateArTran(TdmMain& dm, qint64 TranId);

struct TRecomputeOptions {
    int BatchSize = 250;  // invoices per transaction
    // After every batch: invoices done so far, of total.
    std::function<void(qint64 done, qint64 total)> Progress;
    // An invoice that could not be recomputed keeps its stored totals; told once per invoice.
    std::function<void(qint64 id, const QString& error)> Failed;
};
struct TRecomputeResult {
    qint64 Changed = 0, Failed = 0;
};
// Recomputes and stores the totals of the invoices ids, as UpdateArTran does, BatchSize of them
// per transaction on the main connection (throws DbError when a guard holds one open). Each invoice stands
// alone: one that fails keeps its previous totals and the others go on; an invoice that failed
// inside a batch (another workstation holding it, say) is tried once more on its own. Changed
// counts the invoices whose stored totals differ afterwards.
TRecomputeResult RecomputeArTrans(TdmMain& dm, const QList<qint64>& ids, const TRecomputeOptions& options = {});

// Turns the second tax on (1) or off (0) for the whole database: SYS.MULTITAX, the visibility of
// the SYS_TAX_ID_1 and AMTTAX1 columns, Curr_MultiTax, and a Changed notice for the windows.
// Inside a caller's guarded transaction the three updates are part of it.
void SetMultiTax(TdmMain& dm, int MultiTax);


// While multi-tax is on: the two categories must differ and neither may be tax-inclusive.
bool SysTaxIdsValidated(TdmMain& dm, qint64 taxId, qint64 taxId1, QString& Err);
// The same for SYS_TAX_ID and SYS_TAX_ID_1 of the current record of aCDS.
bool SysTaxIdsValidated(TdmMain& dm, const TClientDataSet& aCDS, QString& Err);

// The day an invoice falls due: its date plus the days its payment terms name ("Net 30",
// "30 days", "2/10 Net 30" all give 30; the number after "net" wins over others). Terms without
// a number ("Due on receipt", empty) are due on the invoice date; an invalid date stays invalid.
QDate DueDateFor(QDate invoiceDate, QString term);
