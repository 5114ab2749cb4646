// Spreadsheet export: the .xlsx written is opened back (unzip + the sheet and style XML) and read
// cell by cell: a header of every column's name, string cells only (never a formula), lookup cells
// as shown, selected rows in selection order, the column formatting, PASSWD never, failures
// reported.
#include "core/uLibProc.h"
#include "records/uExport.h"
#include "records/uGridLayout.h"
#include "tests/common/TestSupport.h"
#include "tests/common/XlsxRead.h"
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
using namespace xlsx_read;

// Gives each test its own database, prompt recorder, temporary folder and an open list of three
// accounts. Members are destroyed in reverse order, so ds goes before the database whose
// connection it uses.
class Export : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QTemporaryDir dir;
    TClientDataSet ds;

    void SetUp() override {
        // The three rows each carry a hard case: a name that looks like a formula, a name with
        // quotes, XML special characters and NULLs after it, and a Chinese name with a currency ID
        // that finds no match.
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE) "
               "VALUES (1, 205, 'C00001', '=1+2', 1, 5.5, '2024-03-01')");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE) "
               "VALUES (2, 205, 'C00002', 'Acme, \"Ltd\" <&>', 3, NULL, NULL)");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C00003', ?, 99)",
               {QString::fromUtf8("中文客户")});
        // The registry is shared by the whole process, so a dataset left by another test would be
        // found by name and still point at that test's database.
        TLookupRegistry::Instance().Clear();
        TClientDataSet* cur = TLookupRegistry::Instance().GetOrCreate("SYS_CURRENCY_ID_LOOKUP_CDS");
        cur->SetConnection(t.db());
        cur->SetCommandText("SELECT ID, CNAME FROM SYS_CURRENCY ORDER BY ID");
        cur->Open();

        ds.SetConnection(t.db());
        ds.SetCommandText("SELECT ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE FROM AR_ACCT ORDER BY ID");
        // Creates the fields before the dataset is opened, so that visibility, labels and the
        // lookup column can be set on them first.
        ds.FieldDefsUpdate();
        ds.FieldByName("ID")->SetVisible(false);
        ds.FieldByName("SYS_CURRENCY_ID")->SetVisible(false);
        // The position is the key's index plus one: SYS_CURRENCY_ID is at 3 in the select list, so
        // the lookup lands at 4 and pushes DISCTRATE to 5.
        ds.AddLookupField("SYS_CURRENCY_ID_LOOKUP", "SYS_CURRENCY_ID", "SYS_CURRENCY_ID_LOOKUP_CDS", "ID", "CNAME", 500,
                          ds.FieldIndex("SYS_CURRENCY_ID") + 1)
            ->SetDisplayLabel("Currency");
        // The labels differ from the field names on purpose: a header that used labels would fail
        // the comparison with Header.
        ds.FieldByName("NICKNAME")->SetDisplayLabel("Short Name");
        ds.FieldByName("NAME")->SetDisplayLabel("Customer Name");
        ds.FieldByName("DISCTRATE")->SetDisplayLabel("Discount %");
        ds.FieldByName("CREATEDATE")->SetDisplayLabel("Created");
        ds.Open();
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

// Every column by name in the dataset's order: hidden ID and SYS_CURRENCY_ID, the lookup after
// its key column; never the display labels.
const QStringList Header{"ID", "NICKNAME", "NAME", "SYS_CURRENCY_ID", "SYS_CURRENCY_ID_LOOKUP", "DISCTRATE", "CREATEDATE"};
}  // namespace

TEST_F(Export, AllRowsUnderEveryColumnsNameWithTextKeptAsText) {
    ds.SetRecNo(2);
    const auto cols = ExportColumnsOf(ds);
    const TExportResult r = ExportToXlsx(ds, "AR_ACCT", cols, nullptr, file("all.xlsx"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Rows, 3);
    EXPECT_EQ(ds.RecNo(), 2);  // the list's current row did not move

    expectValidWorkbook(file("all.xlsx"));
    const TSheet s = readXlsx(file("all.xlsx"));
    EXPECT_EQ(s.name, QStringLiteral("AR_ACCT"));
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.row(1, 8), Header + QStringList{""});
    // 2024-03-01 is day 45352 of the spreadsheet's calendar.
    EXPECT_EQ(s.row(2, 7), QStringList({"1", "C00001", "=1+2", "1", "Euro", "5.5", "45352"}));
    EXPECT_EQ(s.row(3, 7), QStringList({"2", "C00002", "Acme, \"Ltd\" <&>", "3", "Chinese Yuan", "", ""}));
    EXPECT_EQ(s.row(4, 7), QStringList({"3", "C00003", QString::fromUtf8("中文客户"), "99", "", "", ""}));
    EXPECT_EQ(s.formulas, 0);  // "=1+2" stays text
    // Titles, codes, names and lookups are text; keys, rates and dates are not.
    for (const char* ref : {"A1", "G1", "B2", "C2", "E2", "E3"}) EXPECT_EQ(s.types.value(ref), "s") << ref;
    for (const char* ref : {"A2", "D2", "F2", "G2", "D4"}) EXPECT_EQ(s.types.value(ref), "") << ref;
    EXPECT_EQ(s.cells.size(), 7 + 7 + 5 + 4);  // empty values leave no text
    EXPECT_TRUE(p.texts().isEmpty());
}

// Amounts, numbers and dates are cells a spreadsheet adds and sorts: numbers with their format
// (the column's own display mask where it has one), dates with a date format; their sum is the
// sum of the amounts.
TEST_F(Export, NumbersAndDatesAreCellsASumAdds) {
    for (int i = 1; i <= 3; ++i)
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, AMTGOODS, AMTTOTAL) VALUES (%1, 220, '00%1', DATE '2026-01-0%1', 1, 1, 1, "
                              "1.25, 100, ?)").arg(i),
               {QStringLiteral("%1.45").arg(1000 * i)});
    TClientDataSet inv;
    inv.SetConnection(t.db());
    inv.SetCommandText("SELECT ID, INVOICENO, INVOICEDATE, AMTGOODS, AMTTOTAL, XRATE, "
                      "CAST(INVOICEDATE AS TIMESTAMP) + 0.5625 AS STAMP FROM AR_TRAN ORDER BY ID");
    inv.FieldDefsUpdate();
    inv.FieldByName("AMTGOODS")->SetDisplayFormat("#,###,##0.00;(#,###,##0.00)");
    inv.Open();
    ASSERT_TRUE(ExportToXlsx(inv, "AR_TRAN", ExportColumnsOf(inv), nullptr, file("inv.xlsx")).Ok);
    expectValidWorkbook(file("inv.xlsx"));
    const TSheet s = readXlsx(file("inv.xlsx"));
    const TStyles st = readStyles(file("inv.xlsx"));
    struct Cell {
        const char* ref;
        const char* type;
        const char* value;
        const char* numFmt;
    };
    const Cell cells[] = {
        {"A2", "", "1", "0"},
        {"B2", "s", "001", ""},                                  // a number as typed stays text
        {"C2", "", "46023", "yyyy-mm-dd"},                       // 2026-01-01
        {"D2", "", "100", "#,###,##0.00;(#,###,##0.00)"},        // its own mask
        {"E2", "", "1000.45", "#,##0.00"},
        {"F2", "", "1.25", ""},
        {"G2", "", "46023.5625", "yyyy-mm-dd hh:mm:ss"},         // 13:30
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(s.types.value(c.ref), QLatin1String(c.type));
        EXPECT_EQ(s.cells.value(c.ref), QString::fromUtf8(c.value));
        EXPECT_EQ(st.look(c.ref).numFmt, QLatin1String(c.numFmt));
    }
    EXPECT_EQ(st.look("E3").font, "Arial") << "the columns' look stays";
    double sum = 0;
    for (int r = 2; r <= 4; ++r) sum += s.cells.value("E" + QString::number(r)).toDouble();
    EXPECT_DOUBLE_EQ(sum, 6001.35);
    EXPECT_EQ(st.look("G1").numFmt, "@") << "the titles stay text";
}
TEST_F(Export, TheGridsSortMarkNeverReachesTheSheet) {
    QString sortColumn;
    SortByColumn(ds, "NICKNAME", true, sortColumn);
    SortByColumn(ds, "NICKNAME", true, sortColumn);  // descending
    ASSERT_TRUE(ds.FieldByName("NICKNAME")->DisplayLabel().endsWith(SortMarkDesc));
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", ExportColumnsOf(ds), nullptr, file("sorted.xlsx")).Ok);
    const TSheet s = readXlsx(file("sorted.xlsx"));
    EXPECT_EQ(s.row(1, 7), Header);
    EXPECT_EQ(s.row(2, 2), QStringList({"3", "C00003"}));  // rows in the list's order
    EXPECT_EQ(s.row(4, 2), QStringList({"1", "C00001"}));
    for (const QString& v : s.cells)
        EXPECT_FALSE(v.contains(QChar(0x25B2)) || v.contains(QChar(0x25BC))) << v.toStdString();
}

TEST_F(Export, SelectedRowsInSelectionOrderAndNoneGivesTheHeaderOnly) {
    const auto cols = ExportColumnsOf(ds);
    // Positions count from 0, so this picks ID 3 and then ID 1, the reverse of the dataset's
    // order. An export that merely filtered the list would give them the other way round.
    const std::vector<TBookmark> picked{ds.BookmarkAt(2), ds.BookmarkAt(0)};
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", cols, &picked, file("sel.xlsx")).Ok);
    const TSheet s = readXlsx(file("sel.xlsx"));
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.row(2, 2), QStringList({"3", "C00003"}));
    EXPECT_EQ(s.row(3, 2), QStringList({"1", "C00001"}));

    const std::vector<TBookmark> none;
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", cols, &none, file("none.xlsx")).Ok);
    expectValidWorkbook(file("none.xlsx"));
    const TSheet h = readXlsx(file("none.xlsx"));
    EXPECT_EQ(h.rows, 1);
    EXPECT_EQ(h.row(1, 7), Header);
}

TEST_F(Export, ColumnsAToJAreArialTenWideAndCentredWithABoldFirstRow) {
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", ExportColumnsOf(ds), nullptr, file("look.xlsx")).Ok);
    const TStyles st = readStyles(file("look.xlsx"));
    // Goes to J although the data fills only A to G, because the formatting covers a fixed range
    // and not just the columns in use.
    for (char c = 'A'; c <= 'J'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const TStyles::Col* col = st.colOf(c - 'A' + 1);
        ASSERT_NE(col, nullptr);
        // The conversion to int drops the fraction that the padding adds, so any stored width from
        // 13 up to just under 14 passes.
        EXPECT_EQ(int(col->width), 13);  // stored with the program's padding, shown as 13
        // Covers the header, the first data row and the last one.
        for (int row : {1, 2, 4}) {
            const TCellLook l = st.look(QString(QChar(c)) + QString::number(row));
            EXPECT_EQ(l.font, QStringLiteral("Arial"));
            EXPECT_EQ(l.size, 10);
            EXPECT_TRUE(l.centred);
            EXPECT_EQ(l.bold, row == 1);  // A1 to J1, the empty H1 to J1 too
        }
        EXPECT_EQ(st.look(QString(QChar(c)) + "1").numFmt, QStringLiteral("@"));  // text
    }
    EXPECT_EQ(st.colOf(11), nullptr);  // K onwards keeps the defaults
}

TEST_F(Export, PasswordColumnIsNeverExported) {
    // The stored value has a recognisable text in it, so the search through the cells below would
    // find it in whatever column it ended up.
    t.exec("UPDATE SYS_USER SET PASSWD='$argon2id$secret-hash' WHERE ID=0");
    TClientDataSet users;
    users.SetConnection(t.db());
    users.SetCommandText("SELECT ID, CODE, PASSWD, NAME FROM SYS_USER ORDER BY ID");
    users.Open();
    users.FieldByName("PASSWD")->SetVisible(false);  // hidden columns are exported, this one never
    ASSERT_TRUE(ExportToXlsx(users, "SYS_USER", ExportColumnsOf(users), nullptr, file("users.xlsx")).Ok);
    const TSheet s = readXlsx(file("users.xlsx"));
    // With PASSWD left out, NAME moves up to the third column and the fourth is empty.
    EXPECT_EQ(s.row(1, 4), QStringList({"ID", "CODE", "NAME", ""}));
    for (const QString& v : s.cells) EXPECT_FALSE(v.contains("argon2id")) << v.toStdString();
    // Shows that data rows were written, so the search above did not pass on an empty sheet.
    EXPECT_EQ(s.cells.value("A2"), QStringLiteral("0"));
}

TEST_F(Export, AFileThatCannotBeWrittenIsReported) {
    const auto cols = ExportColumnsOf(ds);
    const QString missingDir = file("no/such/dir/x.xlsx");
    QDir(dir.path()).mkdir("taken.xlsx");  // a folder where the file should go
    for (const QString& target : {missingDir, file("taken.xlsx")}) {
        SCOPED_TRACE(target.toStdString());
        p.clear();
        EXPECT_FALSE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, target));
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_EQ(p.records[0].kind, QStringLiteral("error"));
        EXPECT_TRUE(p.records[0].text.startsWith(QStringLiteral("Cannot create Excel file: ") + target + " ("))
            << p.records[0].text.toStdString();
    }
    p.clear();
    EXPECT_FALSE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, "   "));
    EXPECT_EQ(p.texts(), QStringList{"Please enter the Excel file name you want to export to."});
    EXPECT_TRUE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, "  " + file("ok.xlsx") + " "));  // trimmed
    EXPECT_TRUE(QFile::exists(file("ok.xlsx")));
    // Written beside the target and moved in: an earlier file is replaced whole, and no
    // half-written or temporary file stays behind, after a failure neither.
    const qint64 before = QFileInfo(file("ok.xlsx")).size();
    EXPECT_TRUE(ExecuteExport(ds, "AR_ACCT", {cols.front()}, nullptr, file("ok.xlsx")));
    EXPECT_NE(QFileInfo(file("ok.xlsx")).size(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ok.xlsx"});

    // A pipe where the file should go is no file: refused and left as it is.
    ASSERT_EQ(QProcess::execute("mkfifo", {file("pipe.xlsx")}), 0);
    p.clear();
    EXPECT_FALSE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, file("pipe.xlsx")));
    EXPECT_EQ(p.texts(), QStringList{"Cannot create Excel file: " + file("pipe.xlsx") + " (not a regular file)"});
    EXPECT_FALSE(QFileInfo(file("pipe.xlsx")).isFile());
}

// The workbook is an .xlsx whatever the old name typed: ".xls" becomes ".xlsx", a bare name gets it.
TEST_F(Export, TheWorkbookIsNamedXlsx) {
    const auto cols = ExportColumnsOf(ds);
    struct Case {
        const char* typed;
        const char* written;
    };
    for (const Case c : {Case{"old.xls", "old.xlsx"}, Case{"OLD.XLS", "OLD.XLSx"}, Case{"bare", "bare.xlsx"},
                         Case{"kept.xlsx", "kept.xlsx"}}) {
        SCOPED_TRACE(c.typed);
        QString written;
        ASSERT_TRUE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, file(c.typed), &written));
        EXPECT_EQ(written, file(c.written));
        expectValidWorkbook(written);
        EXPECT_FALSE(QFile::exists(file(c.typed)) && QString(c.typed) != c.written);
    }
}
