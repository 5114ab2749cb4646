// Values that do not fit their column: keys past the INTEGER range and texts longer than their
// column. A key drawn from a generator past 2147483647, or anything else that does not fit, is
// refused with nothing written.
#include "core/DbError.h"
#include "records/uQuickAdd.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
QVariantList column(TestDb& t, const QString& sql) {
    QVariantList out;
    QSqlQuery q(t.db());
    if (!q.exec(sql)) throw std::runtime_error(sql.toStdString());
    while (q.next()) out << q.value(0);
    return out;
}

qint64 addCustomer(TdmMain& dm, const QString& name) {
    TQuickAddCore qa(dm);
    qa.Initialize("AR_ACCT", "Customer", "NICKNAME", 205);
    qa.CDS.FieldByName("NAME")->SetValue(name);
    qa.Save();
    return qa.FAddedId;
}
}  // namespace

TEST(Keys, NewCustomersPastTheIntegerRangeAreRefusedWithNothingWritten) {
    TestDb t;
    t.exec("ALTER SEQUENCE AR_ACCT_ID_GEN RESTART WITH 2147483645");  // the next value is 2147483646
    for (qint64 want : {qint64(2147483646), qint64(2147483647)})
        EXPECT_EQ(addCustomer(*t.dm, QStringLiteral("C%1").arg(want)), want);
    try {
        addCustomer(*t.dm, "One too many");
        FAIL() << "a key past the column was accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "The keys of AR_ACCT have run out: the next key 2147483648 does not fit its column "
                               "(at most 2147483647)");
    }
    EXPECT_EQ(column(t, "SELECT ID FROM AR_ACCT ORDER BY ID"), QVariantList({2147483646, 2147483647}));
}

TEST(Keys, AKeyBeyondTheColumnIsRefusedNotWrapped) {
    TestDb t;
    TClientDataSet ds;
    ds.SetConnection(t.db());
    ds.SetCommandText("SELECT ID, SYS_TREEVIEW_ID, NAME FROM AR_ACCT");
    ds.SetUpdateTable("AR_ACCT");
    ds.SetKeyFields({"ID"});
    ds.Open();
    for (const QVariant& v : {QVariant(qint64(2147483648)), QVariant(qint64(-2147483649)), QVariant(qint64(4294967297)),
                              QVariant(5e9), QVariant(QStringLiteral("3000000000"))}) {
        SCOPED_TRACE(v.toString().toStdString());
        ds.Insert();
        try {
            ds.FieldByName("ID")->SetValue(v);
            FAIL() << "accepted";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains("out of range for field 'ID'")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("-2147483648 to 2147483647")) << e.message().toStdString();
        }
        EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
        ds.Cancel();
    }
    ds.Insert();
    ds.FieldByName("ID")->SetValue(qint64(-2147483647 - 1));  // the ends of the range are keys
    ds.FieldByName("NAME")->SetValue("lowest");
    ds.Post();
    ds.ApplyUpdates();
    EXPECT_EQ(column(t, "SELECT ID FROM AR_ACCT"), QVariantList({-2147483647 - 1}));
}

// A Terms text of 95 characters in a 60-character column: refused at post, naming the field;
// a row that reached the cache another way is refused at apply, with nothing written.
TEST(Keys, ATextLongerThanItsColumnIsRefusedNotCut) {
    TestDb t;
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, TERM) VALUES (1, 'INV1', 'Net 30')");
    TClientDataSet ds;
    ds.SetConnection(t.db());
    ds.SetCommandText("SELECT ID, INVOICENO, TERM, REF1 FROM AR_TRAN ORDER BY ID");
    ds.SetUpdateTable("AR_TRAN");
    ds.SetKeyFields({"ID"});
    ds.Open();
    ASSERT_EQ(ds.FieldByName("TERM")->Size(), 60);
    const QString terms95 = QString(95, QChar('x'));

    ds.Edit();
    ds.FieldByName("TERM")->SetValue(terms95);
    EXPECT_EQ(ds.FieldByName("TERM")->AsString(), terms95);  // kept whole while editing
    try {
        ds.Post();
        FAIL() << "posted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "The text of field 'TERM' is too long: 95 characters where at most 60 fit");
    }
    EXPECT_EQ(ds.State(), TDataSetState::Edit);  // still editable: shorten and post
    ds.FieldByName("TERM")->SetValue(QString(60, QChar('y')));
    ds.Post();

    // Exactly the column's size fits, counted in characters (one emoji is one character).
    ds.Insert();
    ds.FieldByName("ID")->SetValue(2);
    ds.FieldByName("TERM")->SetValue(QString::fromUtf8("😀").repeated(60));
    ds.Post();
    ds.Insert();
    ds.FieldByName("ID")->SetValue(3);
    ds.FieldByName("TERM")->SetValue(QString::fromUtf8("中").repeated(61));
    EXPECT_THROW(ds.Post(), DbError);
    ds.Cancel();
    ds.ApplyUpdates();
    EXPECT_EQ(column(t, "SELECT CHAR_LENGTH(TERM) FROM AR_TRAN ORDER BY ID"), QVariantList({60, 60}));

    // Nothing is written when any one row does not fit: the rows before it neither.
    TClientDataSet other;
    other.SetConnection(t.db());
    other.SetCommandText("SELECT ID, INVOICENO, TERM, REF1 FROM AR_TRAN ORDER BY ID");
    other.SetUpdateTable("AR_TRAN");
    other.SetKeyFields({"ID"});
    other.Open();
    other.FieldByName("TERM")->SetSize(200);  // the dataset's own idea of the size is too generous
    other.Insert();
    other.FieldByName("ID")->SetValue(4);
    other.FieldByName("REF1")->SetValue("fits");
    other.Post();
    other.Insert();
    other.FieldByName("ID")->SetValue(5);
    other.FieldByName("TERM")->SetValue(terms95);
    other.Post();
    other.FieldByName("TERM")->SetSize(60);
    try {
        other.ApplyUpdates();
        FAIL() << "applied";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("'TERM'")) << e.message().toStdString();
    }
    EXPECT_EQ(other.ChangeCount(), 2);
    EXPECT_EQ(column(t, "SELECT COUNT(*) FROM AR_TRAN").value(0).toInt(), 2);
}
