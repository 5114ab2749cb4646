#pragma once
// Datasets written as one unit of work: their pending changes go to the database in one
// transaction (joining a caller's), and their change logs follow its fate. When the unit that
// owns the transaction commits, every dataset in it is merged (its changes become the rows as
// read); when the unit fails or is rolled back, every one is cancelled, so no dataset keeps
// keys of rows that were never written. A unit joined to a caller's unit hands its datasets to
// it on commit; joined to a bare transaction it leaves them for that caller to merge.
#include "core/uTransaction.h"
#include <QSqlDatabase>
#include <vector>

class TClientDataSet;

class TApplyUnit {
public:
    // Begins (or joins) the transaction on db. Throws DbError when it cannot be started.
    explicit TApplyUnit(const QSqlDatabase& db);
    // Not committed: the transaction is rolled back and every dataset of the unit cancelled.
    ~TApplyUnit();
    TApplyUnit(const TApplyUnit&) = delete;
    TApplyUnit& operator=(const TApplyUnit&) = delete;

    // Writes ds's pending changes inside the unit; ds belongs to the unit from then on.
    void Apply(TClientDataSet& ds);
    // ds is written inside the unit by someone else (a routine that applies it itself).
    void Include(TClientDataSet& ds);
    // Commits, then merges (the owner) or hands on (joined) the datasets, the last applied
    // first, so a detail is merged before its master reads it again. Throws DbError when the
    // commit fails; the datasets are cancelled then.
    void commit();
    // Undoes the unit now and cancels its datasets. Never throws.
    void rollback() noexcept;

    bool Outermost() const { return FTr.Outermost(); }
    const QSqlDatabase& Database() const { return FTr.Database(); }

private:
    void cancel() noexcept;
    TTransaction FTr;
    TApplyUnit* FParent = nullptr;
    std::vector<TClientDataSet*> FDataSets;
    bool FDone = false;
};
