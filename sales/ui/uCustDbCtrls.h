#pragma once
// Two small data-aware controls of the sales record windows: a radio group storing the index of
// the chosen item (PRICENO) and a check box storing 1 or 0 (TAXABLE).
#include "data/uDataLink.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

class TDbRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // Item i stores the value i; a value outside the items shows no item chosen.
    TDbRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    void SetDataField(const QString& field) { FDataLink->SetFieldName(field); }
    QRadioButton* Item(int i) const { return FItems.value(i); }
    int ItemIndex() const;  // -1 when none is chosen

private:
    void DataChange();
    void Clicked(int index);
    TFieldDataLink* FDataLink;
    QButtonGroup* FGroup;
    QList<QRadioButton*> FItems;
    bool FSetting = false;
};

class TDbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDbCheckBox(const QString& caption, QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }
    void SetDataSource(TDataSource* ds) { FDataLink->SetDataSource(ds); }
    void SetDataField(const QString& field) { FDataLink->SetFieldName(field); }

private:
    void DataChange();
    void UserToggled(bool on);
    TFieldDataLink* FDataLink;
    bool FSetting = false;
};

// --- Building the pages of the sales record windows ---
class TPnDbEdit;
class TPnDbMemo;
class TPnDictBox;
class TPnDbDate;
class TPnFkey;

TPnDbEdit* MakePnDbEdit(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w = 170);
TPnDbMemo* MakePnDbMemo(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w, int h);
TPnDictBox* MakePnDictBox(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w = 170);
TPnDbDate* MakePnDbDate(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w = 170);
// A lookup control; dataField1: the extra target columns (see TPnFkey).
TPnFkey* MakePnFkey(QWidget* parent, TDataSource* src, const QString& field, const QString& lookupSql, bool btnNew,
                    int x, int y, int w = 170, const QString& dataField1 = QString());
