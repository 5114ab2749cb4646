#pragma once
// The merge engine: a template's subject and body filled for one set of record keys, by plain
// text replacement of the captions listed in SYS_MAILMERGE. One TMailMerge is one run on one
// connection (the main one or a worker's): the catalogue is read once and every value statement
// is checked against the database's metadata, prepared once and reused for the run.
#include "mail/uMailParams.h"
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

inline const QString SendDateCaption = QStringLiteral("[Send Date]");
inline const QString SenderCaption = QStringLiteral("[Sender]");
inline const QString ShopNameCaption = QStringLiteral("[店铺名称]");
inline const QString MergeFormatErrorText = QStringLiteral("Error trying to format data");

// The replacement text of one value: null gives "", an empty format the value's own text, any
// other format the value as an exact four-decimal number through the mask formatter. When the
// value is no number (or the format fails) errText gets "column Error trying to format data:
// format" and the plain text is given.
QString FormatMergeValue(const QString& column, const QString& format, const QString& valueText, const QVariant& value,
                         QString* errText = nullptr);

class TMailMerge {
public:
    // How a format failure reaches the user: the windows show it through Prompt (the default),
    // the worker writes it to its log.
    using TReport = std::function<void(const QString&)>;
    // userName: the login's name for "[Sender]", copied by the caller (a worker has no data module).
    TMailMerge(const QSqlDatabase& db, const QString& userName, TReport formatError = {});
    ~TMailMerge();
    TMailMerge(const TMailMerge&) = delete;
    TMailMerge& operator=(const TMailMerge&) = delete;

    // "[Send Date]" gives this date (today unless set).
    QDate SendDate = QDate::currentDate();

    // Subject, Body and SysTreeViewIdSent of p from template templateId, merged for p's keys
    // (the body gets every merge field, the subject only the shop name). False when there is no
    // such template.
    bool LoadMailTemplate(TMailParams& p, qint64 templateId);
    // "SYS_FUNC" first, then every present key of p in the fixed order of the sources.
    QString MergeMailBody(const QString& text, const TMailParams& keys);
    // Every caption of one source replaced for one key; nothing for an absent key (except
    // "SYS_FUNC", which needs none). Throws DbError for a catalogue row naming a table or column
    // that is not in the database.
    // html: the text is an HTML body, so each value goes in escaped (a "<" of an address stays
    // text instead of opening a tag).
    QString MergeTableFields(const QString& text, const QVariant& key, const QString& source, bool html = false);
    // Every "[店铺名称]" of subject replaced by the shop's "site - shop" name, or by the shop name
    // of the template setup without a shop id.
    QString FillShopName(const QString& subject, const QVariant& shopId);

private:
    struct TField;
    struct TStatement;
    const QList<TField>& catalogue(const QString& source);
    TStatement& statement(const QString& table, const QString& keyColumn, const QString& valColumn,
                          const QString& caption);
    QString resolveTable(const QString& name, const QString& caption);
    QString resolveColumn(const QString& table, const QString& name, bool exact, const QString& caption);

    QSqlDatabase FDb;
    QString FUserName;
    TReport FFormatError;
    bool FCatalogueRead = false;
    QHash<QString, QList<TField>> FCatalogue;          // source -> rows in LOADORDER
    QHash<QString, QStringList> FColumns;              // table -> its columns (metadata)
    QHash<QString, std::shared_ptr<TStatement>> FStatements;
    std::unique_ptr<QSqlQuery> FShopQuery;
};

// A template row and its folder are written in the caller's unit when one is open (the template
// view makes the folder in the same transaction).
qint64 InsertMailTemplate(const QSqlDatabase& db, const QString& subject, const QString& body, int treeNodeId);
void DeleteMailTemplate(const QSqlDatabase& db, int treeNodeId);
