#pragma once
// Mail filters: SYS_FILTER rows of TABLENAME 'SYS_MAILFILTER' choose the box of a downloaded
// mail; the first enabled row (by LOADORDER) that matches wins.
#include <QSqlDatabase>
#include <QString>
#include <vector>

struct TMailFilterRule {
    QString Field1, Sign1, Value1, AndOr, Field2, Sign2, Value2;
    int BoxId = 0;
};

class TMailFilters {
public:
    // The enabled filters in testing order.
    void Load(const QSqlDatabase& db);
    // The box of the first matching filter; false when none matches.
    bool Match(const QString& sender, const QString& receiver, const QString& subject, const QString& body,
               int& boxId) const;
    std::vector<TMailFilterRule> Rules;
};

// Reads the filters and matches one mail against them.
bool MatchMailFilters(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& subject,
                      const QString& body, int& boxId);
