/*
 * Keys invoices through the sales rules without a window and checks the numbering afterwards.
 * TInvoiceKeying holds a header and a line data set tied as master and detail; Save() fills both
 * and hands them to SaveArTran(). FirstIds() supplies customers and products to key, and
 * InvoiceNumberingFault() inspects the stored result.
 */
#include "tests/common/TestWorkstation.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "sales/uArTranRules.h"
#include "sales/uArTranSave.h"
#include "sales/uDemoData.h"
#include <QSet>
#include <QSqlQuery>

// dm is kept by reference and must outlive this object. The header is opened first because the
// lines follow its ID through AR_TRAN_ID.
TInvoiceKeying::TInvoiceKeying(TdmMain& dm, qint64 folder) : FDm(dm), FFolder(folder) {
    FHeader.SetConnection(dm.SQLConn_Main());
    FHeader.SetCommandText(QStringLiteral("SELECT * FROM AR_TRAN WHERE SYS_TREEVIEW_ID=? ORDER BY ID"));
    FHeader.SetParams({folder});
    FHeader.SetUpdateTable(QStringLiteral("AR_TRAN"));
    FHeader.Open();
    FLines.SetConnection(dm.SQLConn_Main());
    FLines.SetCommandText(QStringLiteral("SELECT * FROM AR_TRANITEM ORDER BY LINE"));
    FLines.SetMasterSource(&FHeader, {QStringLiteral("ID")}, {QStringLiteral("AR_TRAN_ID")});
    FLines.SetUpdateTable(QStringLiteral("AR_TRANITEM"));
    FLines.Open();
    AttachArTranHeaderRules(dm, FHeader);
    AttachArTranLineRules(FLines);
}

QString TInvoiceKeying::Save(qint64 customer, const std::vector<qint64>& products) {
    FHeader.Insert();
    // The key is set before any line is inserted, since the lines are linked to the header by it.
    FHeader.SetValue(QStringLiteral("ID"), FDm.GetTableNextKey(QStringLiteral("AR_TRAN")));
    const QString no = FDm.GetNextTableNo(QStringLiteral("AR_TRAN"));
    FHeader.SetValue(QStringLiteral("INVOICENO"), no);
    FHeader.SetValue(QStringLiteral("SYS_TREEVIEW_ID"), FFolder);
    FHeader.SetValue(QStringLiteral("AR_TRANTYPE_ID"), 1);
    FHeader.SetValue(QStringLiteral("AR_TRANTYPE_FACTOR"), 0);
    FHeader.SetValue(QStringLiteral("SYS_USER_ID"), FDm.Curr_User_ID);
    FHeader.SetValue(QStringLiteral("INVOICEDATE"), QDate::currentDate());
    FHeader.SetValue(QStringLiteral("AR_ACCT_ID"), customer);
    FHeader.Post();
    int line = 0;
    for (const qint64 item : products) {
        FLines.Insert();
        ArTranLineAfterInsert(FLines);
        FLines.SetValue(QStringLiteral("LINE"), ++line);
        FLines.SetValue(QStringLiteral("IC_ITEM_ID"), item);
        // Works on the current line, so IC_ITEM_ID has to be set by now.
        ArTranItemPicked(FDm, FHeader, FLines);
        // line has already been raised, so the first product gets quantity 2 and the third gets 4.
        FLines.SetValue(QStringLiteral("QTY"), 1 + line);
        FLines.Post();
    }
    SaveArTran(FDm, FHeader, &FLines, true);
    return no;
}

// A table name cannot be a bound parameter, so it goes into the SQL text after passing
// CheckSqlName().
std::vector<qint64> FirstIds(TdmMain& dm, const QString& table, int count) {
    std::vector<qint64> ids;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT FIRST %1 ID FROM %2 ORDER BY ID")
                                                 .arg(count)
                                                 .arg(CheckSqlName(table)));
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    // Fewer rows than asked for is an error, so callers can index up to count - 1.
    if (static_cast<int>(ids.size()) < count) throw DbError(QStringLiteral("Too few rows in ") + table);
    return ids;
}

QString InvoiceNumberingFault(TdmMain& dm) {
    TTableNoBlock format = GetNextTableNoBlock(dm, QStringLiteral("AR_TRAN"), 0);
    // Counting starts from 1 so that No(0), No(1) and so on run through the book's numbers from
    // the beginning.
    format.First = 1;
    QSet<QString> numbers;
    qint64 invoices = 0;
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT INVOICENO FROM AR_TRAN"));
    while (q.next()) {
        ++invoices;
        numbers.insert(q.value(0).toString());
    }
    // The set drops duplicates: five invoices with four distinct numbers are reported here.
    if (numbers.size() != invoices)
        return QStringLiteral("%1 invoices share %2 numbers").arg(invoices).arg(numbers.size());
    // There are now as many distinct numbers as invoices, so finding each expected one also proves
    // that there is no other.
    for (qint64 i = 0; i < invoices; ++i)
        if (!numbers.contains(format.No(i))) return QStringLiteral("number %1 is missing").arg(format.No(i));
    QSqlQuery c = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT RUNNO FROM SYS_NO WHERE TABLENAME='AR_TRAN' AND PREFIX=?"),
                          {format.Prefix});
    // A missing counter row counts as 0, which is right only for a book without invoices.
    const qint64 counter = c.next() ? c.value(0).toLongLong() : 0;
    if (counter != invoices) return QStringLiteral("the counter stands at %1 after %2 invoices").arg(counter).arg(invoices);
    return QString();
}
