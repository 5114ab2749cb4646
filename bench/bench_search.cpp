// A saved search with a lookup condition (customers whose name contains a text) over 100 000
// invoices of 1 000 customers: read from SYS_FILTER, translated and opened in the invoice
// list, against the raw fetch of the same statement with the same values.
#include "core/uDmMain.h"
#include "records/uChildCore.h"
#include "records/uSearch.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

namespace {
constexpr int Invoices = 100000;
constexpr int Customers = 1000;
TdmMain* g_dm = nullptr;

// An invoice list without a window: it just tells the base class which table and fields to work
// on, and the searches run on that.
class InvoiceList : public TChildCore {
public:
    explicit InvoiceList(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_TRAN";
        FNameField = "INVOICENO";
        FFilterField = "INVOICEDATE";
    }
};
InvoiceList* g_list = nullptr;

void fill(TdmMain& dm) {
    QSqlQuery q(dm.SQLConn_Main());
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (:I, 205, 'Customer ' || :I); "
                          "I = I + 1; END END")
               .arg(Customers));
    // MOD(:I, 1000) + 1 gives each customer 100 invoices: invoice 1 goes to customer 2, invoice
    // 1000 to customer 1.
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, XRATE, "
                          "AMTTOTAL, INVOICEDATE) VALUES (:I, 220, 'I' || :I, 1, MOD(:I, %2) + 1, 1, 100 + MOD(:I, 50), "
                          "DATEADD(MOD(:I, 900) DAY TO DATE '2024-01-01')); I = I + 1; END END")
               .arg(Invoices)
               .arg(Customers));
    TSearch s;
    // Among the names made above, numbers 1, 10 to 19, 100 to 199 and 1000 contain this text: 112
    // customers, with 11200 invoices between them.
    s.C1 = {QStringLiteral("AR_ACCT_ID_LOOKUP"), QStringLiteral("LIKE"), QStringLiteral("Customer 1")};  // 111 customers
    InsertSysFilter(dm.SQLConn_Main(), SearchFilterRow(QStringLiteral("AR_TRAN"), QStringLiteral("Ones"), s));
}

void BM_SavedSearch_LookupCondition(benchmark::State& state) {
    for (auto _ : state) {
        // The row is used below without a test for absence, so this relies on fill having stored
        // "Ones".
        const auto row = ReadSysFilter(g_dm->SQLConn_Main(), QStringLiteral("AR_TRAN"), QStringLiteral("Ones"));
        TSearch s;
        // Copies just the first condition, the one fill sets; a saved search with more conditions
        // would need them copied here too.
        s.C1 = {row->Field1, row->Sign1, row->Value1};
        s.AndOr = row->AndOr;
        SearchRecords(*g_list, s);
        benchmark::DoNotOptimize(g_list->Child_CDS.RecordCount());
    }
    state.counters["rows"] = g_list->Child_CDS.RecordCount();
}
BENCHMARK(BM_SavedSearch_LookupCondition)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Raw_SameStatement(benchmark::State& state) {
    // Takes whatever statement the list ran last. That is the search, either from main's warm-up
    // or from the benchmark above, so this one also works when filtered to run alone.
    const QString sql = g_list->Child_CDS.CommandText();
    const QVariantList binds = g_list->Child_CDS.Params();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(g_dm->SQLConn_Main());
        // Lets the driver drop rows once read instead of caching them for scrolling back.
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);  // as the dataset reads
        q.prepare(sql);
        for (const QVariant& b : binds) q.addBindValue(b);
        q.exec();
        const int n = q.record().count();
        // Reset on each pass, so the counter shows the rows of one fetch, not of five.
        rows = 0;
        while (q.next()) {
            for (int c = 0; c < n; ++c) benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Raw_SameStatement)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestDb db;
    g_dm = db.dm.get();
    fill(*g_dm);
    InvoiceList list(*g_dm);
    // No invoice made by fill has a null ID, so this brings the columns without those rows.
    list.OpenMasterWhere(QStringLiteral("ID IS NULL"));  // the list's column set, as the open window has it
    // The list is declared after db and so destroyed before it, while the connection it uses still
    // exists.
    g_list = &list;
    {
        TSearch warm;
        warm.C1 = {QStringLiteral("AR_ACCT_ID_LOOKUP"), QStringLiteral("LIKE"), QStringLiteral("Customer 1")};
        SearchRecords(list, warm);  // the raw run uses its statement
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
