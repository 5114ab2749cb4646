#pragma once
// Every statement the program prepares on the engine, with the engine's plan for it, caught
// between the Qt driver and the client library: this binary exports its own isc_dsql_prepare,
// which the driver binds to before the library's, and which hands on to the library's.
#include <QString>
#include <QStringList>
#include <vector>

struct TPreparedStatement {
    QString Sql;
    QString Plan;  // empty for statements without one (inserts of values, blocks)
};

class TStatementRecorder {
public:
    TStatementRecorder();   // starts recording
    ~TStatementRecorder();  // stops
    std::vector<TPreparedStatement> Statements() const;
};

// The faults of a plan for a statement run once per document: a natural scan or a navigation
// along an index (ORDER) over a table that grows with the books. Empty when the plan is sound.
QStringList PlanFaults(const TPreparedStatement& s);
