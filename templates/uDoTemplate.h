#pragma once
// Print templates as stored: the page row (SO_DOTEMPLATE), its catalogue of placeable fields
// (SO_DOTEMPLATEFIELD), the font-style and colour names the rows use, the background-picture
// rule, and copying and deleting a template with its fields.
#include <QColor>
#include <QFont>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class TdmMain;

// A statement prints one customer's account (AR_ACCT with its statement lines).
enum TDocType { DocTypeNone = 4, DocTypeInvoice = 6, DocTypeReceipt = 8, DocTypeStatement = 10 };
inline const QString InvalidDocTypeText = QStringLiteral("Invalid Template DocType");

struct TDoTemplate {
    qint64 ID = 0;
    qint64 SysTreeViewId = 0;
    QString Name;
    int DocType = 0;
    QString PaperSize;
    int PageWidth = 0, PageHeight = 0;
    int Orientation = 1;
    int HeaderHeight = 0, FooterHeight = 0;
    QVariant LineCount;  // null when not set
    QString FileName;
    int PrintImg = 0;
};

struct TDoTemplateField {
    qint64 ID = 0;
    QString GroupName;  // "Header", "Detail", "Footer"
    int OrderInGroup = 0;
    QString Title;
    QString DataSet;    // "Tran_CDS", "Item_CDS", "Flag_CDS", anything else: computed
    QString DataTable;
    QString DataField;
    int Visible = 0;
    int Space = 0;
    QString FontName, FontStyle, FontColor;
    QVariant FontSize;                     // null for fields a user-defined field added
    QVariant Left, Top, Width, Height;     // layout pixels; may be null likewise
    int WordWrap = 0, RightAdj = 0;
    QString FormatStr;  // for a "Caption" field: the text it prints
    QVariant SysObjectId;
    // TITLE of the field of the same band this one goes with: printed only when that one
    // prints something (a caption with its amount). Empty: printed on its own.
    QString PrintWith;
};

// The template row with this ID, or nothing.
std::optional<TDoTemplate> ReadDoTemplate(const QSqlDatabase& db, qint64 id);
// Its fields in the catalogue's order (TITLE, ORDERINGROUP).
std::vector<TDoTemplateField> ReadDoTemplateFields(const QSqlDatabase& db, qint64 templateId);

// --- Names of the stored font styles and colours ---------------------------------------------
const QStringList& FontStyleNames();
const QStringList& ColorNames();
void ApplyFontStyle(QFont& f, const QString& styleName);  // anything unknown is "Normal"
QString FontStyleName(const QFont& f);
QColor ColorOfName(const QString& name);  // anything unknown is the window-text colour
QString ColorName(const QColor& c);       // the window background: ""; unknown colours: "Black"
// The font a field prints in: its family, size, style and colour; the standard font ("Segoe UI"
// 9) where the row has none.
QFont FieldFont(const TDoTemplateField& f);

// The SPACE blanks between the characters of a "ZIP" value.
QString SpreadZip(const QString& value, int space);

// The background picture's file: the stored path when it exists, else the file of the same
// bare name in the template-images folder (never outside it); empty when neither exists.
QString TemplateImageFile(const QString& stored);

// --- Copy and delete --------------------------------------------------------------------------
// Copies the template of tree node fromTVId, fields included, to a new template on node
// toTVId named aName, in one transaction; the new template's ID. Throws DbError with
// "Copy failed, cannot find corresponding SO_DOTEMPLATE.ID for SYS_TREEVIEW_ID: n" when the
// node has no template.
qint64 CopyDoTemplate(TdmMain& dm, qint64 fromTVId, qint64 toTVId, const QString& aName);
// Deletes the template of tree node treeViewId with its fields, in one transaction (joining the
// caller's, which removes the tree node in the same unit).
void DeleteDoTemplate(TdmMain& dm, qint64 treeViewId);

// --- The designer's writes ----------------------------------------------------------------------
// The statement of a template's field rows, in the designer's order.
QString DoTemplateFieldsQuery(qint64 templateId);
// A band's height as the designer's splitter left it: HEADER_HEIGHT (header) or FOOTER_HEIGHT.
void SaveDoTemplateBandHeight(const QSqlDatabase& db, qint64 templateId, bool header, int height);
// A field's font in the stored names (FontStyleName, ColorName).
void SaveDoTemplateFieldFont(const QSqlDatabase& db, qint64 fieldId, const QString& family, int size,
                             const QString& style, const QString& color);
// The template of tree node treeViewId takes the node's new name.
void RenameDoTemplate(const QSqlDatabase& db, qint64 treeViewId, const QString& name);
