#pragma once
// Binds one field of a data source's dataset to one control. Field -> control: dataChanged()
// whenever the shown value may differ (scroll, refresh, state change, change of that field).
// Control -> field: Modify() puts the dataset into edit mode and writes; the control is not
// told about its own write, so a value never echoes back into the control being typed into.
#include "data/uDataSource.h"
#include <QObject>
#include <QPointer>
#include <functional>

class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* parent = nullptr);
    ~TFieldDataLink() override;

    TDataSource* DataSource() const { return FSource.data(); }
    void SetDataSource(TDataSource* ds);
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);

    TClientDataSet* DataSet() const;
    // The bound field while the source is active; null otherwise or when the field is missing.
    TField* Field() const;
    bool Active() const;   // source enabled and its dataset open
    bool Editing() const;  // dataset in edit or insert state
    // The control's own read-only setting (the field's and the source's are added by CanModify).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);
    // True when a user edit may reach the field now or after Edit(): a data field that is not
    // read-only (link, source, field) of an open dataset with a row to edit.
    bool CanModify() const;

    QVariant Value() const;  // null when inactive
    QString Text() const;    // the field's text; empty when null or inactive

    // Puts the dataset into edit mode unless editing or inserting; false when not modifiable.
    bool Edit();
    // Control -> field. Returns false when the field cannot be modified. Throws what the dataset
    // throws (EAbort from a handler, DbError for a value the field cannot take).
    bool Modify(const QVariant& value);
    bool Modifying() const { return FModifying; }

    // Called by TDataSource::UpdateRecord: the control writes text it could not write before.
    std::function<void()> OnUpdateData;

signals:
    void dataChanged();   // show the field's value again
    void stateChanged();  // editability may have changed

private:
    friend class TDataSource;  // clears FSource when the source goes first
    void Notify();
    void NotifyState();
    void Connect();

    QPointer<TDataSource> FSource;
    std::vector<QMetaObject::Connection> FConns;
    QString FFieldName;
    bool FReadOnly = false;
    bool FModifying = false;
};
