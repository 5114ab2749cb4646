#pragma once
// The statement that writes one cached change back, built from plain values: no database and no
// dataset involved, so every form it takes can be checked on its own.
#include "data/uClientDataSet.h"
#include <QString>
#include <QVariant>
#include <vector>

enum class TApplyKind { Insert, Update, Delete };

struct TApplyColumn {
    QString Name;
    TFieldType Type = TFieldType::String;
    bool Key = false;      // locates the row when the update mode is WhereKey
    bool Written = true;   // a column of the update table: written, and compared under WhereAll
};

struct TApplyTable {
    QString Name;
    std::vector<TApplyColumn> Columns;
    TUpdateMode Mode = TUpdateMode::WhereKey;
    QString Returning;  // an insert reads this column back (the key a trigger assigns); empty: none
};

// One row's values, in the order of the table's columns.
struct TApplyRow {
    TApplyKind Kind = TApplyKind::Update;
    std::vector<QVariant> Orig;    // as read: finds the row (update, delete)
    std::vector<QVariant> Values;  // as now: what is written (insert, update)
};

struct TApplyStatement {
    QString Sql;  // empty when an update changes no column: nothing to run
    QVariantList Binds;
};

// Update: only the columns whose value changed are set. Insert: the written columns that are not
// null, so defaults and triggers fill the rest. Throws DbError when the row cannot be located
// (no key, an empty key, no column to compare) or a name is not a plain SQL name.
TApplyStatement BuildApplyStatement(const TApplyTable& table, const TApplyRow& row);
