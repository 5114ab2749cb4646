#pragma once
// Quick add without widgets: one new customer, supplier or product, started with a new key, its
// folder, the next document number and the insert defaults, written in one step on save.
#include "data/uClientDataSet.h"
#include <QString>

class TdmMain;

class TQuickAddCore {
public:
    explicit TQuickAddCore(TdmMain& dm);
    TQuickAddCore(const TQuickAddCore&) = delete;
    TQuickAddCore& operator=(const TQuickAddCore&) = delete;

    // Opens the table's columns without rows and inserts one: ID from the table's generator,
    // SYS_TREEVIEW_ID := sysTreeViewId, fieldAutoNo := the next document number, then the field
    // settings (no user-defined fields) and the insert defaults.
    void Initialize(const QString& tableName, const QString& tableDesc, const QString& fieldAutoNo, int sysTreeViewId);
    // "Add New " + the table's description.
    QString Caption() const { return QStringLiteral("Add New ") + FTableDesc; }
    // Posts and writes the row; FAddedId := its ID. Throws what the dataset throws, leaving the
    // row pending and FAddedId at -1.
    void Save();

    TClientDataSet CDS;
    qint64 FAddedId = -1;
    const QString& TableName() const { return FTableName; }

private:
    TdmMain& FDm;
    QString FTableName;
    QString FTableDesc;
};
