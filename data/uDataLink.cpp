/*
 * Ties a control to one named field of a data source: signals of the source become two signals of
 * the link, and writes travel back through Modify(). SetDataSource() moves the registration from
 * the old source to the new one and rebuilds the connections before it announces the change, so
 * listeners already read the new source. The field is looked up by name when needed, not stored.
 */
#include "data/uDataLink.h"

TFieldDataLink::TFieldDataLink(QObject* parent) : QObject(parent) {}

TFieldDataLink::~TFieldDataLink() {
    if (TDataSource* s = FSource.data()) s->RemoveLink(this);
}

void TFieldDataLink::SetDataSource(TDataSource* ds) {
    if (FSource == ds) return;
    if (TDataSource* old = FSource.data()) old->RemoveLink(this);
    FSource = ds;
    if (ds) ds->AddLink(this);
    Connect();
    NotifyState();
    Notify();
}

void TFieldDataLink::SetFieldName(const QString& name) {
    if (FFieldName == name) return;
    FFieldName = name;
    NotifyState();
    Notify();
}

void TFieldDataLink::Connect() {
    // Old connections go first; otherwise a link moved to another source would still react to the
    // former one.
    for (const auto& c : FConns) disconnect(c);
    FConns.clear();
    TDataSource* s = FSource.data();
    if (!s) return;
    FConns.push_back(connect(s, &TDataSource::stateChanged, this, [this] {
        NotifyState();
        Notify();  // a cancel or an insert shows other values without a scroll
    }));
    FConns.push_back(connect(s, &TDataSource::dataChanged, this, &TFieldDataLink::Notify));
    FConns.push_back(connect(s, &TDataSource::fieldChanged, this, [this](int i) {
        // A change of field 3 leaves a link bound to field 5 silent, as it does a link whose field
        // is missing.
        const TField* f = Field();
        if (f && f->Index() == i) Notify();
    }));
    // Qt clears the QPointer before destroyed() is emitted, so listeners woken here already find
    // no source.
    FConns.push_back(connect(s, &QObject::destroyed, this, [this] {
        FConns.clear();
        NotifyState();
        Notify();
    }));
}

void TFieldDataLink::Notify() {
    if (!FModifying) emit dataChanged();
}

void TFieldDataLink::NotifyState() {
    if (!FModifying) emit stateChanged();
}

TClientDataSet* TFieldDataLink::DataSet() const {
    const TDataSource* s = FSource.data();
    return s ? s->DataSet() : nullptr;
}

bool TFieldDataLink::Active() const {
    const TDataSource* s = FSource.data();
    return s && s->Active();
}

bool TFieldDataLink::Editing() const {
    const TDataSource* s = FSource.data();
    return s && s->Editing();
}

TField* TFieldDataLink::Field() const {
    if (!Active() || FFieldName.isEmpty()) return nullptr;
    return DataSet()->FindField(FFieldName);
}

void TFieldDataLink::SetReadOnly(bool on) {
    if (FReadOnly == on) return;
    FReadOnly = on;
    NotifyState();
}

bool TFieldDataLink::CanModify() const {
    const TField* f = Field();
    if (!f || FReadOnly || FSource->ReadOnly() || f->ReadOnly() || f->FieldKind() != TFieldKind::Data) return false;
    // An empty browse dataset has no row to edit; rows come through New.
    return Editing() || !f->DataSet()->IsEmpty();
}

QVariant TFieldDataLink::Value() const {
    const TField* f = Field();
    // During an insert the dataset may still count as empty, yet the new row has values to show.
    if (!f || (f->DataSet()->IsEmpty() && !Editing())) return QVariant();
    return f->Value();
}

QString TFieldDataLink::Text() const {
    const TField* f = Field();
    if (!f || (f->DataSet()->IsEmpty() && !Editing())) return QString();
    return f->AsString();
}

bool TFieldDataLink::Edit() {
    if (!CanModify()) return false;
    return FSource->Edit();
}

bool TFieldDataLink::Modify(const QVariant& value) {
    if (!CanModify()) return false;
    // The control already shows the value: keep the notifications of our own write away from it.
    const bool was = FModifying;
    FModifying = true;
    try {
        if (!FSource->Edit()) {
            FModifying = was;
            return false;
        }
        Field()->SetValue(value);
    } catch (...) {
        FModifying = was;
        throw;
    }
    // The earlier value comes back, not plain false, so a nested Modify() leaves the outer one
    // muted.
    FModifying = was;
    return true;
}
