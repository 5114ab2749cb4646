// Saving an invoice of 50 lines (header, lines, stored totals, one transaction, commit) through
// SaveArTran against the bare statements the same save needs: insert the header, insert 50 lines,
// select the lines, update the totals, commit.
#include "core/Money.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include "sales/uArTranSave.h"
#include "sales/uLibRounding.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Points into the TestDb that main holds on its stack, so it is valid only while main runs. The
// bare run and the saves share this database, and the invoices each run commits stay in it for the
// next.
TdmMain* g_dm = nullptr;
constexpr int kLines = 50;
constexpr qint64 kFolder = 220;

double price(int i) { return 3.25 * i; }
double qty(int i) { return i % 7 + 1; }
double disct(int i) { return (i % 3) * 5.0; }
// Each fourth line is untaxed, which makes 12 of the 50.
int taxable(int i) { return i % 4 ? 1 : 0; }

// Steps the generator by one and returns the new value. The name goes into the statement's text
// because an identifier can't be bound, so pass only fixed names. Generators stand outside
// transactions: a rollback leaves a gap in the numbers, not a repeated key.
qint64 nextKey(const QSqlDatabase& db, const char* gen) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QLatin1String(gen)));
    q.next();
    return q.value(0).toLongLong();
}

// The line amounts are worked out before the loop, so the time covers statements and binding but
// not the rounding. The other side computes them while its timer is paused.
void BM_Bare_InvoiceSave_50Lines(benchmark::State& state) {
    QSqlDatabase db = g_dm->SQLConn_Main();
    QStringList amounts;
    for (int i = 1; i <= kLines; ++i) amounts << LineAmount(price(i), qty(i), disct(i)).toString();
    for (auto _ : state) {
        db.transaction();
        // Prepared inside the transaction they run in, as the save does.
        QSqlQuery head(db), line(db), sel(db), upd(db);
        // The fixed values (type 1, account 1, currency 0, rate 1, tax 3 at 20) are those
        // saveArTran sets field by field; change both together. The casts make the money
        // parameters text, so the engine converts the exact decimal digits.
        head.prepare("INSERT INTO AR_TRAN (ID,SYS_TREEVIEW_ID,INVOICENO,AR_TRANTYPE_ID,AR_ACCT_ID,SYS_CURRENCY_ID,XRATE,"
                     "SYS_TAX_ID,TAXRATE,TAXINCLUSIVE,AMTADD1,AMTDEDUCT1) VALUES (?,?,?,1,1,0,1,3,20,0,"
                     "CAST(? AS VARCHAR(24)),CAST(? AS VARCHAR(24)))");
        // RETURNING makes each insert yield a row with the key the database gave the line.
        line.prepare("INSERT INTO AR_TRANITEM (AR_TRAN_ID,LINE,IC_ITEM_ITEMNO,ITEMDESC,QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE) "
                     "VALUES (?,?,?,?,?,?,?,CAST(? AS VARCHAR(24)),?) RETURNING ID");
        sel.setForwardOnly(true);
        // Ordering by an expression instead of the bare column keeps the engine from walking an
        // index on ID for the order; it sorts just the lines found for this invoice.
        sel.prepare("SELECT QTY,PRICE,DISCTRATE,AMOUNT,TAXABLE FROM AR_TRANITEM WHERE AR_TRAN_ID=? ORDER BY ID+0");
        upd.prepare("UPDATE AR_TRAN SET AMTGROSS=CAST(? AS VARCHAR(24)),AMTDISCT=CAST(? AS VARCHAR(24)),"
                    "AMTGOODS=CAST(? AS VARCHAR(24)),AMTTAX=CAST(? AS VARCHAR(24)),AMTTAX1=CAST(? AS VARCHAR(24)),"
                    "AMTTOTAL=CAST(? AS VARCHAR(24)) WHERE ID=?");
        // Drawn before the first insert, because the invoice number and all the lines are built on
        // it.
        const qint64 id = nextKey(db, "AR_TRAN_ID_GEN");
        head.bindValue(0, id);
        head.bindValue(1, kFolder);
        // B here and S in saveArTran keep the invoice numbers of the two sides apart.
        head.bindValue(2, QStringLiteral("B%1").arg(id));
        head.bindValue(3, QStringLiteral("5.0000"));
        head.bindValue(4, QStringLiteral("0.0000"));
        if (!head.exec()) state.SkipWithError("header insert failed");
        for (int i = 1; i <= kLines; ++i) {
            line.bindValue(0, id);
            line.bindValue(1, i);
            line.bindValue(2, QStringLiteral("ITEM%1").arg(i));
            line.bindValue(3, QStringLiteral("Product %1").arg(i));
            line.bindValue(4, qty(i));
            line.bindValue(5, price(i));
            line.bindValue(6, disct(i));
            // Lines count from 1, the list from 0.
            line.bindValue(7, amounts[i - 1]);
            line.bindValue(8, taxable(i));
            if (!line.exec()) state.SkipWithError("line insert failed");
            // Reads the returned key, then closes the result so the prepared statement can run
            // again for the next line.
            line.next();
            line.finish();
        }
        sel.bindValue(0, id);
        if (!sel.exec()) state.SkipWithError("select failed");
        // Using the values keeps the reading of the rows part of the measured work.
        double sum = 0;
        while (sel.next()) sum += sel.value(0).toDouble() + sel.value(1).toDouble() + sel.value(3).toDouble();
        benchmark::DoNotOptimize(sum);
        // The same fixed amount goes into all six totals: the cost of the write is wanted here,
        // not a correct sum.
        for (int i = 0; i < 6; ++i) upd.bindValue(i, QStringLiteral("1.0000"));
        upd.bindValue(6, id);
        if (!upd.exec()) state.SkipWithError("update failed");
        db.commit();
    }
}
BENCHMARK(BM_Bare_InvoiceSave_50Lines)->Unit(benchmark::kMicrosecond);

// Both datasets are opened once, before the timed loop, and header loads whatever invoices the
// folder already holds. Each pass then adds one more invoice and saves it.
void saveArTran(benchmark::State& state, bool refreshHeader) {
    TClientDataSet header, lines;
    header.SetConnection(g_dm->SQLConn_Main());
    header.SetCommandText("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY ID");
    header.SetParams({kFolder});
    header.SetUpdateTable("AR_TRAN");
    header.Open();
    lines.SetConnection(g_dm->SQLConn_Main());
    lines.SetCommandText("SELECT * FROM AR_TRANITEM ORDER BY LINE");
    // Ties the lines to the current header by its ID. The loop below doesn't set AR_TRAN_ID
    // itself, so the header gets its key and is posted before the first line is inserted.
    lines.SetMasterSource(&header, {"ID"}, {"AR_TRAN_ID"});
    lines.SetUpdateTable("AR_TRANITEM");
    lines.Open();
    for (auto _ : state) {
        // Typing the invoice is the user's time, not the save's.
        state.PauseTiming();
        header.Insert();
        const qint64 id = g_dm->GetTableNextKey("AR_TRAN");
        header.SetValue("ID", id);
        header.SetValue("SYS_TREEVIEW_ID", kFolder);
        header.SetValue("INVOICENO", QStringLiteral("S%1").arg(id));
        header.SetValue("AR_TRANTYPE_ID", 1);
        header.SetValue("AR_ACCT_ID", 1);
        header.SetValue("SYS_CURRENCY_ID", 0);
        header.SetValue("XRATE", 1.0);
        header.SetValue("SYS_TAX_ID", 3);
        header.SetValue("TAXRATE", 20.0);
        header.SetValue("TAXINCLUSIVE", 0);
        // The same 5 and 0 that the bare insert binds as text.
        header.FieldByName("AMTADD1")->SetAsMoney(Money::fromInt(5));
        header.FieldByName("AMTDEDUCT1")->SetAsMoney(Money());
        header.Post();
        for (int i = 1; i <= kLines; ++i) {
            lines.Insert();
            lines.SetValue("LINE", i);
            lines.SetValue("IC_ITEM_ITEMNO", QStringLiteral("ITEM%1").arg(i));
            lines.SetValue("ITEMDESC", QStringLiteral("Product %1").arg(i));
            lines.SetValue("QTY", qty(i));
            lines.SetValue("PRICE", price(i));
            lines.SetValue("DISCTRATE", disct(i));
            lines.FieldByName("AMOUNT")->SetAsMoney(LineAmount(price(i), qty(i), disct(i)));
            lines.SetValue("TAXABLE", taxable(i));
            lines.Post();
        }
        state.ResumeTiming();
        // The only call inside the timed part.
        benchmark::DoNotOptimize(SaveArTran(*g_dm, header, &lines, refreshHeader));
    }
}

// Everything the save does, the header row read back included.
void BM_SaveArTran_50Lines(benchmark::State& state) { saveArTran(state, true); }
BENCHMARK(BM_SaveArTran_50Lines)->Unit(benchmark::kMicrosecond);

// The statements the bare run has, without reading the header back (a caller that re-reads its
// list anyway).
void BM_SaveArTran_50Lines_NoRefresh(benchmark::State& state) { saveArTran(state, false); }
BENCHMARK(BM_SaveArTran_50Lines_NoRefresh)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    // Qt needs an application object before it loads the database driver.
    QCoreApplication app(argc, argv);
    TestDb t;
    g_dm = t.dm.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
