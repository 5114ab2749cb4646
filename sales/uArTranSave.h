#pragma once
// Saving an invoice: header, lines, stored totals and the currency's default rate in one
// transaction, so a failing step never leaves new lines with stale totals or a rate that
// belongs to an invoice that was never saved.
#include "sales/uArTranCalc.h"
#include <QSqlDatabase>
#include <QString>
#include <functional>

class TdmMain;
class TClientDataSet;

// Runs body inside one transaction on the main connection (a TTransaction: it joins one a
// guard holds open there): commit when it returns, rollback and rethrow when it throws.
void RunInMainTransaction(TdmMain& dm, const std::function<void(const QSqlDatabase&)>& body);

// Saves an invoice: the pending changes of header (its current row is the invoice) and of its
// lines, the stored totals (UpdateArTran with the header values as stored), and, when the header
// itself had changes and holds an XRATE, that rate as the default of the invoice's currency: all in
// one transaction on the main connection. A pending edit of either dataset is posted first. On
// success both change logs are merged and, unless refreshHeader is false (the caller re-reads the
// list itself), the header row is read back, so it shows the stored totals. On any failure
// everything is rolled back, both datasets keep their pending changes and the error propagates. The
// header needs its ID before lines are added (lines link to it). lines may be null (header only).
// Inside a caller's transaction the save joins it; the caller then merges or cancels both logs
// after its own commit or rollback, and nothing is read back.
// Returns the stored totals.
TArTranTotals SaveArTran(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, bool refreshHeader = true);

// The engine of the invoice and receipt saves. body runs inside the transaction with the
// record's ID and must call apply (which writes header, then lines) exactly once; afterwards
// the rate of XRATE goes to the currency named by currencyField when the header had changes.
using TSaveBody = std::function<void(const QSqlDatabase& db, qint64 id, const std::function<void()>& apply)>;
void SaveMasterDetail(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, const QString& currencyField,
                      const TSaveBody& body, bool refreshHeader);
