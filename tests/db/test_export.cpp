// Spreadsheet export: the .xlsx written is opened back (unzip + the sheet and style XML) and read
// cell by cell: a header of every column's name, string cells only (never a formula), lookup cells
// as shown, selected rows in selection order, the column formatting, PASSWD never, failures
// reported.
#include "core/uLibProc.h"
#include "records/uExport.h"
#include "records/uGridLayout.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
// Runs the external unzip tool with -p, which sends the entry's bytes to standard output and
// leaves nothing on disk. If the entry is missing, the tool cannot start or the 30 seconds run
// out, no error is raised: the caller just gets whatever was printed, possibly nothing, and its
// XML reader stops early.
QByteArray unzipEntry(const QString& file, const QString& entry) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// The first sheet of a workbook as cell reference -> text, with what kind of cells it holds.
struct TSheet {
    QString name;
    // Only cells with a v element get an entry, so the size of this map counts the cells that hold
    // a value, not the cells present in the sheet.
    QMap<QString, QString> cells;
    // A cell without a t attribute adds an empty string here, so the list still has one entry per
    // c element.
    QStringList cellTypes;  // the t attribute of every cell
    int formulas = 0;
    // Counts row elements, the header row included.
    int rows = 0;
    // Reads the first cols cells of sheet row r, counted from 1: row(2, 3) gives A2, B2 and C2. An
    // absent cell comes back as an empty string, so absent and empty look the same. Columns are
    // single letters, which limits cols to 26.
    QStringList row(int r, int cols) const {
        QStringList out;
        for (int c = 0; c < cols; ++c) out << cells.value(QString(QChar('A' + c)) + QString::number(r));
        return out;
    }
};

TSheet readXlsx(const QString& file) {
    TSheet s;
    QStringList shared;
    // The shared strings have to be read first, because a cell of type "s" holds only an index
    // into this list. With the list ready, a cell holding 0 resolves to the first si element.
    QXmlStreamReader ss(unzipEntry(file, "xl/sharedStrings.xml"));
    while (!ss.atEnd()) {
        ss.readNext();
        // One si element is one string, but its text may be split over several t runs. The start
        // of si opens an empty entry and each t is appended to it, which keeps the list positions
        // equal to the indexes used by the cells.
        if (ss.isStartElement() && ss.name() == QLatin1String("si")) shared << QString();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t")) shared.last() += ss.readElementText();
    }
    QXmlStreamReader wb(unzipEntry(file, "xl/workbook.xml"));
    while (!wb.atEnd()) {
        wb.readNext();
        // The check for an empty name keeps the first sheet listed and ignores later ones.
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet") && s.name.isEmpty())
            s.name = wb.attributes().value("name").toString();
    }
    QXmlStreamReader x(unzipEntry(file, "xl/worksheets/sheet1.xml"));
    // Kept outside the loop because v is a child of c: the reference and type seen at the c
    // element are still needed when its value arrives some steps later.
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
            // An index beyond the shared list gives an empty string instead of stopping the test,
            // so such a cell shows up as a text mismatch.
            s.cells[ref] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        }
    }
    return s;
}

// What a cell looks like: its font and alignment through styles.xml, resolved the way a
// spreadsheet program does (cell style, else its column's style).
struct TCellLook {
    QString font;
    double size = 0;
    bool bold = false;
    bool centred = false;
    QString numFmt;  // the number format's code
};

struct TStyles {
    struct Font { QString name; double size = 0; bool bold = false; };
    struct Xf { int font = 0; bool centred = false; int numFmt = 0; };
    struct Col { int min = 0, max = 0; double width = 0; int style = 0; };
    // Fonts and cell formats are referred to by position, so fonts and xfs must keep the order in
    // which styles.xml lists them.
    std::vector<Font> fonts;
    std::vector<Xf> xfs;
    std::vector<Col> cols;
    QMap<int, QString> numFmts;    // custom number formats by id
    QMap<QString, int> cellStyle;  // cell reference -> xf index

    // Follows the chain from cell to xf to font. A cell's own style wins over its column's, and a
    // reference with neither falls back to xf 0. The at() calls throw on an index the style sheet
    // does not define, so a broken reference fails the test instead of reading past the vector.
    TCellLook look(const QString& ref) const {
        int xf = 0;
        if (cellStyle.contains(ref)) xf = cellStyle.value(ref);
        else if (const Col* c = colOf(ref.at(0).unicode() - 'A' + 1)) xf = c->style;
        TCellLook l;
        const Xf& x = xfs.at(size_t(xf));
        const Font& f = fonts.at(size_t(x.font));
        l.font = f.name;
        l.size = f.size;
        l.bold = f.bold;
        l.centred = x.centred;
        // Format 49 is answered directly because numFmts holds only formats declared in the file.
        // Any other undeclared id gives an empty code.
        l.numFmt = x.numFmt == 49 ? QStringLiteral("@") : numFmts.value(x.numFmt);
        return l;
    }
    // One col element may span several columns and both ends are inclusive: min 1 and max 10
    // answers for 1 to 10. The pointer refers into cols and is valid only while that vector is
    // unchanged; null means the column has no settings.
    const Col* colOf(int n) const {
        for (const Col& c : cols)
            if (n >= c.min && n <= c.max) return &c;
        return nullptr;
    }
};

TStyles readStyles(const QString& file) {
    TStyles st;
    QXmlStreamReader x(unzipEntry(file, "xl/styles.xml"));
    // The same element names occur in other sections of styles.xml, for example xf under
    // cellStyleXfs. Taking them only inside fonts and cellXfs keeps the positions in both vectors
    // right.
    bool inFonts = false, inXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        // End tags have to be handled before the next filter, which skips everything that is not a
        // start tag; otherwise the flags would stay set for the rest of the file.
        if (x.isEndElement() && x.name() == QLatin1String("fonts")) inFonts = false;
        if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) inXfs = false;
        if (!x.isStartElement()) continue;
        const auto a = x.attributes();
        // Each font or xf start tag appends an entry, and the child elements that follow fill in
        // the last one. A b element without a val attribute means bold, so only an explicit "0"
        // turns it off. The alignment starts as not centred and changes only if a child element
        // says so.
        if (x.name() == QLatin1String("fonts")) inFonts = true;
        else if (x.name() == QLatin1String("numFmt"))
            st.numFmts[a.value("numFmtId").toInt()] = a.value("formatCode").toString();
        else if (x.name() == QLatin1String("cellXfs")) inXfs = true;
        else if (inFonts && x.name() == QLatin1String("font")) st.fonts.emplace_back();
        else if (inFonts && x.name() == QLatin1String("b")) st.fonts.back().bold = a.value("val") != QLatin1String("0");
        else if (inFonts && x.name() == QLatin1String("sz")) st.fonts.back().size = a.value("val").toDouble();
        else if (inFonts && x.name() == QLatin1String("name")) st.fonts.back().name = a.value("val").toString();
        else if (inXfs && x.name() == QLatin1String("xf"))
            st.xfs.push_back({a.value("fontId").toInt(), false, a.value("numFmtId").toInt()});
        else if (inXfs && x.name() == QLatin1String("alignment"))
            st.xfs.back().centred = a.value("horizontal") == QLatin1String("center");
    }
    // The second pass reads the sheet itself, which is where columns and cells name the xf they
    // use. Cells without an s attribute are left out of cellStyle so that look() can tell them
    // from cells that name style 0.
    QXmlStreamReader sh(unzipEntry(file, "xl/worksheets/sheet1.xml"));
    while (!sh.atEnd()) {
        sh.readNext();
        if (!sh.isStartElement()) continue;
        const auto a = sh.attributes();
        if (sh.name() == QLatin1String("col"))
            st.cols.push_back({a.value("min").toInt(), a.value("max").toInt(), a.value("width").toDouble(),
                               a.value("style").toInt()});
        else if (sh.name() == QLatin1String("c") && a.hasAttribute("s"))
            st.cellStyle[a.value("r").toString()] = a.value("s").toInt();
    }
    return st;
}

// The archive is whole and holds the parts every spreadsheet program looks for first.
void expectValidWorkbook(const QString& file) {
    QProcess p;
    // The -t option makes unzip check each entry against its stored checksum, and a damaged
    // archive gives a non-zero exit code.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), file});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    // The first name reaches unzip as "[[]Content_Types].xml": the class "[[]" matches just the
    // opening bracket, and the rest is taken literally.
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        // unzip reads entry names as patterns: "[" opens a character class.
        const QByteArray xml = unzipEntry(file, QString::fromLatin1(part).replace("[C", "[[]C"));
        // A fatal assertion leaves only this helper. The calling test carries on, already marked
        // as failed.
        ASSERT_FALSE(xml.isEmpty()) << part;
        // Reading to the end is the well-formedness check: atEnd() also turns true on a parse
        // error, and hasError() then tells the two apart.
        QXmlStreamReader r(xml);
        while (!r.atEnd()) r.readNext();
        EXPECT_FALSE(r.hasError()) << part << ": " << r.errorString().toStdString();
    }
}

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

TEST_F(Export, AllRowsAsStringCellsUnderEveryColumnsName) {
    ds.SetRecNo(2);
    const auto cols = ExportColumnsOf(ds);
    // A null selection pointer means all rows. An empty selection is a different case and gives
    // only the header.
    const TExportResult r = ExportToXlsx(ds, "AR_ACCT", cols, nullptr, file("all.xlsx"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // The result counts data rows only, so 3 here goes with 4 rows in the sheet.
    EXPECT_EQ(r.Rows, 3);
    EXPECT_EQ(ds.RecNo(), 2);  // the list's current row did not move

    expectValidWorkbook(file("all.xlsx"));
    const TSheet s = readXlsx(file("all.xlsx"));
    EXPECT_EQ(s.name, QStringLiteral("AR_ACCT"));
    EXPECT_EQ(s.rows, 4);
    // Asks for eight cells although there are seven columns; the empty eighth shows that nothing
    // was written beyond them.
    EXPECT_EQ(s.row(1, 8), Header + QStringList{""});
    EXPECT_EQ(s.row(2, 7), QStringList({"1", "C00001", "=1+2", "1", "Euro", "5.5", "2024-03-01"}));
    EXPECT_EQ(s.row(3, 7), QStringList({"2", "C00002", "Acme, \"Ltd\" <&>", "3", "Chinese Yuan", "", ""}));
    // Key 99 has no currency, so the key itself is written and its lookup cell stays empty.
    EXPECT_EQ(s.row(4, 7), QStringList({"3", "C00003", QString::fromUtf8("中文客户"), "99", "", "", ""}));
    EXPECT_EQ(s.formulas, 0);  // "=1+2" stays text
    // An empty type is accepted for cells that carry formatting but no value.
    for (const QString& type : s.cellTypes) EXPECT_TRUE(type == "s" || type.isEmpty()) << type.toStdString();
    // The header and the first row are full with 7 each. The second row lacks discount and date,
    // leaving 5, and the third also lacks the lookup text, leaving 4: 23 in all.
    EXPECT_EQ(s.cells.size(), 7 + 7 + 5 + 4);  // empty values leave no text
    EXPECT_TRUE(p.texts().isEmpty());
}

TEST_F(Export, TheGridsSortMarkNeverReachesTheSheet) {
    QString sortColumn;
    // sortColumn carries the state between the two calls: repeating the same column reverses the
    // direction.
    SortByColumn(ds, "NICKNAME", true, sortColumn);
    SortByColumn(ds, "NICKNAME", true, sortColumn);  // descending
    // Makes sure the mark really is on the label; without it the checks below would pass and prove
    // nothing.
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
        // Clears the recorder so that the count of one below belongs to this target alone.
        p.clear();
        EXPECT_FALSE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, target));
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_EQ(p.records[0].kind, QStringLiteral("error"));
        // Only the fixed part up to the opening bracket is compared, since the reason that follows
        // differs between the two targets.
        EXPECT_TRUE(p.records[0].text.startsWith(QStringLiteral("Cannot create Excel file: ") + target + " ("))
            << p.records[0].text.toStdString();
    }
    p.clear();
    // A name of blanks only is empty after trimming and gets its own message instead of a file
    // error.
    EXPECT_FALSE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, "   "));
    EXPECT_EQ(p.texts(), QStringList{"Please enter the Excel file name you want to export to."});
    EXPECT_TRUE(ExecuteExport(ds, "AR_ACCT", cols, nullptr, "  " + file("ok.xlsx") + " "));  // trimmed
    EXPECT_TRUE(QFile::exists(file("ok.xlsx")));
    // Written beside the target and moved in: an earlier file is replaced whole, and no
    // half-written or temporary file stays behind, after a failure neither.
    const qint64 before = QFileInfo(file("ok.xlsx")).size();
    // Exporting a single column gives a file of another size, which shows that the earlier content
    // was really replaced.
    EXPECT_TRUE(ExecuteExport(ds, "AR_ACCT", {cols.front()}, nullptr, file("ok.xlsx")));
    EXPECT_NE(QFileInfo(file("ok.xlsx")).size(), before);
    // The filter leaves out the folder taken.xlsx but includes hidden files, so a temporary file
    // with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ok.xlsx"});
}
