#pragma once
// The binding object of a window (`Child_DS`, `Sub_DS`): names the dataset that data-aware
// controls show and edit, and relays its state and data changes to them.
#include "data/uClientDataSet.h"
#include <QObject>
#include <QPointer>
#include <vector>

class TFieldDataLink;

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr, TClientDataSet* dataSet = nullptr);
    ~TDataSource() override;

    TClientDataSet* DataSet() const { return FDataSet.data(); }
    void SetDataSet(TClientDataSet* ds);

    // A disabled source shows nothing and accepts no edits (as if the dataset were closed).
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    // No edits through controls; the dataset itself stays editable by code.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);

    // The dataset's state; Inactive without a dataset or while disabled.
    TDataSetState State() const;
    bool Active() const { return State() != TDataSetState::Inactive; }
    bool Inserting() const { return State() == TDataSetState::Insert; }
    bool Editing() const;  // edit or insert
    // Puts the dataset into edit mode unless it is already editing or inserting. False when the
    // source is inactive or read-only. Throws what the dataset throws (EAbort, DbError).
    bool Edit();
    // Writes every control's pending text into its field (before a post). Throws DbError when
    // a control holds text its field cannot take.
    void UpdateRecord();

signals:
    void stateChanged();            // the dataset's state (or the dataset, or Enabled) changed
    void dataChanged();             // current row moved or changed, rows re-read
    void fieldChanged(int fieldIndex);  // one field of the current row changed
    void dataSetChanged();          // another dataset was attached

private:
    friend class TFieldDataLink;
    void Attach();
    void Detach();
    void AddLink(TFieldDataLink* l);
    void RemoveLink(TFieldDataLink* l);

    QPointer<TClientDataSet> FDataSet;
    std::vector<QMetaObject::Connection> FConns;
    std::vector<TFieldDataLink*> FLinks;
    bool FEnabled = true;
    bool FReadOnly = false;
};
