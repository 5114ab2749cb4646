#include "templates/uDoPrint.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "sales/uArTranCalc.h"
#include "templates/uStatement.h"
#include <QDate>
#include <QLocale>
#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {
constexpr int IdsPerStatement = 200;
const QString HeaderBand = QStringLiteral("Header");
const QString DetailBand = QStringLiteral("Detail");
const QString FooterBand = QStringLiteral("Footer");
const QString TranSet = QStringLiteral("Tran_CDS");
const QString ItemSet = QStringLiteral("Item_CDS");
const QString FlagSet = QStringLiteral("Flag_CDS");
const QString CaptionSet = QStringLiteral("Caption");
// Computed from the invoice itself: the due date and the amount the taxes are computed on.
const QString DueDateValue = QStringLiteral("DUEDATE");
const QString TaxBaseValue = QStringLiteral("TAXBASE");
// The goods as printed: the printed total less the printed further amounts and taxes, so the
// printed rows add up to the printed total to the cent (four-decimal goods and taxes rounded
// one by one need not).
const QString SubtotalValue = QStringLiteral("SUBTOTAL");
const QString DocIdColumn = QStringLiteral("DOC_ID_");
// Computed for a statement: its date, period, currency, balances and open amounts by age.
const QString StmtDate = QStringLiteral("STMT_DATE"), StmtFrom = QStringLiteral("STMT_FROM"),
              StmtCurrency = QStringLiteral("STMT_CURRENCY"), StmtCurrencyName = QStringLiteral("STMT_CURRENCYNAME"),
              StmtOpening = QStringLiteral("STMT_OPENING"), StmtBalance = QStringLiteral("STMT_BALANCE"),
              StmtAgeTotal = QStringLiteral("STMT_AGETOTAL");
QString StmtAge(int bucket) { return QStringLiteral("STMT_AGE%1").arg(bucket); }
bool IsStatementValue(const QString& name) {
    static const QStringList names = [] {
        QStringList n{StmtDate, StmtFrom, StmtCurrency, StmtCurrencyName, StmtOpening, StmtBalance, StmtAgeTotal};
        for (int i = 0; i < StatementBucketCount; ++i) n << StmtAge(i);
        return n;
    }();
    return names.contains(name.toUpper());
}
// A statement line's columns, named by the DATAFIELD of its "Item_CDS" fields.
QVariant StatementLineValue(const TStatementLine& l, const QString& name) {
    const QString n = name.toUpper();
    auto money = [](Money m, bool blankZero) { return blankZero && m.isZero() ? QVariant() : QVariant::fromValue(m); };
    const bool opening = l.Kind == TStatementLine::Opening;
    if (n == QLatin1String("LINEDATE")) return l.Date;
    if (n == QLatin1String("LINETYPE")) return l.TypeName;
    if (n == QLatin1String("DOCNO")) return l.DocNo;
    if (n == QLatin1String("DUEDATE")) return l.DueDate.isValid() ? QVariant(l.DueDate) : QVariant();
    if (n == QLatin1String("CHARGE")) return opening ? QVariant() : money(l.Charge, true);
    if (n == QLatin1String("CREDIT")) return opening ? QVariant() : money(l.Credit, true);
    if (n == QLatin1String("BALANCE")) return money(l.Balance, false);
    return {};
}

// Field 12 becomes F12_. The capital F matters: values are looked up by this exact text among
// upper-cased column names.
QString AliasOf(const TDoTemplateField& f) { return QStringLiteral("F%1_").arg(f.ID); }

QString ColumnOf(const TDoTemplateField& f) {
    const QString col = QuoteSqlName(f.DataField);
    return f.DataTable.isEmpty() ? col : QuoteSqlName(f.DataTable) + QLatin1Char('.') + col;
}

// The select list of one dataset: each field's column under an alias of its own, so two
// columns of one name from two joined tables each reach their own field.
QString SelectList(const std::vector<TDoTemplateField>& fields, const QString& dataSet, const QString& first) {
    QStringList cols;
    // This column also keeps the list from being empty when the template has no field of the
    // dataset; "SELECT  FROM" would not run.
    if (!first.isEmpty()) cols << first;
    for (const TDoTemplateField& f : fields)
        if (f.DataSet == dataSet) cols << ColumnOf(f) + QStringLiteral(" AS ") + AliasOf(f);
    return cols.join(QLatin1Char(','));
}

// A NUMERIC read exactly comes as text with all its decimals ("1234.5000"): without a mask the
// value reads as typed ("1234.5").
QVariant Tidy(const QSqlField& field, const QVariant& v) {
    // Only text from a numeric column is trimmed; a code such as "10.50" in a character column
    // stays as stored.
    if (v.isNull() || v.typeId() != QMetaType::QString || field.metaType().id() != QMetaType::Double) return v;
    QString s = v.toString();
    // Without a decimal point the zeros belong to the number: "1200" must not become "12". With
    // one, "5.000" is cut to "5." and then to "5".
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

// Failures of prepare and exec are thrown with the statement's text. The precision policy is set
// before exec, since it does not change a result already fetched; it brings numbers as text, which
// spares them the rounding of a double.
QSqlQuery Run(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    return q;
}

bool IsDocumentValue(const TDoTemplateField& f) {
    return f.DataSet != TranSet && f.DataSet != ItemSet && f.DataSet != FlagSet && f.DataSet != CaptionSet &&
           (f.DataField.compare(DueDateValue, Qt::CaseInsensitive) == 0 ||
            f.DataField.compare(TaxBaseValue, Qt::CaseInsensitive) == 0 ||
            f.DataField.compare(SubtotalValue, Qt::CaseInsensitive) == 0 || IsStatementValue(f.DataField));
}

// What the computed invoice values are made of, fetched beside the template's own columns.
const QString InvoiceValueColumns = QStringLiteral(
    ",AR_TRAN.INVOICEDATE AS INVDATE_,AR_TRAN.TERM AS TERM_,AR_TRAN.DUEDATE AS DUE_,AR_TRAN.AMTGOODS AS GOODS_,AR_TRAN.AMTADD1 AS ADD_,"
    "AR_TRAN.AMTDEDUCT1 AS DEDUCT_,(SELECT SUM(I.AMOUNT) FROM AR_TRANITEM I WHERE I.AR_TRAN_ID=AR_TRAN.ID AND "
    "(I.TAXABLE=0 OR I.TAXABLE IS NULL)) AS NONTAX_,AR_TRAN.AMTTAX AS TAX_,AR_TRAN.AMTTAX1 AS TAX1_,"
    "AR_TRAN.AMTTOTAL AS TOTAL_");

// An amount to the cent as printed (half away from zero).
Money ToCents(const QVariant& v) { return Money::parse(Money::fromVariant(v).toString(2)).value_or(Money()); }

QString DefaultText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QString();
    return FormatValue(QString(), v);
}
}  // namespace

QString MissingDocumentsText(int docType, const QList<qint64>& ids) {
    constexpr qsizetype Shown = 20;
    QStringList named;
    for (qsizetype i = 0; i < std::min(ids.size(), Shown); ++i) named << QString::number(ids[i]);
    QString text = (docType == DocTypeReceipt     ? QStringLiteral("Cannot find receipt ID: ")
                    : docType == DocTypeStatement ? QStringLiteral("Cannot find customer ID: ")
                                                  : QStringLiteral("Cannot find invoice ID: ")) +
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

// The set drops repeats and sorts: "7,3,,7" gives 3 and 7, so a document is printed once and in ID
// order. Empty parts are skipped, but a part of blanks only is refused like any other text that is
// no number.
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

// One document to print: its header row and its lines in print order.
struct TDoPrintJob::TDoc {
    QVariantMap Header;
    std::vector<QVariantMap> Lines;
};

TDoPrintJob::TDoPrintJob(TdmMain& dm) : UserName(dm.Curr_User_Name), FDm(&dm) {}

// Returns false only when the template does not exist; a wrong document type or column name still
// throws from LoadTemplate.
bool TDoPrintJob::LoadDoTemplateId(qint64 templateId) {
    const std::optional<TDoTemplate> t = ReadDoTemplate(FDm->SQLConn_Main(), templateId);
    if (!t) return false;
    LoadTemplate(t->DocType, t->ID);
    return true;
}

void TDoPrintJob::LoadTemplate(int docType, qint64 templateId) {
    if (docType != DocTypeNone && docType != DocTypeInvoice && docType != DocTypeReceipt && docType != DocTypeStatement)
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
        return QStringLiteral("SELECT ") +
               SelectList(FFields, TranSet,
                          QStringLiteral("AR_TRAN.ID AS ") + DocIdColumn +
                              (std::any_of(FFields.begin(), FFields.end(), IsDocumentValue) ? InvoiceValueColumns : QString())) +
               QStringLiteral(" FROM AR_TRAN LEFT JOIN AR_ACCT ON AR_TRAN.AR_ACCT_ID=AR_ACCT.ID LEFT JOIN SYS_CURRENCY "
                              "ON AR_TRAN.SYS_CURRENCY_ID=SYS_CURRENCY.ID LEFT JOIN AR_TRANTYPE ON "
                              "AR_TRAN.AR_TRANTYPE_ID=AR_TRANTYPE.ID WHERE AR_TRAN.ID IN (%1) ORDER BY AR_TRAN.ID");
    case DocTypeReceipt:
        return QStringLiteral("SELECT ") + SelectList(FFields, TranSet, QStringLiteral("CB_TRAN.ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM CB_TRAN LEFT JOIN AR_ACCT ON CB_TRAN.AR_ACCT_ID=AR_ACCT.ID LEFT JOIN SYS_CURRENCY "
                              "ON CB_TRAN.SYS_CURRENCY_ID=SYS_CURRENCY.ID WHERE CB_TRAN.ID IN (%1) ORDER BY CB_TRAN.ID");
    case DocTypeStatement:
        // The customer; the currency is the statement section's (STMT_CURRENCY), not a join.
        return QStringLiteral("SELECT ") + SelectList(FFields, TranSet, QStringLiteral("AR_ACCT.ID AS ") + DocIdColumn) +
               QStringLiteral(" FROM AR_ACCT WHERE AR_ACCT.ID IN (%1) ORDER BY AR_ACCT.ID");
    default: return QString();
    }
}

// Ordered by document and then by LINE, so appending the rows as they are read keeps each
// document's lines in order.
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

// Reads the setup row that SYS points to, whichever template is loaded.
QString TDoPrintJob::FlagSelect() const {
    return QStringLiteral("SELECT ") + SelectList(FFields, FlagSet, QStringLiteral("SO_DOTEMPLATESETUP.ID AS ROW_ID_")) +
           QStringLiteral(" FROM SO_DOTEMPLATESETUP WHERE ID=(SELECT SO_DOTEMPLATE_ID FROM SYS)");
}

// Guards the arithmetic of BuildPages: the detail height is divided by the line count, so that
// must be 1 or more, and the bands must leave at least one unit between them.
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
    if (f.DataSet == CaptionSet) return f.FormatStr;
    if (f.DataSet == TranSet || f.DataSet == ItemSet || f.DataSet == FlagSet || IsDocumentValue(f)) {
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
    if (IsDocumentValue(f)) return header;
    return none;
}

bool Overlap(double left1, double right1, double left2, double right2) {
    return left1 < right2 && left2 < right1;
}
}  // namespace

void TDoPrintJob::AddDocumentValues(QVariantMap& header) const {
    if (header.isEmpty() || !header.contains(QStringLiteral("INVDATE_"))) return;
    const Money base = Money::fromVariant(header.value(QStringLiteral("GOODS_"))) +
                       Money::fromVariant(header.value(QStringLiteral("ADD_"))) -
                       Money::fromVariant(header.value(QStringLiteral("DEDUCT_"))) -
                       Money::fromVariant(header.value(QStringLiteral("NONTAX_")));
    const Money subtotal = ToCents(header.value(QStringLiteral("TOTAL_"))) - ToCents(header.value(QStringLiteral("ADD_"))) +
                           ToCents(header.value(QStringLiteral("DEDUCT_"))) - ToCents(header.value(QStringLiteral("TAX_"))) -
                           ToCents(header.value(QStringLiteral("TAX1_")));
    // The invoice's own due date when it has one (the user may have set it), else from its terms.
    const QVariant stored = header.value(QStringLiteral("DUE_"));
    const QDate due = stored.isValid() && !stored.isNull() && stored.toDate().isValid()
                          ? stored.toDate()
                          : DueDateFor(header.value(QStringLiteral("INVDATE_")).toDate(), header.value(QStringLiteral("TERM_")).toString());
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TDoTemplateField& f = FFields[i];
        if (!IsDocumentValue(f)) continue;
        if (f.DataField.compare(DueDateValue, Qt::CaseInsensitive) == 0) header.insert(FAliases[qsizetype(i)], due);
        else if (f.DataField.compare(SubtotalValue, Qt::CaseInsensitive) == 0) header.insert(FAliases[qsizetype(i)], subtotal.toString());
        else header.insert(FAliases[qsizetype(i)], base.toString());
    }
}

void TDoPrintJob::AddStatementDocs(std::vector<TDoc>& docs, const QList<qint64>& ids) const {
    const QSqlDatabase db = FDm->SQLConn_Main();
    const QString header = HeaderSelect();
    std::map<qint64, QVariantMap> customers;
    for (qsizetype from = 0; from < ids.size(); from += IdsPerStatement) {
        QStringList part;
        for (qsizetype i = from; i < std::min<qsizetype>(ids.size(), from + IdsPerStatement); ++i) part << QString::number(ids[i]);
        QSqlQuery q = Run(db, header.arg(part.join(QLatin1Char(','))));
        const TColumns record(q);
        while (q.next()) {
            QVariantMap row = RowOf(q, record);
            customers[row.value(DocIdColumn).toLongLong()] = std::move(row);
        }
    }
    QList<qint64> missing;
    for (qint64 id : ids)
        if (!customers.count(id)) missing << id;
    if (!missing.isEmpty()) throw DbError(MissingDocumentsText(DocTypeStatement, missing));

    for (qint64 id : ids) {
        const TStatement st = BuildStatement(db, id, StatementDate, StatementFrom);
        for (const TStatementSection& s : st.Sections) {
            TDoc doc{customers[id], {}};
            for (size_t i = 0; i < FFields.size(); ++i) {
                const TDoTemplateField& f = FFields[i];
                if (!IsDocumentValue(f)) continue;
                const QString what = f.DataField.toUpper();
                QVariant v;
                if (what == StmtDate) v = st.AsOf;
                else if (what == StmtFrom) v = st.From;
                else if (what == StmtCurrency) v = s.CurrencySymbol;
                else if (what == StmtCurrencyName) v = s.CurrencyName;
                else if (what == StmtOpening) v = QVariant::fromValue(s.Opening);
                else if (what == StmtBalance) v = QVariant::fromValue(s.Closing);
                else if (what == StmtAgeTotal) v = QVariant::fromValue(s.BucketTotal);
                else
                    for (int b = 0; b < StatementBucketCount; ++b)
                        if (what == StmtAge(b)) v = QVariant::fromValue(s.Buckets[size_t(b)]);
                doc.Header.insert(FAliases[qsizetype(i)], v);
            }
            for (const TStatementLine& l : s.Lines) {
                QVariantMap line;
                for (size_t i = 0; i < FFields.size(); ++i)
                    if (FFields[i].DataSet == ItemSet) line.insert(FAliases[qsizetype(i)], StatementLineValue(l, FFields[i].DataField));
                doc.Lines.push_back(std::move(line));
            }
            docs.push_back(std::move(doc));
        }
    }
}

double TDoPrintJob::PlaceBand(TPage& page, const QString& band, double top, double bandHeight,
                              const QVariantMap& header, const QVariantMap& line, const QVariantMap& flag,
                              int pageNo) const {
    // The band's placed fields with their texts.
    std::vector<size_t> fields;
    QHash<QString, size_t> byTitle;
    QHash<QString, std::vector<size_t>> with;  // a field's title -> the fields printed with it
    std::vector<QString> texts(FFields.size());
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TDoTemplateField& f = FFields[i];
        if (f.Visible != 1 || f.GroupName != band) continue;
        fields.push_back(i);
        byTitle.insert(f.Title, i);
        texts[i] = FieldText(f, ValuesOf(f, header, line, flag).value(FAliases[qsizetype(i)]), pageNo);
    }
    for (size_t i : fields)
        if (!FFields[i].PrintWith.isEmpty()) with[FFields[i].PrintWith].push_back(i);
    // A field prints its text when it has one and the field it goes with prints (a caption, rate
    // or base is left out with its amount; a field that goes with a missing one never prints).
    std::vector<int> prints(FFields.size(), -1);
    std::function<bool(size_t, int)> printsText = [&](size_t i, int depth) -> bool {
        if (prints[i] >= 0) return prints[i] == 1;
        bool yes = !texts[i].isEmpty();
        if (yes && !FFields[i].PrintWith.isEmpty()) {
            const auto it = byTitle.constFind(FFields[i].PrintWith);
            yes = depth < 8 && it != byTitle.constEnd() && *it != i && printsText(*it, depth + 1);
        }
        prints[i] = yes ? 1 : 0;
        return yes;
    };
    auto leftOf = [&](size_t i) { return FFields[i].Left.toDouble(); };
    auto rightOf = [&](size_t i) { return leftOf(i) + std::max(1.0, FFields[i].Width.toDouble()); };
    auto topOf = [&](size_t i) { return FFields[i].Top.toDouble(); };
    auto inRow = [&](size_t i) { return !FFields[i].PrintWith.isEmpty() || with.contains(FFields[i].Title); };

    // A row left out (an amount of zero with its caption) gives its place to the rows below it
    // in the same columns, so a totals block has no gaps. Fields outside rows stay where they are.
    std::vector<double> shift(FFields.size(), 0);
    for (size_t h : fields) {
        const auto deps = with.constFind(FFields[h].Title);
        if (deps == with.constEnd() || printsText(h, 0)) continue;
        double left = leftOf(h), right = rightOf(h);
        for (size_t d : *deps) left = std::min(left, leftOf(d)), right = std::max(right, rightOf(d));
        double next = -1;
        for (size_t j : fields) {
            if (j == h || !inRow(j) || FFields[j].PrintWith == FFields[h].Title || topOf(j) <= topOf(h)) continue;
            if (Overlap(left, right, leftOf(j), rightOf(j)) && (next < 0 || topOf(j) < next)) next = topOf(j);
        }
        if (next < 0) continue;
        for (size_t j : fields)
            if (inRow(j) && topOf(j) > topOf(h) && Overlap(left, right, leftOf(j), rightOf(j))) shift[j] += next - topOf(h);
    }

    std::vector<size_t> placed;
    for (size_t i : fields)
        if (printsText(i, 0)) placed.push_back(i);
    double grown = 0;
    for (size_t index : placed) {
        const TDoTemplateField& f = FFields[index];
        const TTextStyle& style = FStyles[index];
        const double y = topOf(index) - shift[index];
        // Rows without a size (added by user-defined fields) are as large as their text.
        const bool sized = !f.Width.isNull() && f.Width.toDouble() > 0;
        double width = sized ? f.Width.toDouble() : 0;
        double height = f.Height.isNull() ? 0 : f.Height.toDouble();
        // A text never runs over the next field below it in its columns, nor out of its band.
        double room = std::max(1.0, bandHeight - y);
        for (size_t j : placed) {
            const double below = topOf(j) - shift[j];
            if (j != index && below > y + 0.5 && Overlap(leftOf(index), rightOf(index), leftOf(j), rightOf(j)))
                room = std::min(room, below - y);
        }
        QString text = texts[index];
        TTextStyle drawn = style;
        if (style.Wrap && sized) {
            // Wrapped inside the box, which grows downward to the text as far as there is room.
            height = std::max(height, std::min(MeasureText(text, style, width).height(), room));
            text = FitText(text, style, width, height);
            grown = std::max(grown, y + height);
        } else {
            // One line cut at the box's far edge (a right-aligned box keeps its right edge).
            drawn.Wrap = false;
            if (sized) text = FitText(text, drawn, width, std::max(height, room));
            else width = 0;
        }
        page.Items.emplace_back(TPageText{QRectF(leftOf(index), top + y, width, height), text, drawn});
    }
    return grown;
}


TPageJob TDoPrintJob::BuildPages(bool withOrder, const std::function<void(const TPageJob&, TPage&&)>& out) {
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
    if (withOrder && t.DocType == DocTypeStatement) {
        const QList<qint64> ids = ParseOrderInStr(OrderInStr);
        if (ids.isEmpty()) throw DbError(NoDocumentsText);
        AddStatementDocs(docs, ids);
    } else if (documents) {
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
                AddDocumentValues(docs.back().Header);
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
        PlaceBand(*page, HeaderBand, 0, t.HeaderHeight, d.Header, {}, flag, pageNo);
        double y = detailTop;
        int onPage = 0;
        for (const QVariantMap& line : d.Lines) {
            // Laid out once: its wrapped texts tell its height. A grown line is never taller
            // than the detail area; it never runs into the footer.
            TPage laid;
            const double h = std::min(std::max(lineHeight, PlaceBand(laid, DetailBand, 0, detailHeight, d.Header, line, flag, pageNo)), detailHeight);
            if (onPage > 0 && (y + h > detailBottom || onPage >= lineCount)) {
                ++pageNo;
                page = &newPage();
                PlaceBand(*page, HeaderBand, 0, t.HeaderHeight, d.Header, {}, flag, pageNo);
                y = detailTop;
                onPage = 0;
                if (detailPageNo) {
                    laid.Items.clear();
                    PlaceBand(laid, DetailBand, 0, detailHeight, d.Header, line, flag, pageNo);
                }
            }
            for (TPageItem& item : laid.Items) {
                if (auto* text = std::get_if<TPageText>(&item)) text->Rect.translate(0, y);
                page->Items.push_back(std::move(item));
            }
            y += h;
            ++onPage;
        }
        PlaceBand(*page, FooterBand, pageHeight - t.FooterHeight, t.FooterHeight, d.Header, {}, flag, pageNo);
        if (out) {
            for (TPage& done : job.Pages) out(job, std::move(done));
            job.Pages.clear();
        }
    }
    return job;
}

int TemplateToPdf(TdmMain& dm, qint64 templateId, const QString& ids, const QString& fileName, const QString& userName) {
    // The template and every document read in one transaction: one commit instead of one per
    // query, and all documents as of one moment. A caller's open unit is used as it is, so a
    // failure here is the caller's to handle and does not fail its unit.
    std::optional<TTransaction> reads;
    if (!TTransaction::Active(dm.SQLConn_Main())) reads.emplace(dm.SQLConn_Main());
    TDoPrintJob job(dm);
    if (!userName.isEmpty()) job.UserName = userName;
    if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    job.OrderInStr = ids;
    // Each document's pages are painted while the next is laid out.
    std::unique_ptr<TPdfStream> pdf;
    QString error;
    int pages = 0;
    const TPageJob frame = job.BuildPages(true, [&](const TPageJob& laid, TPage&& page) {
        if (!pdf) {
            pdf = std::make_unique<TPdfStream>(fileName, laid.Title, laid.PageSize);
            if (!pdf->Open(&error)) throw DbError(error);
        }
        pdf->Add(std::move(page));
        ++pages;
    });
    if (reads) reads->commit();
    if (!pdf) {
        if (!WritePdf(frame, fileName, &error)) throw DbError(error);
        return std::max(1, frame.PageCount());
    }
    if (!pdf->Finish(&error)) throw DbError(error);
    return pages;
}
