// 1 000 invoices, one file each: Factur-X hybrid PDFs (the printed invoice as PDF/A with its CII
// XML built from the database and embedded) against the plain PDFs of the same invoices through
// the same template. Files per second of both and their ratio (goal: at most 1.3), measured in
// turns so that both see the same machine.
#include "core/uPage.h"
#include "core/uTransaction.h"
#include "sales/uArTranCalc.h"
#include "sales/uEInvoicePdf.h"
#include "templates/uDoPrint.h"
#include "tests/common/EInvoiceSupport.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {
constexpr int Invoices = 1000;
TestDb* g_t = nullptr;
QList<qint64> g_ids;
qint64 g_template = 0;
QTemporaryDir* g_out = nullptr;
double g_plainSeconds = 0, g_facturXSeconds = 0;

void fill(TestDb& t) {
    SetUpSeller(t);
    const qint64 c = AddCustomer(t, "Northwind Traders GmbH", "DE", "DE811907980");
    {
        // Committed before the recompute: a statement left to the driver's own transaction stays
        // unseen by the recompute's, which then finds no invoice to total.
        TTransaction tr(t.db());
        QSqlQuery q(t.db());
        const bool filled = q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE L INTEGER; BEGIN WHILE (I <= %1) DO BEGIN "
                              "INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_TRANTYPE_FACTOR, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, TERM, SYS_TAX_ID, TAXRATE, TAXINCLUSIVE, AMTADD1, AMTDEDUCT1) VALUES (:I + 100, 220, "
                              "'INV' || LPAD(:I, 6, '0'), DATE '2026-11-01', 1, 1, %2, 1, 1, 'Net 30', 3, 20, 0, 0, 0); L = 1; "
                              "WHILE (L <= 8) DO BEGIN INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, IC_ITEM_ITEMNO, ITEMDESC, TAXABLE, QTY, PRICE, "
                              "DISCTRATE, AMOUNT) VALUES (:I + 100, :L, 'P-' || :L, 'Product line ' || :L, 1, :L, 12.5, 0, 12.5 * :L); "
                              "L = L + 1; END I = I + 1; END END")
                   .arg(Invoices)
                   .arg(c));
        // A fill that failed would measure nothing: stop with the engine's reason.
        if (!filled) throw std::runtime_error(q.lastError().text().toStdString());
        q.finish();
        tr.commit();
    }
    for (int i = 1; i <= Invoices; ++i) g_ids << i + 100;
    // Every invoice totalled, or the Factur-X side would refuse them all.
    const TRecomputeResult r = RecomputeArTrans(*t.dm, g_ids);
    if (r.Failed != 0 || r.Changed != Invoices)
        throw std::runtime_error("recompute: " + std::to_string(r.Changed) + " totalled, " + std::to_string(r.Failed) + " failed");
    g_template = DefaultInvoiceTemplate(*t.dm);
}

double plainRun() {
    QElapsedTimer e;
    e.start();
    for (qint64 id : g_ids) TemplateToPdf(*g_t->dm, g_template, QString::number(id), g_out->filePath("plain.pdf"));
    return e.nsecsElapsed() / 1e9;
}
double facturXRun() {
    QElapsedTimer e;
    e.start();
    for (qint64 id : g_ids) WriteFacturXPdf(*g_t->dm, id, g_template, g_out->filePath("facturx.pdf"));
    return e.nsecsElapsed() / 1e9;
}

// Plain and Factur-X in turns, three pairs; the medians.
void measure() {
    if (g_plainSeconds > 0) return;
    std::vector<double> plain, fx;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(plainRun());
        fx.push_back(facturXRun());
    }
    std::sort(plain.begin(), plain.end());
    std::sort(fx.begin(), fx.end());
    g_plainSeconds = plain[1];
    g_facturXSeconds = fx[1];
}

void BM_Plain_InvoicePdfs(benchmark::State& state) {
    measure();
    for (auto _ : state) state.SetIterationTime(g_plainSeconds);
    state.counters["files_per_s"] = Invoices / g_plainSeconds;
}
BENCHMARK(BM_Plain_InvoicePdfs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FacturX_InvoicePdfs(benchmark::State& state) {
    measure();
    for (auto _ : state) state.SetIterationTime(g_facturXSeconds);
    state.counters["files_per_s"] = Invoices / g_facturXSeconds;
    state.counters["facturx_ratio"] = g_facturXSeconds / g_plainSeconds;  // goal: at most 1.3
}
BENCHMARK(BM_FacturX_InvoicePdfs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TestDb db;
    g_t = &db;
    QTemporaryDir out;
    g_out = &out;
    fill(db);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Factur-X / plain PDF time for %d invoices: %.3f (%.1f against %.1f files per second)\n", Invoices,
                g_facturXSeconds / g_plainSeconds, Invoices / g_facturXSeconds, Invoices / g_plainSeconds);
    return 0;
}
