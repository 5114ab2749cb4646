#pragma once
// Placing the captioned data controls on the pages of the sales record windows: each takes its
// name ("pn" + field), data source, field and place in one call.
#include <QString>
#include <tuple>

class QWidget;
class TDataSource;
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

// The name and address block the customer and supplier windows open their first page with:
// nickname and name, the address below them, then zip code and web address.
std::tuple<TPnDbEdit*, TPnDbEdit*, TPnDbMemo*, TPnDbEdit*, TPnDbEdit*> MakeNameAddressCtrls(QWidget* page,
                                                                                           TDataSource* src);
