#pragma once
// Mail filters: SYS_FILTER rows of TABLENAME 'SYS_MAILFILTER' choose the box of a downloaded
// mail; the first enabled row (by LOADORDER) that matches wins.
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <vector>

struct TMailFilterRule {
    QString Field1, Sign1, Value1, AndOr, Field2, Sign2, Value2;
    int BoxId = 0;
};

// One SYS_MAILFILTER row as the filter editor shows it, enabled or not.
struct TMailFilterRow {
    qint64 Id = 0;  // 0: not stored yet
    QString Name;
    bool Enabled = true;
    QString Field1 = QStringLiteral("SENDER"), Sign1 = QStringLiteral("LIKE"), Value1;
    QString AndOr = QStringLiteral("IGNORE");  // AND, OR; IGNORE: no second condition
    QString Field2 = QStringLiteral("IGNORE"), Sign2 = QStringLiteral("LIKE"), Value2;
    int BoxId = 44;
    bool operator==(const TMailFilterRow&) const = default;
};

// Every mail filter row, in LOADORDER.
std::vector<TMailFilterRow> LoadMailFilterRows(const QSqlDatabase& db);

class TMailFilters {
public:
    // The enabled filters in testing order.
    void Load(const QSqlDatabase& db);
    // The enabled rows of a list in list order: what the download would test once it is saved.
    void SetRows(const std::vector<TMailFilterRow>& rows);
    // The box of the first matching filter; false when none matches.
    bool Match(const QString& sender, const QString& receiver, const QString& subject, const QString& body,
               int& boxId) const;
    std::vector<TMailFilterRule> Rules;
};

// Reads the filters and matches one mail against them.
bool MatchMailFilters(const QSqlDatabase& db, const QString& sender, const QString& receiver, const QString& subject,
                      const QString& body, int& boxId);

// Where a mail goes: the box of the first matching filter and what that box is.
struct TMailRoute {
    bool Matched = false;  // false: the mail is not stored
    int BoxId = 0;
    bool BoxExists = false;
    bool Notification = false;
    QString SiteOrderNo;  // the shop-site folder of a notification box, as text
};

// The routing of the download: the filters, then the chosen box looked up (once per run). It
// only reads, so the filter editor's "Try" runs it over stored mails as well.
class TMailRouter {
public:
    TMailRouter(const QSqlDatabase& db, TMailFilters filters);
    TMailRoute Route(const QString& sender, const QString& receiver, const QString& subject, const QString& body);

private:
    struct TBox {
        bool Exists = false;
        bool Notification = false;
        int Site = 0;
    };
    QSqlDatabase FDb;
    TMailFilters FFilters;
    QHash<int, TBox> FBoxes;
};
