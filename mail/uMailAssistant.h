#pragma once
// The mail assistant (job 2): for each enabled rule of SYS_MAILTYPE, the shop orders that are due
// get a mail merged from the rule's template into the Outbox, their flag column set and an
// order-log row, all three in one transaction per order.
#include "mail/uMailMerge.h"
#include "mail/uMailJobs.h"
#include "mail/uMailStore.h"
#include <QSqlQuery>
#include <memory>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

struct TMailJobContext;

struct TMailRule {
    qint64 Id = 0;
    QString Name;
    int Type = 0;
    bool IsForDo = false;
    QString Sign, OrderStatus, DateField, FlagField, Days;
    int DoTypeId = 0;
    qint64 TemplateId = 0;
    int SentBox = 0;
};

// The comparisons a rule may put between the order's status folder and its status ids.
const QStringList& MailRuleSigns();
// What BuildRuleQuery accepts as a rule's columns, from the live tables: the date columns of
// SO_ORDER (or SO_DO for a delivery date), and the integer columns of SO_ORDER that are no keys.
QStringList MailRuleDateColumns(const QSqlDatabase& db, bool forDo);
QStringList MailRuleFlagColumns(const QSqlDatabase& db);

// The enabled rules with an existing template, in "TYPE" order.
std::vector<TMailRule> LoadMailRules(const QSqlDatabase& db);

struct TRuleQuery {
    QString Sql;  // selects ID, AR_ACCT_ID, SYS_SHOP_ID, CB_TRAN_ID, SO_DO_ID of the due orders
    QVariantList Binds;
    QString FlagColumn;  // the checked, quoted flag column
};
// The rule's order query, built only from checked parts: the comparison from a fixed list, the
// status ids as integers, the date and flag columns as columns of the live tables (quoted), the
// days an integer; today and the delivery type bound. nullopt with the reason otherwise.
std::optional<TRuleQuery> BuildRuleQuery(const QSqlDatabase& db, const TMailRule& rule, const QDate& today,
                                         QString* reason);

// The text of column of table's row id; empty when there is no row. Names must be plain SQL names.
QString SelectFieldById(const QSqlDatabase& db, const QString& column, const QString& table, const QVariant& id);

class TMailAssistant {
public:
    using TLog = std::function<void(const QString&)>;
    // userId, userName: the login copied when the job started; sender: the default sending
    // account's login (GSender).
    TMailAssistant(const QSqlDatabase& db, int userId, const QString& userName, const QString& sender, TLog log,
                   std::function<bool()> stopRequested = {});
    ~TMailAssistant();

    // Every enabled rule; dryRun lists the due orders per rule and writes nothing.
    void GenerateMails(bool dryRun = false);
    void GenerateMailsForType(const TMailRule& rule, bool dryRun = false);

    QDate Today = QDate::currentDate();
    int Generated() const { return FGenerated; }
    int Failed() const { return FFailed; }

private:
    // What one batch of orders prepares: statements live no longer than its transaction.
    struct TBatch {
        TBatch(const QSqlDatabase& db, const QString& userName, const TLog& log);
        QString Email(const QVariant& acctId);
        void SetFlag(const QString& flagColumn, const QVariant& orderId);
        QSqlDatabase Db;
        TMailMerge Merge;
        TMailWriter Writer;
        TOrderLogWriter Log;
        std::unique_ptr<QSqlQuery> EmailQuery, FlagQuery;
        QString FlagColumn;
    };
    QSqlDatabase FDb;
    int FUserId;
    QString FUserName;
    QString FSender;
    TLog FLog;
    std::function<bool()> FStop;
    qint64 FBodyTemplateId = -1;  // the template whose body FBodyText holds
    QString FBodyText;
    int FGenerated = 0, FFailed = 0;
    bool stopping() const { return FStop && FStop(); }
};

// Job 2 on a worker's context: the sender from the default sending account, the user copied at
// the job's start.
void RunMailAssistantJob(TMailJobContext& ctx);
