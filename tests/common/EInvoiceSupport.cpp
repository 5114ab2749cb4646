/*
 * Builds the data for e-invoice tests and runs the external validator on the files made from it. A
 * test fills in the seller, adds a customer, then adds an invoice with that customer's ID; the
 * rows go straight into the test database. The validator runs as parallel child processes whose
 * exit code and output come back keyed by file name.
 */
#include "tests/common/EInvoiceSupport.h"
#include "core/DbError.h"
#include "sales/uArTranCalc.h"
#include "sales/uLibRounding.h"
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <deque>
#include <tuple>

// Keeps the order of the report. An empty result alone does not prove a pass: a run that timed out
// or never started has no such lines either, but its Code is -1.
QString TValidation::Fatal() const {
    QStringList out;
    for (const QString& l : Output.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("fatal"))) out << l;
    return out.join(QLatin1Char('\n'));
}

std::map<QString, TValidation> ValidateEInvoices(const QStringList& files) {
    const QString tool = QStringLiteral(INVOICE_EINVOICE_VALIDATE);
    std::map<QString, TValidation> out;
    // ADD_FAILURE marks the test failed without stopping it, so the caller goes on with an empty
    // map.
    if (!QFileInfo(tool).isExecutable()) {
        ADD_FAILURE() << "the EN 16931 validator is missing: " << tool.toStdString();
        return out;
    }
    // Short runs of the rules: the quick compiler only, the small collector.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The Java runtime reads this variable by itself, so it takes effect even if the tool is a
    // script that starts Java.
    env.insert(QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("-XX:TieredStopAtLevel=1 -XX:+UseSerialGC"));
    std::deque<std::pair<QString, int>> todo;  // file, tries so far
    for (const QString& f : files) todo.emplace_back(f, 0);
    std::vector<std::tuple<QString, int, std::unique_ptr<QProcess>>> running;
    const int parallel = 3;
    while (!todo.empty() || !running.empty()) {
        while (!todo.empty() && int(running.size()) < parallel) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(tool, {todo.front().first});
            running.emplace_back(todo.front().first, todo.front().second, std::move(p));
            todo.pop_front();
        }
        // Waits for the oldest run, not the first to finish; the others carry on meanwhile. The
        // names are references into running, valid until the erase below.
        auto& [file, tries, proc] = running.front();
        TValidation v;
        // A run that fails to start, crashes or exceeds three minutes keeps Code at -1.
        if (proc->waitForFinished(180000) && proc->exitStatus() == QProcess::NormalExit) v.Code = proc->exitCode();
        else proc->kill(), proc->waitForFinished(5000);
        v.Output = QString::fromUtf8(proc->readAll());
        // The rules engine itself not starting (a loaded machine) is no verdict: once more.
        if (v.Output.contains(QLatin1String("fatal XSLT:")) && tries == 0) todo.emplace_back(file, 1);
        else out[file] = v;
        // Must stay after the last use of file. A second try is stored whatever it says, so the
        // loop ends.
        running.erase(running.begin());
    }
    return out;
}

// An UPDATE of row 0, which must already exist; no row is inserted.
void SetUpSeller(TestDb& t) {
    t.exec("UPDATE SO_DOTEMPLATESETUP SET NAME='Muster Handel GmbH', ADDRESS='Hauptstrasse 1', ZIPCODE='10115', CITY='Berlin', "
           "COUNTRYCODE='DE', PHONENO='+49 30 123456', VATID='DE123456789', REGNO='HRB 12345', IBAN='DE02120300000000202051', "
           "BIC='BYLADEM1001', EMAIL='rechnung@muster.example' WHERE ID=0");
}

// The ID is drawn first because the nickname is made from it: ID 57 gives "C57". An empty VAT ID
// or buyer reference is stored as NULL, not as empty text. Street and city stay the same whatever
// the country.
qint64 AddCustomer(TestDb& t, const QString& name, const QString& country, const QString& vatId, const QString& buyerRef) {
    const qint64 id = t.dm->GetTableNextKey("AR_ACCT");
    t.exec("INSERT INTO AR_ACCT (ID,SYS_TREEVIEW_ID,NICKNAME,NAME,ADDRESS,ZIPCODE,CITY,COUNTRYCODE,EMAIL,BUYERREF,VATID) "
           "VALUES (?,205,?,?,?,?,?,?,?,?,?)",
           {id, QStringLiteral("C%1").arg(id), name, QStringLiteral("Marktplatz 5\nGebaeude B"), QStringLiteral("20095"),
            QStringLiteral("Hamburg"), country, QStringLiteral("ap@buyer.example"), buyerRef.isEmpty() ? QVariant() : buyerRef,
            vatId.isEmpty() ? QVariant() : vatId});
    return id;
}

// Stores the header, then the lines, and has the totals worked out last.
qint64 AddInvoice(TestDb& t, const TTestInvoice& inv) {
    const qint64 id = t.dm->GetTableNextKey("AR_TRAN");
    // The rates are copied into the invoice row, so the tax IDs must exist in SYS_TAX. A TaxId1 of
    // 0 means no second tax and gives rate 0.
    const QVariant rate = t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=?", {inv.TaxId});
    const QVariant incl = t.scalar("SELECT INCLUSIVE FROM SYS_TAX WHERE ID=?", {inv.TaxId});
    const QVariant rate1 = inv.TaxId1 ? t.scalar("SELECT RATE FROM SYS_TAX WHERE ID=?", {inv.TaxId1}) : QVariant(0);
    // Type 2 gets the factor -1, other types 1.
    t.exec("INSERT INTO AR_TRAN (ID,SYS_TREEVIEW_ID,INVOICENO,INVOICEDATE,AR_TRANTYPE_ID,AR_TRANTYPE_FACTOR,AR_ACCT_ID,"
           "SYS_CURRENCY_ID,XRATE,SYS_TAX_ID,SYS_TAX_ID_1,TAXRATE,TAXRATE1,TAXINCLUSIVE,TERM,SYS_USER_ID,AMTADD1,AMTDEDUCT1,AMTPAID) "
           "VALUES (?,(SELECT MIN(ID) FROM SYS_TREEVIEW WHERE TABLENAME='AR_TRAN' AND PARENTID>0),?,?,?,?,?,?,1,?,?,?,?,?,?,0,?,?,0)",
           {id, inv.No, QDate(2026, 11, 20), inv.Type, inv.Type == 2 ? -1 : 1, inv.CustomerId, inv.CurrencyId, inv.TaxId,
            inv.TaxId1, rate, rate1, incl.toInt() == 1 ? 1 : 0, inv.Term, inv.AmtAdd1, inv.AmtDeduct1});
    int line = 0;
    for (const TTestLine& l : inv.Lines) {
        // The amount travels as text with four decimals and is cast in SQL, so it does not pass
        // through a binary double on its way into the table.
        const Money amount = LineAmount(l.Price, l.Qty, l.Disct);
        t.exec("INSERT INTO AR_TRANITEM (ID,AR_TRAN_ID,LINE,IC_ITEM_ITEMNO,ITEMDESC,TAXABLE,QTY,PRICE,DISCTRATE,AMOUNT) "
               "VALUES (?,?,?,?,?,?,?,?,?,CAST(? AS NUMERIC(18,4)))",
               {t.dm->GetTableNextKey("AR_TRANITEM"), id, ++line, l.ItemNo, l.Desc, l.Taxable, l.Qty, l.Price, l.Disct,
                amount.toString(4)});
    }
    // Gets just the invoice ID, so the lines must be in the table by now.
    UpdateArTran(*t.dm, id);
    return id;
}
