#pragma once
// Printing documents through a template: one job holds its own template and its own list of
// documents, fetches exactly the columns the template's fields name, and lays the fields out on
// banded pages (header on every page, lines in the detail area, footer on each document's last
// page, page numbers per document). The pages go to the preview, a printer or a PDF through
// the page layer. Every caller (record windows, the designer, invoice-cli, the mail merge) uses
// its own job, so no print changes the template another caller has open.
#include "core/uPage.h"
#include "templates/uDoTemplate.h"
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class TdmMain;

inline const QString NoDocumentsText = QStringLiteral("Please select at lease one record to print");

// The document IDs of a comma-separated list: integers only (DbError otherwise), each once,
// ascending.
QList<qint64> ParseOrderInStr(const QString& ids);

// The refusal of a print whose documents are not all there: the missing IDs (the first few).
QString MissingDocumentsText(int docType, const QList<qint64>& ids);

// How a field's text is drawn, on paper and in the designer alike: its font, colour, alignment
// and wrapping.
TTextStyle FieldTextStyle(const TDoTemplateField& f);

class TDoPrintJob {
public:
    explicit TDoPrintJob(TdmMain& dm);

    // Loads the template with this ID; false when there is none. A template of another document
    // type than 4, 6, 8 or 10 is refused with InvalidDocTypeText (DbError).
    bool LoadDoTemplateId(qint64 templateId);
    void LoadTemplate(int docType, qint64 templateId);
    bool Loaded() const { return FTemplate.has_value(); }
    const TDoTemplate& Template() const { return *FTemplate; }
    const std::vector<TDoTemplateField>& Fields() const { return FFields; }
    // How each field's text is drawn, at the same index as Fields().
    const std::vector<TTextStyle>& Styles() const { return FStyles; }

    // The documents to print, comma-separated IDs (set by the caller before printing).
    QString OrderInStr;
    // Printed by "USER" fields.
    QString UserName;
    // A statement template's documents are customers: the day their statements are made on
    // (invalid: today) and the period's first day (invalid: the default of BuildStatement).
    QDate StatementDate;
    QDate StatementFrom;

    // The pages: with withOrder, one page sequence per document of OrderInStr (NoDocumentsText
    // when it is empty, MissingDocumentsText when any of them is not found); without, one page
    // of the business data. Throws DbError (nothing built)
    // for a layout that leaves no room for lines or a statement the database refuses. With out,
    // each document's pages are handed on as soon as it is laid out, and the job returned holds
    // none of them.
    TPageJob BuildPages(bool withOrder, const std::function<void(const TPageJob&, TPage&&)>& out = {});

    // The select lists as built (for tests and the designer): the header, lines and business-data
    // columns, each aliased per field.
    QString HeaderSelect() const;
    QString LinesSelect() const;
    QString FlagSelect() const;

private:
    struct TDoc;
    void CheckGeometry() const;
    QString FieldText(const TDoTemplateField& f, const QVariant& value, int pageNo) const;
    // The due date and tax base of an invoice header, under the aliases of the fields that print them.
    void AddDocumentValues(QVariantMap& header) const;
    // The documents of a statement template: one per customer and currency.
    void AddStatementDocs(std::vector<TDoc>& docs, const QList<qint64>& ids) const;
    // Places a band's visible fields from top, inside bandHeight; the lowest bottom of its wrapped
    // boxes below top.
    double PlaceBand(TPage& page, const QString& band, double top, double bandHeight, const QVariantMap& header,
                     const QVariantMap& line, const QVariantMap& flag, int pageNo) const;

    TdmMain* FDm;
    std::optional<TDoTemplate> FTemplate;
    std::vector<TDoTemplateField> FFields;
    std::vector<TTextStyle> FStyles;  // one per field: font, colour, alignment, wrap
    QStringList FAliases;             // one per field: its column's name in the results
};

// Template to PDF, for the mail merge and invoice-cli: loads the template, prints the listed
// documents into fileName (written whole or not at all) and gives the page count. Throws DbError
// with the text the windows would show.
int TemplateToPdf(TdmMain& dm, qint64 templateId, const QString& ids, const QString& fileName,
                  const QString& userName = QString());
