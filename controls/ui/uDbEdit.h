#pragma once
// A one-line text box bound to one field. It shows the field's display text (its display
// format) and, while focused, its plain edit text. Typing puts the dataset into edit mode and
// writes the field at once; text the field cannot take yet (a half-typed number) stays pending
// until the box is left or the record is updated, and is then written or refused with an error.
#include "data/uDataLink.h"
#include <QLineEdit>

class TDbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDbEdit(QWidget* parent = nullptr);

    TFieldDataLink* DataLink() const { return FDataLink; }
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString& f) { FDataLink->SetFieldName(f); }

    // The box's own read-only setting; the box is also read-only while its field cannot be
    // modified (closed dataset, read-only field or source).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);
    // Writes pending text into the field; throws DbError when the field refuses it.
    void UpdateData();
    bool Pending() const { return FPending; }

signals:
    // After the field's value was shown in the box (scroll, refresh, field change).
    void fieldDataChanged();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void DataChange();
    void UpdateReadOnly();
    void UserEdited(const QString& text);
    void Revert();
    QString FieldText() const;  // display text, or edit text while focused

    TFieldDataLink* FDataLink;
    bool FReadOnly = false;
    bool FPending = false;
};
