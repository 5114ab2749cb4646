// Spreadsheet export: the .xlsx written is opened back (unzip + the sheet XML) and read cell by
// cell: header of the list's titles, string cells only (never a formula), lookup cells as shown,
// selected rows in selection order, PASSWD never, failures reported.
#include "core/uLibProc.h"
#include "records/uExport.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
QByteArray unzipEntry(const QString& file, const QString& entry) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// The first sheet of a workbook as cell reference -> text, with what kind of cells it holds.
struct TSheet {
    QString name;
    QMap<QString, QString> cells;
    QStringList cellTypes;  // the t attribute of every cell
    int formulas = 0;
    int rows = 0;
    QStringList row(int r, int cols) const {
        QStringList out;
        for (int c = 0; c < cols; ++c) out << cells.value(QString(QChar('A' + c)) + QString::number(r));
        return out;
    }
};

TSheet readXlsx(const QString& file) {
    TSheet s;
    QStringList shared;
    QXmlStreamReader ss(unzipEntry(file, "xl/sharedStrings.xml"));
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == QLatin1String("si")) shared << QString();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t")) shared.last() += ss.readElementText();
    }
    QXmlStreamReader wb(unzipEntry(file, "xl/workbook.xml"));
    while (!wb.atEnd()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet") && s.name.isEmpty())
            s.name = wb.attributes().value("name").toString();
    }
    QXmlStreamReader x(unzipEntry(file, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("row")) ++s.rows;
        else if (x.name() == QLatin1String("c")) {
            ref = x.attributes().value("r").toString();
            type = x.attributes().value("t").toString();
            s.cellTypes << type;
        } else if (x.name() == QLatin1String("f")) {
            ++s.formulas;
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            s.cells[ref] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        }
    }
    return s;
}

class Export : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QTemporaryDir dir;
    TClientDataSet ds;

    void SetUp() override {
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE) "
               "VALUES (1, 205, 'C00001', '=1+2', 1, 5.5, '2024-03-01')");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE) "
               "VALUES (2, 205, 'C00002', 'Acme, \"Ltd\" <&>', 3, NULL, NULL)");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, SYS_CURRENCY_ID) VALUES (3, 205, 'C00003', ?, 99)",
               {QString::fromUtf8("中文客户")});
        TLookupRegistry::Instance().Clear();
        TClientDataSet* cur = TLookupRegistry::Instance().GetOrCreate("SYS_CURRENCY_ID_LOOKUP_CDS");
        cur->SetConnection(t.db());
        cur->SetCommandText("SELECT ID, CNAME FROM SYS_CURRENCY ORDER BY ID");
        cur->Open();

        ds.SetConnection(t.db());
        ds.SetCommandText("SELECT ID, NICKNAME, NAME, SYS_CURRENCY_ID, DISCTRATE, CREATEDATE FROM AR_ACCT ORDER BY ID");
        ds.FieldDefsUpdate();
        ds.FieldByName("ID")->SetVisible(false);
        ds.FieldByName("SYS_CURRENCY_ID")->SetVisible(false);
        ds.AddLookupField("SYS_CURRENCY_ID_LOOKUP", "SYS_CURRENCY_ID", "SYS_CURRENCY_ID_LOOKUP_CDS", "ID", "CNAME", 500,
                          ds.FieldIndex("SYS_CURRENCY_ID") + 1)
            ->SetDisplayLabel("Currency");
        ds.FieldByName("NICKNAME")->SetDisplayLabel("Short Name");
        ds.FieldByName("NAME")->SetDisplayLabel("Customer Name");
        ds.FieldByName("DISCTRATE")->SetDisplayLabel("Discount %");
        ds.FieldByName("CREATEDATE")->SetDisplayLabel("Created");
        ds.Open();
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

const QStringList Header{"Short Name", "Customer Name", "Currency", "Discount %", "Created"};
}  // namespace

TEST_F(Export, AllRowsAsStringCellsUnderTheListsTitles) {
    ds.SetRecNo(2);
    const auto cols = ExportColumnsOf(ds);
    const TExportResult r = ExportToXlsx(ds, "AR_ACCT", cols, nullptr, file("all.xlsx"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Rows, 3);
    EXPECT_EQ(ds.RecNo(), 2);  // the list's current row did not move

    const TSheet s = readXlsx(file("all.xlsx"));
    EXPECT_EQ(s.name, QStringLiteral("AR_ACCT"));
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.row(1, 5), Header);
    EXPECT_EQ(s.row(2, 5), QStringList({"C00001", "=1+2", "Euro", "5.5", "2024-03-01"}));
    EXPECT_EQ(s.row(3, 5), QStringList({"C00002", "Acme, \"Ltd\" <&>", "Chinese Yuan", "", ""}));
    EXPECT_EQ(s.row(4, 5), QStringList({"C00003", QString::fromUtf8("中文客户"), "", "", ""}));
    EXPECT_EQ(s.formulas, 0);  // "=1+2" stays text
    for (const QString& type : s.cellTypes) EXPECT_TRUE(type == "s" || type.isEmpty()) << type.toStdString();
    EXPECT_EQ(s.cells.size(), 5 + 5 + 3 + 2);  // empty values leave no text
    EXPECT_TRUE(p.texts().isEmpty());
}

TEST_F(Export, SelectedRowsInSelectionOrderAndNoneGivesTheHeaderOnly) {
    const auto cols = ExportColumnsOf(ds);
    const std::vector<TBookmark> picked{ds.BookmarkAt(2), ds.BookmarkAt(0)};
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", cols, &picked, file("sel.xlsx")).Ok);
    const TSheet s = readXlsx(file("sel.xlsx"));
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.row(2, 1), QStringList{"C00003"});
    EXPECT_EQ(s.row(3, 1), QStringList{"C00001"});

    const std::vector<TBookmark> none;
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", cols, &none, file("none.xlsx")).Ok);
    const TSheet h = readXlsx(file("none.xlsx"));
    EXPECT_EQ(h.rows, 1);
    EXPECT_EQ(h.row(1, 5), Header);
}

TEST_F(Export, ColumnsInTheGridsOrder) {
    const auto cols = ExportColumnsByName(ds, {"SYS_CURRENCY_ID_LOOKUP", "NICKNAME", "NOSUCH"});
    ASSERT_TRUE(ExportToXlsx(ds, "AR_ACCT", cols, nullptr, file("order.xlsx")).Ok);
    const TSheet s = readXlsx(file("order.xlsx"));
    EXPECT_EQ(s.row(1, 3), QStringList({"Currency", "Short Name", ""}));
    EXPECT_EQ(s.row(2, 2), QStringList({"Euro", "C00001"}));
}

TEST_F(Export, PasswordColumnIsNeverExported) {
    t.exec("UPDATE SYS_USER SET PASSWD='$argon2id$secret-hash' WHERE ID=0");
    TClientDataSet users;
    users.SetConnection(t.db());
    users.SetCommandText("SELECT ID, CODE, PASSWD, NAME FROM SYS_USER ORDER BY ID");
    users.Open();
    for (const auto& cols : {ExportColumnsOf(users), ExportColumnsByName(users, {"CODE", "PASSWD", "NAME"})}) {
        ASSERT_TRUE(ExportToXlsx(users, "SYS_USER", cols, nullptr, file("users.xlsx")).Ok);
        const TSheet s = readXlsx(file("users.xlsx"));
        EXPECT_FALSE(s.row(1, 4).contains("PASSWD"));
        for (const QString& v : s.cells) EXPECT_FALSE(v.contains("argon2id")) << v.toStdString();
        EXPECT_EQ(s.cells.value("A2"), cols.size() == 3 ? QStringLiteral("0") : QStringLiteral("ADMIN"));
    }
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
}
