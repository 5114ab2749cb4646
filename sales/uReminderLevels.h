#pragma once
// The three payment-reminder levels (friendly, second, final) of SYS_REMINDER: how many days past
// its due date an invoice must be to reach each, and the mail template each level sends.
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <vector>

constexpr int ReminderLevelCount = 3;

struct TReminderLevel {
    int Level = 0;
    QString Name;
    int Days = 0;            // days past the due date; 0: the level is off
    qint64 TemplateId = 0;   // SYS_MAILTEMPLATE row; 0: the level is off
    bool Used() const { return Days > 0 && TemplateId > 0; }
};

// The levels 1..3 in order; a missing row, or one whose template is gone, comes back unused.
std::vector<TReminderLevel> LoadReminderLevels(const QSqlDatabase& db);
// Empty when the levels in use are fine, else the refusal: their days must grow level by level.
QString CheckReminderLevels(const std::vector<TReminderLevel>& levels);
inline const QString ReminderDaysOrderText =
    QStringLiteral("Reminder levels: the days past due must grow from one level to the next.");
// The highest level in use an invoice daysOverdue past its due date has reached; 0 for none.
int ReachedReminderLevel(const std::vector<TReminderLevel>& levels, int daysOverdue);
// The mail templates a level can send: (ID, the template's name in the template tree), in tree order.
QList<QPair<qint64, QString>> ReminderTemplateChoices(const QSqlDatabase& db);
