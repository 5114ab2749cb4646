#include "sales/ui/uSalesPages.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"

namespace {
template <typename T>
T* place(T* c, TDataSource* src, const QString& field, int x, int y, int w, int h) {
    c->setObjectName(QStringLiteral("pn") + field);
    c->SetDataSource(src);
    c->SetDataField(field);
    c->setGeometry(x, y, w, h);
    return c;
}
}  // namespace

TPnDbEdit* MakePnDbEdit(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w) {
    return place(new TPnDbEdit(parent), src, field, x, y, w, 40);
}

TPnDbMemo* MakePnDbMemo(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w, int h) {
    return place(new TPnDbMemo(parent), src, field, x, y, w, h);
}

TPnDictBox* MakePnDictBox(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w) {
    return place(new TPnDictBox(parent), src, field, x, y, w, 40);
}

TPnDbDate* MakePnDbDate(QWidget* parent, TDataSource* src, const QString& field, int x, int y, int w) {
    return place(new TPnDbDate(parent), src, field, x, y, w, 40);
}

TPnFkey* MakePnFkey(QWidget* parent, TDataSource* src, const QString& field, const QString& lookupSql, bool btnNew,
                    int x, int y, int w, const QString& dataField1) {
    auto* c = place(new TPnFkey(parent), src, field, x, y, w, 40);
    c->SetLookupSQL(lookupSql);
    c->SetBtnNewEnabled(btnNew);
    if (!dataField1.isEmpty()) c->SetDataField1(dataField1);
    return c;
}
