// User-defined fields on a book of 100 000 customers: createUDF of a text field (one
// transaction with its metadata, dictionary, template and catalogue rows, the datasets on the
// table closed and reopened) against a bare ALTER TABLE ADD and commit; and the customer list
// opened with 20 user-defined columns of every kind against the raw fetch of the same statement.
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "records/uChildCore.h"
#include "records/uUdf.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

namespace {
constexpr int Customers = 100000;
TdmMain* g_dm = nullptr;
// Shared by both column benchmarks and never reset, so a column name is not used twice even when
// the library calls a benchmark function again.
int g_seq = 0;

// The customer list without a window: the base class only needs to be told the table and its name
// field.
class CustomerList : public TChildCore {
public:
    explicit CustomerList(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_ACCT";
        FNameField = "NAME";
    }
};
CustomerList* g_list = nullptr;

// Ends the program on an SQL error, so that no timing is taken over a half-made database. It uses
// the main connection, and so joins a transaction that the caller has opened there.
void exec(const QString& sql) {
    QSqlQuery q(g_dm->SQLConn_Main());
    if (!q.exec(sql)) qFatal("%s", qPrintable(q.lastError().text()));
}

// Each block loops inside the server, which spares a round trip per row. The customers go into
// folder 205, which the list opens later, and products 1 to 200 are the targets of the lookup
// columns.
void fill() {
    exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                        "INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, NICKNAME) VALUES (:I, 205, 'Customer ' || :I, 'C' || :I); "
                        "I = I + 1; END END")
             .arg(Customers));
    exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN "
                        "INSERT INTO IC_ITEM (ID, SYS_TREEVIEW_ID, ITEMNO, NAME) VALUES (:I, 200, 'P' || :I, 'Product ' || :I); "
                        "I = I + 1; END END"));
}

// The wizard's row of a new field, as it stands when the wizard calls createUDF.
void prepare(TClientDataSet& cds, const QString& name, int type, int size, int dec) {
    NewUdfRow(*g_dm, cds, QStringLiteral("AR_ACCT"), 1, 270);
    cds.SetValue(QStringLiteral("FIELD"), name);
    cds.SetValue(QStringLiteral("TITLE"), name);
    cds.SetValue(QStringLiteral("UDFTYPE"), type);
    cds.SetValue(QStringLiteral("UDFSIZE"), size);
    cds.SetValue(QStringLiteral("UDFSIZEDECIMAL"), dec);
    // A lookup column also has to name the table it points into and the field shown from there,
    // here the product's name.
    if (type == udfLookup) {
        cds.SetValue(QStringLiteral("LOOKUPTABLE"), QStringLiteral("IC_ITEM"));
        cds.SetValue(QStringLiteral("RESULTFIELD"), QStringLiteral("NAME"));
    }
}

void createPrepared(TClientDataSet& cds, const std::vector<TUdfBand>& bands) {
    QString err;
    if (!createUDF(*g_dm, cds, err, QStringLiteral("Customers"), QStringLiteral("Customers"), true, bands))
        qFatal("%s", qPrintable(err));
}

// Makes one column from start to finish, reading the template bands anew for each; the timed
// benchmark reads them once, ahead of its loop.
void create(const QString& name, int type, int size, int dec) {
    TClientDataSet cds;
    prepare(cds, name, type, size, dec);
    createPrepared(cds, UdfTemplateBands(g_dm->SQLConn_Main(), QStringLiteral("AR_ACCT")));
}

void BM_CreateUdf_TextField(benchmark::State& state) {
    const std::vector<TUdfBand> bands = UdfTemplateBands(g_dm->SQLConn_Main(), QStringLiteral("AR_ACCT"));
    TClientDataSet cds;
    for (auto _ : state) {
        // Building the row and deleting the field again stay off the clock, so only createUDF is
        // measured.
        state.PauseTiming();
        const QString name = QStringLiteral("BENCH_C%1").arg(++g_seq);
        prepare(cds, name, udfText, 30, 0);
        state.ResumeTiming();
        createPrepared(cds, bands);
        state.PauseTiming();
        QString err;
        // Removes the field so that every iteration starts from the same set of columns. Its
        // SYS_OBJECT row is looked up by the name with a backslash in front, such as \BENCH_C1,
        // and the ID found there is what deleteUDF takes.
        deleteUDF(*g_dm, g_dm->SelectFieldWhere(QStringLiteral("ID"), QStringLiteral("SYS_OBJECT"),
                                                {QStringLiteral("FIELD"), QLatin1Char('\\') + name}).toLongLong(), err);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateUdf_TextField)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_Raw_AlterAddCommit(benchmark::State& state) {
    // A handle to the same connection that exec() uses, so the ALTER below falls inside the
    // transaction opened here.
    QSqlDatabase db = g_dm->SQLConn_Main();
    for (auto _ : state) {
        const QString name = QStringLiteral("BENCH_R%1").arg(++g_seq);
        db.transaction();
        exec(QStringLiteral("ALTER TABLE AR_ACCT ADD ") + name + QStringLiteral(" VARCHAR(30)"));
        db.commit();
        // The drop comes after the commit and off the clock. It keeps the table from growing by a
        // column per iteration.
        state.PauseTiming();
        exec(QStringLiteral("ALTER TABLE AR_ACCT DROP ") + name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Raw_AlterAddCommit)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// 20 columns of every kind, with a value in every row (once, before the first open is timed).
void AddTwentyFields() {
    // Both benchmarks below call this function, and the library may enter each more than once; a
    // second pass would try to create U1 again.
    static bool done = false;
    if (done) return;
    done = true;
    // Each entry holds the type, size and decimals as prepare() takes them.
    const int kinds[][3] = {{udfText, 30, 0}, {udfMemo, 300, 0}, {udfNumeric, 10, 2}, {udfDate, 0, 0},
                            {udfCheckBox, 0, 0}, {udfDropDown, 30, 0}, {udfLookup, 0, 0}, {udfImage, 0, 0}};
    QStringList sets;
    for (int i = 0; i < 20; ++i) {
        // Twenty columns over eight kinds: the first four kinds (text, memo, numeric, date) come
        // up three times, the other four twice.
        const auto& k = kinds[i % 8];
        const QString name = QStringLiteral("U%1").arg(i + 1);
        create(name, k[0], k[1], k[2]);
        switch (k[0]) {
        // Customer 1234 gets 234.25, so the two decimals are really used.
        case udfNumeric: sets << name + QStringLiteral("=MOD(ID, 1000) + 0.25"); break;
        case udfDate: sets << name + QStringLiteral("=DATE '2024-01-01' + MOD(ID, 365)"); break;
        case udfCheckBox: sets << name + QStringLiteral("=MOD(ID, 2)"); break;
        // Stays within 1 to 200, the product IDs made by fill(): customer 199 points at product
        // 200, customer 200 at product 1.
        case udfLookup: sets << name + QStringLiteral("=MOD(ID, 200) + 1"); break;
        // Text, memo, drop-down and image columns all get a short text, such as 'Value 7' for
        // customer 7.
        default: sets << name + QStringLiteral("='Value ' || ID"); break;
        }
    }
    // One UPDATE sets all twenty columns, so each row is rewritten once instead of twenty times.
    exec(QStringLiteral("UPDATE AR_ACCT SET ") + sets.join(QLatin1Char(',')));
    // Opens the list before any timing. BM_Raw_SameStatement also depends on this, as it takes its
    // statement from the opened dataset.
    g_list->OpenFolder(205);
}

void BM_OpenCustomers_20Udf(benchmark::State& state) {
    AddTwentyFields();
    for (auto _ : state) {
        g_list->Child_CDSTag = 0;  // the column set built again, as a window's first open does
        g_list->OpenFolder(205);
        benchmark::DoNotOptimize(g_list->Child_CDS.RecordCount());
    }
    state.counters["rows"] = g_list->Child_CDS.RecordCount();
    state.counters["columns"] = g_list->Child_CDS.FieldCount();
}
BENCHMARK(BM_OpenCustomers_20Udf)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Raw_SameStatement(benchmark::State& state) {
    AddTwentyFields();
    // Statement and bind values come from the list itself, so both benchmarks read the same rows
    // and columns even if the list's SQL changes.
    const QString sql = g_list->Child_CDS.CommandText();
    const QVariantList binds = g_list->Child_CDS.Params();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(g_dm->SQLConn_Main());
        // Forward-only keeps the driver from caching rows that have been passed, leaving the plain
        // cost of the fetch.
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);  // as the dataset reads
        q.prepare(sql);
        for (const QVariant& b : binds) q.addBindValue(b);
        q.exec();
        const int n = q.record().count();
        // Reset in each iteration so that the counter reports the rows of one pass, not the sum of
        // all.
        rows = 0;
        while (q.next()) {
            // Reads every column, so that the conversion to QVariant is part of the baseline too.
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
    // Must be set before fill(), whose exec() works through it. The list is declared after db and
    // is therefore destroyed before the data module it refers to.
    g_dm = db.dm.get();
    fill();
    CustomerList list(*g_dm);
    g_list = &list;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
