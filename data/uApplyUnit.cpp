/*
 * Binds one transaction to the datasets written in it, using a per-thread list of open units. The
 * constructor searches that list, innermost first, for an enclosing unit on the same connection.
 * Apply and Include collect datasets until commit merges them or passes them to that parent, while
 * a rollback or failed commit cancels them.
 */
#include "data/uApplyUnit.h"
#include "data/uClientDataSet.h"
#include <algorithm>

namespace {
// The units open on this thread, innermost last: a joined unit finds its owner here.
thread_local std::vector<TApplyUnit*> OpenUnits;
}  // namespace

TApplyUnit::TApplyUnit(const QSqlDatabase& db) : FTr(db) {
    if (!FTr.Outermost())
        for (auto it = OpenUnits.rbegin(); it != OpenUnits.rend(); ++it)
            if ((*it)->Database().connectionName() == db.connectionName()) {
                FParent = *it;
                break;
            }
    OpenUnits.push_back(this);
}

TApplyUnit::~TApplyUnit() {
    OpenUnits.erase(std::remove(OpenUnits.begin(), OpenUnits.end(), this), OpenUnits.end());
    if (!FDone) rollback();
}

void TApplyUnit::Include(TClientDataSet& ds) {
    if (std::find(FDataSets.begin(), FDataSets.end(), &ds) == FDataSets.end()) FDataSets.push_back(&ds);
}

void TApplyUnit::Apply(TClientDataSet& ds) {
    Include(ds);
    ds.ApplyUpdates();
}

void TApplyUnit::commit() {
    try {
        FTr.commit();
    } catch (...) {
        // Set before the rethrow as well, so the destructor does not call rollback after a failed
        // commit.
        FDone = true;
        cancel();
        throw;
    }
    FDone = true;
    if (FParent) {
        for (TClientDataSet* ds : FDataSets) FParent->Include(*ds);
    } else if (FTr.Outermost()) {
        for (auto it = FDataSets.rbegin(); it != FDataSets.rend(); ++it) (*it)->MergeChangeLog();
    }
    FDataSets.clear();
}

void TApplyUnit::rollback() noexcept {
    FDone = true;
    FTr.rollback();
    cancel();
}

void TApplyUnit::cancel() noexcept {
    for (TClientDataSet* ds : FDataSets) ds->CancelApply();
    FDataSets.clear();
}
