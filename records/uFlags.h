#pragma once
// Flags: small named pictures a user defines per table and puts on rows of its list. Applying
// a flag to many rows is one transaction that writes the flag column only.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <vector>

class TdmMain;

struct TFlag {
    qint64 ID = 0;
    QString Title;
    int ImgId = 0;   // picture set 1-15; anything else the system set
    int ImgIdx = 0;  // picture within its set
    int ReadOnly = 0;
};

inline const QString FlagColumn = QStringLiteral("SYS_TABLEFLAG_ID");

// The table's flags in ID order.
std::vector<TFlag> ReadFlags(const QSqlDatabase& db, const QString& table);
// Stores flagId (0 clears) in the flag column of the rows with these IDs, all or none.
void ApplyFlag(TdmMain& dm, const QString& table, const QList<qint64>& ids, qint64 flagId);
// A new flag of the table; its ID.
qint64 AddFlag(TdmMain& dm, const QString& table, const QString& title, int imgId, int imgIdx);
// Deletes a flag; false (nothing deleted) for a system flag. Rows that carry it keep its ID.
bool DeleteFlag(TdmMain& dm, qint64 flagId);
inline const QString SystemFlagText = QStringLiteral("Cannot delete system flags");
