#pragma once
// The data dictionary: the pick lists the dictionary boxes offer. Dictionaries themselves come
// with the database or from the user-defined-field engine; here only their values change, each
// change written at once.
#include "data/uClientDataSet.h"

class TdmMain;

class TSysDictCore {
public:
    explicit TSysDictCore(TdmMain& dm);

    TClientDataSet Dict_CDS;  // SYS_DICT
    TClientDataSet Val_CDS;   // SYS_DICTVAL of the current dictionary

    // Closes and reopens both lists.
    void Open();

    // A value can be added only to a chosen dictionary, and changed or deleted only when one is
    // under the cursor: without them the row would belong to no dictionary.
    bool CanNew() const;
    bool CanModify() const;
    bool CanDelete() const { return CanModify(); }

    // The check before "Modify" and "New": false after telling the user why.
    bool ValueAccepted(const QString& text) const;
    // Each returns whether it wrote anything.
    bool Modify(const QString& text);
    bool New(const QString& text);
    bool Delete();

private:
    void ApplyOrUndo();
    TdmMain& FDm;
};
