#include "sales/uArTranSave.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include <QSqlDriver>
#include <QSqlError>

void RunInMainTransaction(TdmMain& dm, const std::function<void(const QSqlDatabase&)>& body) {
    QSqlDatabase db = dm.SQLConn_Main();
    if (!db.transaction())
        throw DbError(QStringLiteral("Cannot start a transaction: ") + db.driver()->lastError().text());
    try {
        body(db);
        if (!db.commit()) throw DbError(QStringLiteral("Commit failed: ") + db.driver()->lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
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

    bool applied = false;
    try {
        RunInMainTransaction(dm, [&](const QSqlDatabase& db) {
            body(db, id, [&] {
                applied = true;
                header.ApplyUpdates(false);
                if (lines) lines->ApplyUpdates(false);
            });
            if (!applied) throw DbError(QStringLiteral("The record was not written"));
            // Inside the transaction: the rate stands or falls with the save.
            if (headerChanged && !currency.isNull()) dm.UpdateXRateByKeyId(currency.toLongLong(), xrate);
        });
    } catch (...) {
        header.CancelApply();
        if (lines) lines->CancelApply();
        throw;
    }
    if (lines) lines->MergeChangeLog();
    header.MergeChangeLog();
    if (!refreshHeader) return;
    // In a transaction: the driver reads the column metadata of the result, and outside one every
    // such read commits a transaction of its own.
    RunInMainTransaction(dm, [&](const QSqlDatabase&) { header.RefreshRecord(); });
}

TArTranTotals SaveArTran(TdmMain& dm, TClientDataSet& header, TClientDataSet* lines, bool refreshHeader) {
    TArTranTotals totals;
    SaveMasterDetail(dm, header, lines, QStringLiteral("SYS_CURRENCY_ID"),
                     [&](const QSqlDatabase& db, qint64 id, const std::function<void()>& apply) {
                         apply();
                         const std::optional<TArTranHeader> h = LoadArTranHeader(db, id);
                         if (!h) throw DbError(QStringLiteral("Cannot find invoice ID:%1").arg(id));
                         totals = UpdateArTran(db, dm.Curr_MultiTax, id, *h);
                     },
                     refreshHeader);
    return totals;
}
