#pragma once
// A date picker bound to a date field. A null (or non-date) value shows the zero date, which
// this picker draws as an empty box; picking a date stores that day at midnight.
#include "data/uDataLink.h"
#include <QDateEdit>

class TDbDate : public QDateEdit {
    Q_OBJECT
public:
    explicit TDbDate(QWidget* parent = nullptr);

    // The date shown for a null field: the picker's minimum, drawn as an empty box.
    static QDate ZeroDate() { return QDate(1899, 12, 30); }

    TFieldDataLink* DataLink() const { return FDataLink; }
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString& f) { FDataLink->SetFieldName(f); }
    bool IsZeroDate() const { return date() == ZeroDate(); }
    // Qt's date format for a display mask of the fields (empty: ISO, as the grids show).
    static QString QtFormatOfMask(const QString& mask);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void DataChange();
    void UserChanged(const QDate& d);
    void UpdateReadOnly();

    TFieldDataLink* FDataLink;
    bool FSetting = false;  // field -> picker: the picker's change is not a user edit
    bool FJustAdvanced = false;  // the last digit filled a section and moved to the next
};
