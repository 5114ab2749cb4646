#pragma once
// Reading an .xlsx back without the library that wrote it: unzip and the sheet, shared-string
// and style XML, cell by cell, as a spreadsheet program resolves them (a cell's type, its value,
// its font, alignment and number format).
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>

namespace xlsx_read {
inline QByteArray unzipEntry(const QString& file, const QString& entry) {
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
    QMap<QString, QString> types;  // cell reference -> its t attribute ("s" text, "b" boolean, "" number)
    int formulas = 0;
    int rows = 0;
    QStringList row(int r, int cols) const {
        QStringList out;
        for (int c = 0; c < cols; ++c) out << cells.value(QString(QChar('A' + c)) + QString::number(r));
        return out;
    }
};

inline TSheet readXlsx(const QString& file) {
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
            s.types[ref] = type;
        } else if (x.name() == QLatin1String("f")) {
            ++s.formulas;
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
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
    std::vector<Font> fonts;
    std::vector<Xf> xfs;
    std::vector<Col> cols;
    QMap<int, QString> numFmts;    // custom number formats by id
    QMap<QString, int> cellStyle;  // cell reference -> xf index

    TCellLook look(const QString& ref) const {
        int xf = 0;
        if (cellStyle.contains(ref)) xf = cellStyle.value(ref);
        else if (const Col* c = colOf(ref.at(0).unicode() - 'A' + 1)) xf = c->style;
        if (xf < 0 || size_t(xf) >= xfs.size()) return {};
        TCellLook l;
        const Xf& x = xfs.at(size_t(xf));
        const Font& f = fonts.at(size_t(x.font));
        l.font = f.name;
        l.size = f.size;
        l.bold = f.bold;
        l.centred = x.centred;
        // The built-in codes a program may use instead of writing its own.
        static const QMap<int, QString> builtin{{0, QString()}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"},
                                                {14, "mm-dd-yy"}, {22, "m/d/yy h:mm"}, {49, "@"}};
        l.numFmt = numFmts.contains(x.numFmt) ? numFmts.value(x.numFmt) : builtin.value(x.numFmt);
        return l;
    }
    const Col* colOf(int n) const {
        for (const Col& c : cols)
            if (n >= c.min && n <= c.max) return &c;
        return nullptr;
    }
};

inline TStyles readStyles(const QString& file) {
    TStyles st;
    QXmlStreamReader x(unzipEntry(file, "xl/styles.xml"));
    bool inFonts = false, inXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == QLatin1String("fonts")) inFonts = false;
        if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) inXfs = false;
        if (!x.isStartElement()) continue;
        const auto a = x.attributes();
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
inline void expectValidWorkbook(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), file});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        // unzip reads entry names as patterns: "[" opens a character class.
        const QByteArray xml = unzipEntry(file, QString::fromLatin1(part).replace("[C", "[[]C"));
        ASSERT_FALSE(xml.isEmpty()) << part;
        QXmlStreamReader r(xml);
        while (!r.atEnd()) r.readNext();
        EXPECT_FALSE(r.hasError()) << part << ": " << r.errorString().toStdString();
    }
}

}  // namespace xlsx_read
