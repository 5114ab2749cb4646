#include "templates/uDoPrint.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include <QDate>
#include <QLocale>
#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <set>

namespace {
constexpr int IdsPerStatement = 200;
const QString HeaderBand = QStringLiteral("Header");
const QString DetailBand = QStringLiteral("Detail");
const QString FooterBand = QStringLiteral("Footer");
const QString TranSet = QStringLiteral("Tran_CDS");
const QString ItemSet = QStringLiteral("Item_CDS");
const QString FlagSet = QStringLiteral("Flag_CDS");
const QString DocIdColumn = QStringLiteral("DOC_ID_");

QString AliasOf(const TDoTemplateField& f) { return QStringLiteral("F%1_").arg(f.ID); }

QString ColumnOf(const TDoTemplateField& f) {
    const QString col = QuoteSqlName(f.DataField);
    return f.DataTable.isEmpty() ? col : QuoteSqlName(f.DataTable) + QLatin1Char('.') + col;
}

// The select list of one dataset: each field's column under an alias of its own, so two
// columns of one name from two joined tables each reach their own field.
QString SelectList(const std::vector<TDoTemplateField>& fields, const QString& dataSet, const QString& first) {
    QStringList cols;
    if (!first.isEmpty()) cols << first;
    for (const TDoTemplateField& f : fields)
        if (f.DataSet == dataSet) cols << ColumnOf(f) + QStringLiteral(" AS ") + AliasOf(f);
    return cols.join(QLatin1Char(','));
}

// A NUMERIC read exactly comes as text with all its decimals ("1234.5000"): without a mask the
// value reads as typed ("1234.5").
QVariant Tidy(const QSqlField& field, const QVariant& v) {
    if (v.isNull() || v.typeId() != QMetaType::QString || field.metaType().id() != QMetaType::Double) return v;
    QString s = v.toString();
    if (!s.contains(QLatin1Char('.'))) return s;
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

// The row's values by column name. The description is taken once per statement: the driver
// asks the database for it every time.
struct TColumns {
    QSqlRecord Record;
    QStringList Names;  // upper case, as the aliases are written
    explicit TColumns(const QSqlQuery& q) : Record(q.record()) {
        for (int i = 0; i < Record.count(); ++i) Names << Record.fieldName(i).toUpper();
    }
};

QVariantMap RowOf(const QSqlQuery& q, const TColumns& c) {
    QVariantMap m;
    for (int i = 0; i < c.Names.size(); ++i) m.insert(c.Names[i], Tidy(c.Record.field(i), q.value(i)));
    return m;
}

QSqlQuery Run(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    return q;
}

QString DefaultText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QString();
    return FormatValue(QString(), v);
}
}  // namespace

QString MissingDocumentsText(int docType, const QList<qint64>& ids) {
    constexpr qsizetype Shown = 20;
    QStringList named;
    for (qsizetype i = 0; i < std::min(ids.size(), Shown); ++i) named << QString::number(ids[i]);
    QString text = (docType == DocTypeReceipt ? QStringLiteral("Cannot find receipt ID: ") : QStringLiteral("Cannot find invoice ID: ")) +
                   named.join(QStringLiteral(", "));
    if (ids.size() > Shown) text += QStringLiteral(" and %1 more").arg(ids.size() - Shown);
    return text;
}

TTextStyle FieldTextStyle(const TDoTemplateField& f) {
    TTextStyle s;
    s.Font = FieldFont(f);
    s.Color = ColorOfName(f.FontColor);
    s.Align = f.RightAdj == 1 ? Qt::AlignRight : Qt::AlignLeft;
    s.Wrap = f.WordWrap == 1;
    return s;
}

QList<qint64> ParseOrderInStr(const QString& ids) {
    std::set<qint64> seen;
    for (const QString& part : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) throw DbError(QStringLiteral("Not a document number: ") + part.trimmed());
        seen.insert(id);
    }
    return QList<qint64>(seen.begin(), seen.end());
}

struct TDoPrintJob::TDoc {
    QVariantMap Header;
    std::vector<QVariantMap> Lines;
};

TDoPrintJob::TDoPrintJob(TdmMain& dm) : UserName(dm.Curr_User_Name), FDm(&dm) {}

bool TDoPrintJob::LoadDoTemplateId(qint64 templateId) {
    const std::optional<TDoTemplate> t = ReadDoTemplate(FDm->SQLConn_Main(), templateId);
    if (!t) return false;
    LoadTemplate(t->DocType, t->ID);
    return true;
}

void TDoPrintJob::LoadTemplate(int docType, qint64 templateId) {
    if (docType != DocTypeNone && docType != DocTypeInvoice && docType != DocTypeReceipt)
        throw DbError(InvalidDocTypeText);
    FTemplate = ReadDoTemplate(FDm->SQLConn_Main(), templateId);
    if (!FTemplate) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    FFields = ReadDoTemplateFields(FDm->SQLConn_Main(), templateId);
    FStyles.clear();
    FAliases.clear();
    for (const TDoTemplateField& f : FFields) {
        FStyles.push_back(FieldTextStyle(f));
        FAliases << AliasOf(f);
    }
    // Names reach the statements: every one is checked now, before anything is printed.
    for (const TDoTemplateField& f : FFields)
        if (f.DataSet == TranSet || f.DataSet == ItemSet || f.DataSet == FlagSet) {
            CheckSqlName(f.DataField);
            if (!f.DataTable.isEmpty()) CheckSqlName(f.DataTable);
        }
}

QString TDoPrintJob::HeaderSelect() const {
    switch (FTemplate ? FTemplate->DocType : 0) {
    case DocTypeInvoice:
        return QStringLiteral("SELECT ") + SelectList(FFields, TranSet, QStringLiteral("AR_TRAN.ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM AR_TRAN LEFT JOIN AR_ACCT ON AR_TRAN.AR_ACCT_ID=AR_ACCT.ID LEFT JOIN SYS_CURRENCY "
                              "ON AR_TRAN.SYS_CURRENCY_ID=SYS_CURRENCY.ID LEFT JOIN AR_TRANTYPE ON "
                              "AR_TRAN.AR_TRANTYPE_ID=AR_TRANTYPE.ID WHERE AR_TRAN.ID IN (%1) ORDER BY AR_TRAN.ID");
    case DocTypeReceipt:
        return QStringLiteral("SELECT ") + SelectList(FFields, TranSet, QStringLiteral("CB_TRAN.ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM CB_TRAN LEFT JOIN AR_ACCT ON CB_TRAN.AR_ACCT_ID=AR_ACCT.ID LEFT JOIN SYS_CURRENCY "
                              "ON CB_TRAN.SYS_CURRENCY_ID=SYS_CURRENCY.ID WHERE CB_TRAN.ID IN (%1) ORDER BY CB_TRAN.ID");
    default: return QString();
    }
}

QString TDoPrintJob::LinesSelect() const {
    // The lines of a batch of documents at once, each line with its document's ID.
    switch (FTemplate ? FTemplate->DocType : 0) {
    case DocTypeInvoice:
        return QStringLiteral("SELECT ") +
               SelectList(FFields, ItemSet, QStringLiteral("AR_TRANITEM.AR_TRAN_ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM AR_TRANITEM LEFT JOIN IC_ITEM ON AR_TRANITEM.IC_ITEM_ID =IC_ITEM.ID WHERE "
                              "AR_TRANITEM.AR_TRAN_ID IN (%1) ORDER BY AR_TRANITEM.AR_TRAN_ID, AR_TRANITEM.LINE");
    case DocTypeReceipt:
        return QStringLiteral("SELECT ") +
               SelectList(FFields, ItemSet, QStringLiteral("CB_TRANITEM.CB_TRAN_ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM CB_TRANITEM LEFT JOIN AR_TRAN ON CB_TRANITEM.AR_TRAN_ID=AR_TRAN.ID WHERE "
                              "CB_TRANITEM.CB_TRAN_ID IN (%1) ORDER BY CB_TRANITEM.CB_TRAN_ID, CB_TRANITEM.LINE");
    default: return QString();
    }
}

QString TDoPrintJob::FlagSelect() const {
    return QStringLiteral("SELECT ") + SelectList(FFields, FlagSet, QStringLiteral("SO_DOTEMPLATESETUP.ID AS ROW_ID_")) +
           QStringLiteral(" FROM SO_DOTEMPLATESETUP WHERE ID=(SELECT SO_DOTEMPLATE_ID FROM SYS)");
}

void TDoPrintJob::CheckGeometry() const {
    const TDoTemplate& t = *FTemplate;
    if (t.LineCount.isNull() || t.LineCount.toInt() < 1)
        throw DbError(QStringLiteral("\"Items per Page\" of template %1 must be at least 1.").arg(t.Name));
    const QSizeF page = PageSizeOf(t.PaperSize, t.Orientation, t.PageWidth, t.PageHeight);
    if (page.width() <= 0 || page.height() <= 0)
        throw DbError(QStringLiteral("Template %1 has no page size.").arg(t.Name));
    if (page.height() - t.HeaderHeight - t.FooterHeight < 1)
        throw DbError(QStringLiteral("The header and footer of template %1 leave no room for lines.").arg(t.Name));
}

QString TDoPrintJob::FieldText(const TDoTemplateField& f, const QVariant& value, int pageNo) const {
    if (f.DataSet == TranSet || f.DataSet == ItemSet || f.DataSet == FlagSet) {
        const QString text = f.FormatStr.isEmpty() ? DefaultText(value) : FormatValue(f.FormatStr, value);
        return f.Title == QLatin1String("ZIP") ? SpreadZip(text, f.Space) : text;
    }
    const QDate today = QDate::currentDate();
    const QString what = f.DataField.toUpper();
    if (what == QLatin1String("DATE"))
        return f.FormatStr.isEmpty() ? QLocale::system().toString(today, QLocale::ShortFormat) : FormatDate(f.FormatStr, today);
    if (what == QLatin1String("YEAR")) return today.toString(QStringLiteral("yyyy"));
    if (what == QLatin1String("MONTH")) return today.toString(QStringLiteral("MM"));
    if (what == QLatin1String("DAY")) return today.toString(QStringLiteral("dd"));
    if (what == QLatin1String("USER")) return UserName;
    if (what == QLatin1String("TICK")) return QStringLiteral("\u221A");
    if (what == QLatin1String("PAGENO")) return QString::number(pageNo);
    return QString();
}


namespace {
const QVariantMap& ValuesOf(const TDoTemplateField& f, const QVariantMap& header, const QVariantMap& line,
                            const QVariantMap& flag) {
    static const QVariantMap none;
    if (f.DataSet == TranSet) return header;
    if (f.DataSet == ItemSet) return line;
    if (f.DataSet == FlagSet) return flag;
    return none;
}
}  // namespace

double TDoPrintJob::PlaceBand(TPage& page, const QString& band, double top, const QVariantMap& header,
                              const QVariantMap& line, const QVariantMap& flag, int pageNo) const {
    double grown = 0;
    for (const TDoTemplateField& f : FFields) {
        if (f.Visible != 1 || f.GroupName != band) continue;
        const size_t index = size_t(&f - FFields.data());
        const QString text = FieldText(f, ValuesOf(f, header, line, flag).value(FAliases[index]), pageNo);
        if (text.isEmpty()) continue;
        const TTextStyle& style = FStyles[index];
        const double left = f.Left.toDouble(), y = top + f.Top.toDouble();
        // Rows without a size (added by user-defined fields) are as large as their text.
        const bool sized = !f.Width.isNull() && f.Width.toDouble() > 0;
        double width = sized ? f.Width.toDouble() : 0;
        double height = f.Height.isNull() ? 0 : f.Height.toDouble();
        double x = left;
        TTextStyle drawn = style;
        if (style.Wrap && sized) {
            // Wrapped inside the box, which grows downward to the text.
            height = std::max(height, MeasureText(text, style, width).height());
            grown = std::max(grown, f.Top.toDouble() + height);
        } else {
            // One line as long as the text (the text routine never cuts it); a right-aligned
            // box keeps its right edge. Rows without a size start where they stand.
            drawn.Wrap = false;
            if (!sized) width = 0;
        }
        page.Items.emplace_back(TPageText{QRectF(x, y, width, height), text, drawn});
    }
    return grown;
}


TPageJob TDoPrintJob::BuildPages(bool withOrder) {
    if (!FTemplate) throw DbError(QStringLiteral("No template is loaded"));
    const TDoTemplate& t = *FTemplate;
    CheckGeometry();
    const QSqlDatabase db = FDm->SQLConn_Main();

    TPageJob job;
    job.Title = t.Name;
    job.PageSize = PageSizeOf(t.PaperSize, t.Orientation, t.PageWidth, t.PageHeight);
    const double pageHeight = job.PageSize.height();
    const double detailTop = t.HeaderHeight;
    const double detailHeight = pageHeight - t.HeaderHeight - t.FooterHeight;
    const int lineCount = t.LineCount.toInt();
    // Rounded as the page is laid out; every page still takes its lineCount lines, even when
    // rounding up makes them a pixel or two taller than the area together.
    const double lineHeight = std::max(1.0, std::round(detailHeight / lineCount));
    const double detailBottom = detailTop + detailHeight + std::max(0.0, lineHeight * lineCount - detailHeight) + 0.01;

    std::shared_ptr<const TPicture> picture;
    if (t.PrintImg == 1) picture = TPicture::Load(TemplateImageFile(t.FileName));
    auto newPage = [&]() -> TPage& {
        job.Pages.emplace_back();
        if (picture) job.Pages.back().Items.emplace_back(TPagePicture{QRectF(QPointF(0, 0), picture->Size()), picture});
        return job.Pages.back();
    };

    QVariantMap flag;
    {
        QSqlQuery q = Run(db, FlagSelect());
        if (q.next()) flag = RowOf(q, TColumns(q));
    }

    std::vector<TDoc> docs;
    const bool documents = withOrder && (t.DocType == DocTypeInvoice || t.DocType == DocTypeReceipt);
    if (documents) {
        const QList<qint64> ids = ParseOrderInStr(OrderInStr);
        if (ids.isEmpty()) throw DbError(NoDocumentsText);
        const QString header = HeaderSelect(), linesSql = LinesSelect();
        QList<qint64> missing;
        for (qsizetype from = 0; from < ids.size(); from += IdsPerStatement) {
            QStringList part;
            for (qsizetype i = from; i < std::min<qsizetype>(ids.size(), from + IdsPerStatement); ++i)
                part << QString::number(ids[i]);
            const QString in = part.join(QLatin1Char(','));
            const size_t first = docs.size();
            QHash<qint64, size_t> byId;
            QSqlQuery q = Run(db, header.arg(in));
            const TColumns headerRecord(q);
            while (q.next()) {
                docs.push_back(TDoc{RowOf(q, headerRecord), {}});
                byId.insert(docs.back().Header.value(DocIdColumn).toLongLong(), docs.size() - 1);
            }
            for (qsizetype i = from; i < std::min<qsizetype>(ids.size(), from + IdsPerStatement); ++i)
                if (!byId.contains(ids[i])) missing << ids[i];
            if (docs.size() == first || !missing.isEmpty()) continue;
            QSqlQuery lines = Run(db, linesSql.arg(in));
            const TColumns lineRecord(lines);
            while (lines.next()) {
                QVariantMap line = RowOf(lines, lineRecord);
                const auto it = byId.constFind(line.value(DocIdColumn).toLongLong());
                if (it != byId.constEnd()) docs[*it].Lines.push_back(std::move(line));
            }
        }
        // A document deleted (or never there) is no reason to print the others without a word:
        // the whole print is refused, naming what is missing.
        if (!missing.isEmpty()) throw DbError(MissingDocumentsText(t.DocType, missing));
    } else {
        // The business data alone: one page, document fields empty.
        docs.push_back(TDoc{});
    }

    // A page number among the lines makes a line moved to the next page be laid out again.
    const bool detailPageNo = std::any_of(FFields.begin(), FFields.end(), [](const TDoTemplateField& f) {
        return f.Visible == 1 && f.GroupName == DetailBand && f.DataField.compare(QLatin1String("PAGENO"), Qt::CaseInsensitive) == 0;
    });
    for (const TDoc& d : docs) {
        int pageNo = 1;
        TPage* page = &newPage();
        PlaceBand(*page, HeaderBand, 0, d.Header, {}, flag, pageNo);
        double y = detailTop;
        int onPage = 0;
        for (const QVariantMap& line : d.Lines) {
            // Laid out once: its wrapped texts tell its height. A grown line is never taller
            // than the detail area; it never runs into the footer.
            TPage laid;
            const double h = std::min(std::max(lineHeight, PlaceBand(laid, DetailBand, 0, d.Header, line, flag, pageNo)), detailHeight);
            if (onPage > 0 && (y + h > detailBottom || onPage >= lineCount)) {
                ++pageNo;
                page = &newPage();
                PlaceBand(*page, HeaderBand, 0, d.Header, {}, flag, pageNo);
                y = detailTop;
                onPage = 0;
                if (detailPageNo) {
                    laid.Items.clear();
                    PlaceBand(laid, DetailBand, 0, d.Header, line, flag, pageNo);
                }
            }
            for (TPageItem& item : laid.Items) {
                if (auto* text = std::get_if<TPageText>(&item)) text->Rect.translate(0, y);
                page->Items.push_back(std::move(item));
            }
            y += h;
            ++onPage;
        }
        PlaceBand(*page, FooterBand, pageHeight - t.FooterHeight, d.Header, {}, flag, pageNo);
    }
    return job;
}

int TemplateToPdf(TdmMain& dm, qint64 templateId, const QString& ids, const QString& fileName, const QString& userName) {
    TDoPrintJob job(dm);
    if (!userName.isEmpty()) job.UserName = userName;
    if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    job.OrderInStr = ids;
    const TPageJob pages = job.BuildPages(true);
    QString error;
    if (!WritePdf(pages, fileName, &error)) throw DbError(error);
    return int(pages.Pages.size());
}
