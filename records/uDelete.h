#pragma once
// Cascading delete without widgets: the SYS_DEPENDENCY rules of a parent table, the dependent rows
// of one parent row under each rule, and the deletes that go with the parent row.
#include "data/uClientDataSet.h"
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

class TdmMain;

// One SYS_DEPENDENCY row. Every name in it has passed CheckSqlName.
struct TDependency {
    QString TableName, TableTitle, FKeyField;
    QString FNameField1, FNameField2, FNameTitle1, FNameTitle2;
    int FNameWidth1 = 0, FNameWidth2 = 0;
    int DelType = 0;
};

// The rules of parent table ptable in DELTYPE order. A rule naming something that is not a plain
// SQL name throws DbError: those names end up in statement text.
std::vector<TDependency> LoadDependencies(const QSqlDatabase& db, const QString& ptable);

// The dependent rows of a rule: ID and the shown columns, the parent's ID as the one parameter.
QString DependentRowsSql(const TDependency& d);

// The section caption of a rule with count rows.
QString GetDelTypeName(int aType, int count, const QString& tableTitle);

// Height of each grid when sections share a panel of panelHeight, 20 each for the captions and
// the splitters between them: (panelHeight - 20 x (sections - 1) - 20) / sections, rounded.
int DeleteSectionGridHeight(int panelHeight, int sections);

// A rule with rows for the parent row, and those rows (ID hidden, shown columns titled).
struct TDependencySection {
    TDependency Dep;
    std::unique_ptr<TClientDataSet> CDS;
    QString Caption;
};

// What deleting one parent row would do, read for the user to see.
class TDeleteCore {
public:
    TDeleteCore(TdmMain& dm, const QString& table, qint64 id);
    TDeleteCore(const TDeleteCore&) = delete;
    TDeleteCore& operator=(const TDeleteCore&) = delete;

    const QString PTable;
    const qint64 PId;
    std::vector<TDependencySection> Sections;  // the non-empty rules, DELTYPE order

    // Reads every rule and its rows, keeping the non-empty ones. True when a rule of DELTYPE above
    // 0 has rows: the user has to see them before anything goes.
    bool PopulateSubDependenciesNeedToShowForm();
    // Opens the rows of one rule; adds its section and returns true when there are any.
    bool CreateDependencyCDSNotEmpty(const TDependency& d);
    // False while a DELTYPE 3 section exists.
    bool DeleteAllowed() const;
    void FreeAllCDS() { Sections.clear(); }

private:
    TdmMain& FDm;
};

// The dependents' part of deleting parent row id of table, inside the caller's open transaction
// (it neither commits nor rolls back). The rules are read again here, since another workstation may
// have added rows since the user looked: rows under a DELTYPE 3 rule refuse the delete (DbError with
// that section's text); then the rows under DELTYPE 0 and 1 rules are deleted.
void DeleteSubDependencies(const QSqlDatabase& db, const QString& table, qint64 id);
