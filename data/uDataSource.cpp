/*
 * Stands between one dataset and the controls bound to it, passing on the dataset's signals while
 * enabled and keeping a list of the links. Switching datasets drops the old connections before
 * making new ones, then tells listeners to re-read everything. Neither the dataset nor the links
 * are owned: a QPointer follows the dataset's lifetime, and the destructor clears the links' way
 * back.
 */
#include "data/uDataSource.h"
#include "data/uDataLink.h"
#include <algorithm>

TDataSource::TDataSource(QObject* parent, TClientDataSet* dataSet) : QObject(parent) {
    if (dataSet) SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    Detach();
    // Links outlive their source in some windows (destruction order of siblings).
    for (TFieldDataLink* l : FLinks) l->FSource.clear();
}

void TDataSource::SetDataSet(TClientDataSet* ds) {
    if (FDataSet == ds) return;
    Detach();
    FDataSet = ds;
    Attach();
    emit dataSetChanged();
    emit stateChanged();
    emit dataChanged();
}

void TDataSource::Attach() {
    TClientDataSet* ds = FDataSet.data();
    if (!ds) return;
    FConns.push_back(connect(ds, &TClientDataSet::stateChanged, this, [this] {
        if (FEnabled) emit stateChanged();
    }));
    for (auto sig : {&TClientDataSet::scrolled, &TClientDataSet::refreshed})
        FConns.push_back(connect(ds, sig, this, [this] {
            if (FEnabled) emit dataChanged();
        }));
    FConns.push_back(connect(ds, &TClientDataSet::rowChanged, this, [this](int recIndex) {
        const TClientDataSet* d = FDataSet.data();
        // Controls show only the current row, so changes to others are dropped; RecNo 5 matches
        // index 4.
        if (FEnabled && d && recIndex == d->RecNo() - 1) emit dataChanged();
    }));
    FConns.push_back(connect(ds, &TClientDataSet::fieldChanged, this, [this](int i) {
        if (FEnabled) emit fieldChanged(i);
    }));
    FConns.push_back(connect(ds, &QObject::destroyed, this, [this] {
        // The connections die with the sender, so the list is just emptied. FDataSet is already
        // null here, so handlers that ask for the state get Inactive.
        FConns.clear();
        emit dataSetChanged();
        emit stateChanged();
        emit dataChanged();
    }));
}

void TDataSource::Detach() {
    for (const auto& c : FConns) disconnect(c);
    FConns.clear();
}

void TDataSource::SetEnabled(bool on) {
    if (FEnabled == on) return;
    // Set before the signals, since handlers calling State must see the new value.
    FEnabled = on;
    emit stateChanged();
    emit dataChanged();
}

void TDataSource::SetReadOnly(bool on) {
    if (FReadOnly == on) return;
    FReadOnly = on;
    emit stateChanged();
}

TDataSetState TDataSource::State() const {
    const TClientDataSet* ds = FDataSet.data();
    if (!ds || !FEnabled) return TDataSetState::Inactive;
    return ds->State();
}

bool TDataSource::Editing() const {
    const TDataSetState s = State();
    return s == TDataSetState::Edit || s == TDataSetState::Insert;
}

bool TDataSource::Edit() {
    if (!Active() || FReadOnly) return false;
    // A pending insert already counts as editing and is left as it is.
    if (!Editing()) FDataSet->Edit();
    return Editing();
}

void TDataSource::UpdateRecord() {
    const std::vector<TFieldDataLink*> links = FLinks;  // a handler may add or drop links
    for (TFieldDataLink* l : links)
        if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end() && l->OnUpdateData) l->OnUpdateData();
}

void TDataSource::AddLink(TFieldDataLink* l) {
    // Each link is kept once, so UpdateRecord calls it once.
    if (std::find(FLinks.begin(), FLinks.end(), l) == FLinks.end()) FLinks.push_back(l);
}

void TDataSource::RemoveLink(TFieldDataLink* l) { FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), l), FLinks.end()); }
