#include "sales/uArTranSave.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLockWait.h"
#include "core/uTransaction.h"
#include "data/uApplyUnit.h"
#include "data/uClientDataSet.h"
#include <QSqlQuery>
#include <QThread>

void RunInMainTransaction(TdmMain& dm, const std::function<void(const QSqlDatabase&)>& body) {
    QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tr(db);
    body(db);
    tr.commit();
}

void SaveMasterDetail(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, const QString& currencyField,
                      const TSaveBody& body, bool refreshHeader) {
    header.CheckBrowseMode();
    if (lines && lines->Active()) lines->CheckBrowseMode();
    else lines = nullptr;
    if (!header.Active() || header.IsEmpty()) throw DbError(QStringLiteral("There is no record to save"));
    const TField* idField = header.FieldByName(QStringLiteral("ID"));
    if (idField->IsNull()) throw DbError(QStringLiteral("The record has no key"));
    const qint64 id = idField->AsLargeInt();
    // Only a saved header sets the rate: saving lines alone leaves the currency as it is.
    const bool headerChanged = header.UpdateStatus() != TUpdateStatus::Unmodified;
    const QVariant currency = header.Value(currencyField);
    const QVariant xrate = header.Value(QStringLiteral("XRATE"));

    // Sums another workstation changed at the same moment (the paid amount of an invoice two
    // receipts settle) meet as an update conflict once the other commits: the cached changes
    // are written again in a new transaction, which reads the other's result. Only when this
    // save owns the transaction; a caller's transaction decides for itself.
    constexpr int Attempts = 3;
    bool outermost = false;
    for (int attempt = 1;; ++attempt) {
        bool applied = false;
        try {
            const QSqlDatabase db = dm.SQLConn_Main();
            TApplyUnit unit(db);
            outermost = unit.Outermost();
            body(db, id, [&] {
                applied = true;
                unit.Apply(header);
                if (lines) unit.Apply(*lines);
            });
            if (!applied) throw DbError(QStringLiteral("The record was not written"));
            // Inside the transaction: the rate stands or falls with the save.
            if (headerChanged && !currency.isNull()) dm.UpdateXRateByKeyId(currency.toLongLong(), xrate);
            // The stored totals read back in this transaction, taken when the unit merges after
            // its commit: no transaction of its own after the save.
            if (refreshHeader && outermost) header.RefreshRecordOnMerge();
            unit.commit();
            break;
        } catch (const DbError& e) {
            if (!outermost || attempt == Attempts || !IsUpdateConflict(e.message())) throw;
            QThread::msleep(static_cast<unsigned long>(50 * attempt));
        }
    }
}

namespace {
void FillDueDate(const QSqlDatabase& db, qint64 id) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT INVOICEDATE,TERM FROM AR_TRAN WHERE ID=? AND DUEDATE IS NULL AND "
                                             "INVOICEDATE IS NOT NULL"), {id});
    if (!q.next()) return;
    const QDate due = DueDateFor(q.value(0).toDate(), q.value(1).toString());
    q.finish();
    ExecSql(db, QStringLiteral("UPDATE AR_TRAN SET DUEDATE=? WHERE ID=?"), {due, id});
}
}  // namespace

TArTranTotals SaveArTran(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, bool refreshHeader) {
    TArTranTotals totals;
    // An invoice saved without a due date gets the one its date and terms give.
    const TField* due = header.FindField(QStringLiteral("DUEDATE"));
    if (due && due->IsNull() && (header.State() == TDataSetState::Insert || header.State() == TDataSetState::Edit))
        header.SetValue(QStringLiteral("DUEDATE"), DueDateFor(header.FieldByName(QStringLiteral("INVOICEDATE"))->AsDate(),
                                                             header.FieldByName(QStringLiteral("TERM"))->AsString()));
    SaveMasterDetail(dm, header, lines, QStringLiteral("SYS_CURRENCY_ID"),
                     [&](const QSqlDatabase& db, qint64 id, const std::function<void()>& apply) {
                         apply();
                         // The header as written (or read, when not written): a due date there
                         // or no invoice date leaves nothing to fill.
                         const TField* date = header.FindField(QStringLiteral("INVOICEDATE"));
                         const TField* dueNow = header.FindField(QStringLiteral("DUEDATE"));
                         if (!dueNow || !date || (dueNow->IsNull() && !date->IsNull())) FillDueDate(db, id);
                         const std::optional<TArTranHeader> h = LoadArTranHeader(db, id);
                         if (!h) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(id));
                         totals = UpdateArTran(db, dm.Curr_MultiTax, id, *h);
                     },
                     refreshHeader);
    return totals;
}
