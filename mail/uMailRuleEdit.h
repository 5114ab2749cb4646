#pragma once
// The assistant-rule editor's rules: SYS_MAILTYPE rows as a list in running order, the choices
// each field offers (status folders, the tables' date and flag columns, delivery types,
// templates), the assistant's own checks before a save, the save of the whole list in one
// transaction, and a dry run of the edited rules.
#include "mail/uMailAssistant.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <vector>

struct TMailRuleRow {
    qint64 Id = 0;  // 0: not stored yet
    QString Name;
    bool Enabled = false;
    bool IsForDo = false;
    QString Sign = QStringLiteral("=");
    QString OrderStatus;  // one status id, or "(id,id,...)" for IN / NOT IN
    QString DateField, FlagField;
    QString Days = QStringLiteral("0");
    int DoTypeId = 0;  // 0: any delivery type
    qint64 TemplateId = 0;
    bool operator==(const TMailRuleRow&) const = default;
};

// Every rule, in "TYPE" order.
std::vector<TMailRuleRow> LoadMailRuleRows(const QSqlDatabase& db);
// The rule as the assistant runs it (sent box from its template).
TMailRule MailRuleOf(const QSqlDatabase& db, const TMailRuleRow& row);

struct TMailRuleChoice {
    qint64 Id = 0;
    QString Caption;
};
// Mail templates by the caption of their tree node ("folder / template"); delivery types.
std::vector<TMailRuleChoice> MailTemplateChoices(const QSqlDatabase& db);
std::vector<TMailRuleChoice> DeliveryTypeChoices(const QSqlDatabase& db);

// The status ids of a stored ORDERSTATUS text ("351", "(352,353)"); empty when it is none.
QList<int> RuleStatusIds(const QString& orderStatus);
// The ORDERSTATUS text for ticked status folders under a comparison: a list for IN / NOT IN.
QString RuleStatusText(const QString& sign, const QList<int>& ids);

// What keeps the list from being saved, one line per fault: a rule without a name or an
// existing template, or one the assistant would refuse to run (BuildRuleQuery's reason).
QStringList MailRuleProblems(const QSqlDatabase& db, const std::vector<TMailRuleRow>& rows, const QDate& today);

// Checks, then writes the list in one transaction ("TYPE" follows the list, removedIds
// deleted, new rows get keys). Returns the problems when refused (nothing written); throws
// DbError when the write failed (rolled back, rows unchanged).
QStringList SaveMailRuleRows(const QSqlDatabase& db, std::vector<TMailRuleRow>& rows, const QList<qint64>& removedIds,
                             const QDate& today = QDate::currentDate());

// The due orders of every rule of the list as the assistant's dry run lists them, one line per
// rule (disabled rules too, marked); writes nothing.
QStringList DryRunMailRules(const QSqlDatabase& db, const std::vector<TMailRuleRow>& rows,
                            const QDate& today = QDate::currentDate());
