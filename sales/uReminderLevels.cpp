/*
 * Reads the payment-reminder levels into a vector with one slot per level, checks that their days
 * rise, and finds the level an overdue invoice has reached. The check and the search skip levels
 * whose Used() is false, so a missing row needs no special case after loading.
 */
#include "sales/uReminderLevels.h"
#include "core/DbError.h"
#include <QSqlQuery>
#include <algorithm>

std::vector<TReminderLevel> LoadReminderLevels(const QSqlDatabase& db) {
    std::vector<TReminderLevel> levels(ReminderLevelCount);
    for (int i = 0; i < ReminderLevelCount; ++i) levels[size_t(i)].Level = i + 1;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT R.ID, R.NAME, R.DAYS, T.ID FROM SYS_REMINDER R "
                                             "LEFT JOIN SYS_MAILTEMPLATE T ON T.ID = R.SYS_MAILTEMPLATE_ID "
                                             "WHERE R.ID BETWEEN 1 AND ? ORDER BY R.ID"),
                          {ReminderLevelCount});
    while (q.next()) {
        // The WHERE clause limits the ID to 1..ReminderLevelCount, so ID - 1 stays inside the
        // vector: row 2 fills slot 1.
        TReminderLevel& l = levels[size_t(q.value(0).toInt() - 1)];
        l.Name = q.value(1).toString().trimmed();
        l.Days = q.value(2).isNull() ? 0 : std::max(0, q.value(2).toInt());
        l.TemplateId = q.value(3).isNull() ? 0 : q.value(3).toLongLong();
    }
    for (TReminderLevel& l : levels)
        if (l.Name.isEmpty()) l.Name = QStringLiteral("Reminder level %1").arg(l.Level);
    return levels;
}

QString CheckReminderLevels(const std::vector<TReminderLevel>& levels) {
    int last = 0;
    for (const TReminderLevel& l : levels) {
        if (!l.Used()) continue;
        // Levels that are off leave last unchanged: 7, off, 14 passes, while 7, off, 7 is refused
        // because equal days do not grow.
        if (l.Days <= last) return ReminderDaysOrderText;
        last = l.Days;
    }
    return {};
}

int ReachedReminderLevel(const std::vector<TReminderLevel>& levels, int daysOverdue) {
    int reached = 0;
    // With levels at 7, 14 and 30 days, an invoice 20 days overdue yields 2.
    for (const TReminderLevel& l : levels)
        if (l.Used() && daysOverdue >= l.Days) reached = std::max(reached, l.Level);
    return reached;
}

QList<QPair<qint64, QString>> ReminderTemplateChoices(const QSqlDatabase& db) {
    QList<QPair<qint64, QString>> out;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT M.ID, T.CAPTION FROM SYS_MAILTEMPLATE M JOIN SYS_TREEVIEW T ON "
                                             "T.ID = M.SYS_TREEVIEW_ID ORDER BY T.PARENTID, T.SIBLINGORDER, M.ID"));
    while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}
