/*
 * Reads print templates and their field rows from SO_DOTEMPLATE and SO_DOTEMPLATEFIELD into
 * structs, turns stored style and colour names into Qt fonts and colours and back, and copies,
 * deletes and updates the rows. Columns are found by name; nulls become defaults on the way in,
 * except in the QVariant members, which keep them for the caller to test. One colour table serves
 * both directions of the name mapping, so its order matters. Copy and delete run their two writes
 * inside one TTransaction, while the Save and Rename functions issue a single UPDATE and open
 * none.
 */
#include "templates/uDoTemplate.h"
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Only a null takes def; text that is not a number still becomes 0, as toInt gives it.
int IntOf(const QVariant& v, int def = 0) { return v.isNull() ? def : v.toInt(); }

// A program running without a QGuiApplication has no application palette to ask, so it gets a
// default-built one; the cast also yields null when there is no application object.
QPalette Palette() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette(); }

// Rgb counts only when Role is -1; the palette rows leave it at 0, which does not mean black
// there.
struct TNamedColor {
    const char* Name;
    QRgb Rgb;  // for the fixed colours
    int Role;  // -1 fixed; else a palette role (with -2 meaning the disabled text colour)
};
// The names are stored data: FONTCOLOR holds them, so a renamed entry makes existing rows fall
// back to the window-text colour. The order is that of ColorNames, and ColorName takes the first
// entry that matches.
const TNamedColor NamedColors[] = {
    {"None", 0, QPalette::Window},        {"White", 0xFFFFFF, -1},       {"Silver", 0xC0C0C0, -1},
    {"Gray", 0x808080, -1},               {"GrayText", 0, -2},           {"Menu", 0, QPalette::Window},
    {"3DLight", 0, QPalette::Light},      {"BtnFace", 0, QPalette::Button}, {"BtnShadow", 0, QPalette::Dark},
    {"InfoBk", 0, QPalette::ToolTipBase}, {"Black", 0x000000, -1},       {"Green", 0x008000, -1},
    {"Maroon", 0x800000, -1},             {"Navy", 0x000080, -1},        {"Purple", 0x800080, -1},
    {"Teal", 0x008080, -1},               {"Red", 0xFF0000, -1},         {"Lime", 0x00FF00, -1},
    {"Yellow", 0xFFFF00, -1},             {"Blue", 0x0000FF, -1},
};

// Palette colours are looked up on every call, so they follow a change of the system theme. The
// two negative roles must be handled before the cast, as they are not QPalette roles.
QColor ColorOf(const TNamedColor& c) {
    if (c.Role == -1) return QColor(c.Rgb);
    const QPalette pal = Palette();
    if (c.Role == -2) return pal.color(QPalette::Disabled, QPalette::Text);
    return pal.color(QPalette::Active, QPalette::ColorRole(c.Role));
}

// The columns' positions, taken once per statement: the driver asks the database for the
// description every time it is wanted.
struct TFieldColumns {
    int ID, GroupName, OrderInGroup, Title, DataSet, DataTable, DataField, Visible, Space, FontName, FontStyle,
        FontColor, FontSize, Left, Top, Width, Height, WordWrap, RightAdj, FormatStr, SysObjectId, PrintWith;
    explicit TFieldColumns(const QSqlRecord& r) {
        // indexOf gives -1 for a column the result does not have.
        auto i = [&](const char* name) { return r.indexOf(QLatin1String(name)); };
        ID = i("ID"), GroupName = i("GROUPNAME"), OrderInGroup = i("ORDERINGROUP"), Title = i("TITLE");
        DataSet = i("DATASET"), DataTable = i("DATATABLE"), DataField = i("DATAFIELD"), Visible = i("VISIBLE");
        Space = i("SPACE"), FontName = i("FONTNAME"), FontStyle = i("FONTSTYLE"), FontColor = i("FONTCOLOR");
        FontSize = i("FONTSIZE"), Left = i("LEFT"), Top = i("TOP"), Width = i("WIDTH"), Height = i("HEIGHT");
        WordWrap = i("WORDWRAP"), RightAdj = i("RIGHTADJ"), FormatStr = i("FORMATSTR"), SysObjectId = i("SYS_OBJECT_ID");
        PrintWith = i("PRINTWITH");
    }
};

// Reads the row q stands on; c must come from the same statement, since its positions hold for
// that column order only. Table and field names are trimmed, while Title and FormatStr keep their
// blanks.
TDoTemplateField FieldOf(const QSqlQuery& q, const TFieldColumns& c) {
    TDoTemplateField f;
    f.ID = q.value(c.ID).toLongLong();
    f.GroupName = q.value(c.GroupName).toString();
    f.OrderInGroup = IntOf(q.value(c.OrderInGroup));
    f.Title = q.value(c.Title).toString();
    f.DataSet = q.value(c.DataSet).toString();
    f.DataTable = q.value(c.DataTable).toString().trimmed();
    f.DataField = q.value(c.DataField).toString().trimmed();
    f.Visible = IntOf(q.value(c.Visible));
    f.Space = IntOf(q.value(c.Space));
    f.FontName = q.value(c.FontName).toString();
    f.FontStyle = q.value(c.FontStyle).toString();
    f.FontColor = q.value(c.FontColor).toString();
    // Size and position stay QVariant, so a null remains distinct from a stored 0.
    f.FontSize = q.value(c.FontSize);
    f.Left = q.value(c.Left);
    f.Top = q.value(c.Top);
    f.Width = q.value(c.Width);
    f.Height = q.value(c.Height);
    f.WordWrap = IntOf(q.value(c.WordWrap));
    f.RightAdj = IntOf(q.value(c.RightAdj));
    f.FormatStr = q.value(c.FormatStr).toString();
    f.SysObjectId = q.value(c.SysObjectId);
    // PRINTWITH may be absent from the table; the member then stays empty, which means the field
    // prints on its own.
    if (c.PrintWith >= 0) f.PrintWith = q.value(c.PrintWith).toString().trimmed();
    return f;
}
}  // namespace

std::optional<TDoTemplate> ReadDoTemplate(const QSqlDatabase& db, qint64 id) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT * FROM SO_DOTEMPLATE WHERE ID=?"), {id});
    if (!q.next()) return std::nullopt;
    const QSqlRecord r = q.record();
    auto v = [&](const char* name) { return q.value(r.indexOf(QLatin1String(name))); };
    TDoTemplate t;
    t.ID = v("ID").toLongLong();
    t.SysTreeViewId = v("SYS_TREEVIEW_ID").toLongLong();
    t.Name = v("NAME").toString();
    t.DocType = IntOf(v("DOCTYPE"));
    t.PaperSize = v("PAPERSIZE").toString().trimmed();
    t.PageWidth = IntOf(v("PAGE_WIDTH"));
    t.PageHeight = IntOf(v("PAGE_HEIGHT"));
    // A null orientation reads as 1, the same default the struct has, and not as 0.
    t.Orientation = IntOf(v("ORIENTATION"), 1);
    t.HeaderHeight = IntOf(v("HEADER_HEIGHT"));
    t.FooterHeight = IntOf(v("FOOTER_HEIGHT"));
    t.LineCount = v("LINECOUNT");
    t.FileName = v("FILENAME").toString();
    t.PrintImg = IntOf(v("PRINTIMG"));
    return t;
}

std::vector<TDoTemplateField> ReadDoTemplateFields(const QSqlDatabase& db, qint64 templateId) {
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT * FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=? ORDER BY TITLE,ORDERINGROUP"),
                          {templateId});
    std::vector<TDoTemplateField> out;
    // The record is available once the statement has run, before the first next(), so an empty
    // result works too and gives an empty vector.
    const TFieldColumns columns(q.record());
    while (q.next()) out.push_back(FieldOf(q, columns));
    return out;
}

// --- Names ------------------------------------------------------------------------------------
const QStringList& FontStyleNames() {
    static const QStringList names = {QStringLiteral("Normal"),    QStringLiteral("Bold"),
                                      QStringLiteral("Italic"),    QStringLiteral("Bold Italic"),
                                      QStringLiteral("Underline"), QStringLiteral("Bold Underline"),
                                      QStringLiteral("Italic Underline")};
    // All three styles together have no name here, which is why FontStyleName turns that mix into
    // "Normal".
    return names;
}

const QStringList& ColorNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const TNamedColor& c : NamedColors) out << QString::fromLatin1(c.Name);
        return out;
    }();
    return names;
}

// The whole name must be in the list, in exact case, before its words count: "Bold Italic" sets
// two flags, while "Bold Strikeout" is unknown and sets none. Every flag is written, so nothing of
// the font's earlier style survives.
void ApplyFontStyle(QFont& f, const QString& name) {
    const bool known = FontStyleNames().contains(name);
    f.setBold(known && name.contains(QLatin1String("Bold")));
    f.setItalic(known && name.contains(QLatin1String("Italic")));
    f.setUnderline(known && name.contains(QLatin1String("Underline")));
    f.setStrikeOut(false);
}

QString FontStyleName(const QFont& f) {
    if (f.strikeOut() || (f.bold() && f.italic() && f.underline())) return QStringLiteral("Normal");
    // The parts are joined in the order the stored names use, so bold with underline gives "Bold
    // Underline", a name ApplyFontStyle knows.
    QStringList parts;
    if (f.bold()) parts << QStringLiteral("Bold");
    if (f.italic()) parts << QStringLiteral("Italic");
    if (f.underline()) parts << QStringLiteral("Underline");
    return parts.isEmpty() ? QStringLiteral("Normal") : parts.join(QLatin1Char(' '));
}

// The match is exact and case-sensitive; "red" is not found and gives the window-text colour.
QColor ColorOfName(const QString& name) {
    for (const TNamedColor& c : NamedColors)
        if (name == QLatin1String(c.Name)) return ColorOf(c);
    return Palette().color(QPalette::Active, QPalette::WindowText);
}

// The window background is tested first, so "None" and "Menu", which share that colour, are never
// returned. After that the first table entry wins: if the palette's button colour is C0C0C0, the
// answer is "Silver", not "BtnFace". Alpha plays no part in the comparison.
QString ColorName(const QColor& c) {
    if (c.rgb() == Palette().color(QPalette::Active, QPalette::Window).rgb()) return QString();
    for (const TNamedColor& n : NamedColors)
        if (ColorOf(n).rgb() == c.rgb()) return QString::fromLatin1(n.Name);
    return QStringLiteral("Black");
}

QFont FieldFont(const TDoTemplateField& f) {
    QFont font(f.FontName.trimmed().isEmpty() ? QStringLiteral("Segoe UI") : f.FontName.trimmed());
    // A size that is null, zero or negative becomes 9, because setPointSizeF needs a value above
    // zero; fractions such as 10.5 are kept.
    const double size = f.FontSize.isNull() || f.FontSize.toDouble() <= 0 ? 9.0 : f.FontSize.toDouble();
    font.setPointSizeF(size);
    ApplyFontStyle(font, f.FontStyle);
    return font;
}

// With space 2, "123" becomes "1  2  3": gaps stand between characters only, not at the ends.
QString SpreadZip(const QString& value, int space) {
    if (space <= 0 || value.size() < 2) return value;
    const QString gap(space, QLatin1Char(' '));
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A low surrogate is the second half of a character outside the basic plane; a gap before
        // it would split the pair and ruin the character.
        if (i > 0 && !value[i].isLowSurrogate()) out += gap;
        out += value[i];
    }
    return out;
}

QString TemplateImageFile(const QString& stored) {
    const QString path = stored.trimmed();
    if (path.isEmpty()) return QString();
    if (QFileInfo(path).isFile()) return path;
    // The bare name in the template-images folder; a name that would leave it is refused.
    QString name = path;
    // Both separators are searched whatever the platform, so a stored "C:\pics\logo.png" is cut to
    // "logo.png" everywhere. With neither present the result is -1 and the name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    // The name is empty here when the stored path ends in a separator.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    const QString candidate = QDir(GetTemplateImagesPath()).filePath(name);
    return QFileInfo(candidate).isFile() ? candidate : QString();
}

// --- Copy and delete --------------------------------------------------------------------------
qint64 CopyDoTemplate(TdmMain& dm, qint64 fromTVId, qint64 toTVId, const QString& aName) {
    const QSqlDatabase db = dm.SQLConn_Main();
    QSqlQuery src = ExecSql(db, QStringLiteral("SELECT ID,SYS_TREEVIEW_ID FROM SO_DOTEMPLATE WHERE SYS_TREEVIEW_ID=?"), {fromTVId});
    // Only the first row found is copied.
    if (!src.next() || src.value(1).toLongLong() != fromTVId)
        throw DbError(QStringLiteral("Copy failed, cannot find corresponding SO_DOTEMPLATE.ID for SYS_TREEVIEW_ID: %1").arg(fromTVId));
    const qint64 s = src.value(0).toLongLong();
    const qint64 n = dm.GetTableNextKey(QStringLiteral("SO_DOTEMPLATE"));
    // The template and its fields go in together or not at all.
    TTransaction tx(db);
    // The column list appears twice and must stay in step. It includes the margins, which
    // TDoTemplate does not hold; a new column left out here would be missing from copies without
    // any error.
    ExecSql(db,
            QStringLiteral("INSERT INTO SO_DOTEMPLATE (ID,SYS_TREEVIEW_ID, NAME, DOCTYPE, PAGE_WIDTH, PAGE_HEIGHT, "
                           "MARGIN_TOP, MARGIN_LEFT, ORIENTATION, FILENAME, PAPERSIZE, HEADER_HEIGHT, FOOTER_HEIGHT, "
                           "LINECOUNT, PRINTIMG) SELECT ?, ?, ?, DOCTYPE, PAGE_WIDTH, PAGE_HEIGHT, MARGIN_TOP, "
                           "MARGIN_LEFT, ORIENTATION, FILENAME, PAPERSIZE, HEADER_HEIGHT, FOOTER_HEIGHT, LINECOUNT, "
                           "PRINTIMG FROM SO_DOTEMPLATE WHERE ID=?"),
            {n, toTVId, aName, s});
    // Runs after the template row so that the new ID the fields refer to already exists. No field
    // ID is named, so the database has to supply it. LEFT is quoted because it is an SQL keyword.
    ExecSql(db,
            QStringLiteral("INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, ORDERINGROUP, TITLE, DATASET,\n"
                           "DATATABLE, DATAFIELD, VISIBLE, SPACE, FONTNAME, FONTSTYLE, FONTSIZE, FONTCOLOR, \"LEFT\",\n"
                           "TOP, WIDTH, HEIGHT, WORDWRAP, RIGHTADJ, FORMATSTR, SYS_OBJECT_ID, PRINTWITH)\n"
                           "SELECT ?, GROUPNAME, ORDERINGROUP, TITLE, DATASET, DATATABLE, DATAFIELD, VISIBLE, SPACE,\n"
                           "FONTNAME, FONTSTYLE, FONTSIZE, FONTCOLOR, \"LEFT\", TOP, WIDTH, HEIGHT, WORDWRAP, RIGHTADJ,\n"
                           "FORMATSTR, SYS_OBJECT_ID, PRINTWITH\n"
                           "FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=?"),
            {n, s});
    tx.commit();
    return n;
}

void DeleteDoTemplate(TdmMain& dm, qint64 treeViewId) {
    const QSqlDatabase db = dm.SQLConn_Main();
    TTransaction tx(db);
    // The fields go first, because the subselect finds them through the template row; in the
    // reverse order it would find nothing and leave them behind. It expects one template per node
    // at most. A node without a template deletes nothing and raises no error.
    ExecSql(db,
            QStringLiteral("DELETE FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=(SELECT ID FROM SO_DOTEMPLATE WHERE "
                           "SYS_TREEVIEW_ID=?)"),
            {treeViewId});
    ExecSql(db, QStringLiteral("DELETE FROM SO_DOTEMPLATE WHERE SYS_TREEVIEW_ID=?"), {treeViewId});
    tx.commit();
}

// Gives the statement as text with the ID written in, which needs no quoting as it is an integer.
// The ORDER BY must stay the same as in ReadDoTemplateFields for both to list fields alike.
QString DoTemplateFieldsQuery(qint64 templateId) {
    return QStringLiteral("SELECT * FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=%1 ORDER BY TITLE,ORDERINGROUP").arg(templateId);
}

void SaveDoTemplateBandHeight(const QSqlDatabase& db, qint64 templateId, bool header, int height) {
    // A column name cannot be a bound parameter, hence two full statements.
    ExecSql(db, header ? QStringLiteral("UPDATE SO_DOTEMPLATE SET HEADER_HEIGHT=? WHERE ID=?")
                       : QStringLiteral("UPDATE SO_DOTEMPLATE SET FOOTER_HEIGHT=? WHERE ID=?"),
            {height, templateId});
}

void SaveDoTemplateFieldFont(const QSqlDatabase& db, qint64 fieldId, const QString& family, int size,
                             const QString& style, const QString& color) {
    // All four columns are written together, so the caller must pass the unchanged values as well.
    ExecSql(db, QStringLiteral("UPDATE SO_DOTEMPLATEFIELD SET FONTNAME=?, FONTSIZE=?, FONTSTYLE=?, FONTCOLOR=? WHERE ID=?"),
            {family, size, style, color, fieldId});
}

// Finds the row by tree node, not by template ID; a node without a template is left as it is.
void RenameDoTemplate(const QSqlDatabase& db, qint64 treeViewId, const QString& name) {
    ExecSql(db, QStringLiteral("UPDATE SO_DOTEMPLATE SET NAME=? WHERE SYS_TREEVIEW_ID=?"), {name, treeViewId});
}
