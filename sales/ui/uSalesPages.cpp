/*
 * Creates the data controls of the sales windows and binds each in one step. The Make functions
 * differ in the control type and the settings they add; the common work is done by place.
 * MakeNameAddressCtrls builds on them to lay out the block shared by customers and suppliers.
 */
#include "sales/ui/uSalesPages.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"

namespace {
// Works for any control type with these setters and hands the same pointer back, so callers keep
// the concrete type. Field NICKNAME gives the object name "pnNICKNAME".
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
    // The lookup query is set after the source and field. An empty dataField1 leaves the extra
    // targets untouched.
    auto* c = place(new TPnFkey(parent), src, field, x, y, w, 40);
    c->SetLookupSQL(lookupSql);
    c->SetBtnNewEnabled(btnNew);
    if (!dataField1.isEmpty()) c->SetDataField1(dataField1);
    return c;
}

// Callers unpack the tuple by position, so its order is part of the contract.
std::tuple<TPnDbEdit*, TPnDbEdit*, TPnDbMemo*, TPnDbEdit*, TPnDbEdit*> MakeNameAddressCtrls(QWidget* page,
                                                                                           TDataSource* src) {
    const int c1 = 10, c2 = 190, r = 44;
    // In creation order, which is the order the required fields are checked in.
    auto* nickName = MakePnDbEdit(page, src, QStringLiteral("NICKNAME"), c1, 16);
    auto* name = MakePnDbEdit(page, src, QStringLiteral("NAME"), c2, 16, 200);
    // The memo runs from y = 60 to 130 and the next row starts at 136. Its right edge, 10 + 380 =
    // 390, matches that of the name box, 190 + 200.
    auto* address = MakePnDbMemo(page, src, QStringLiteral("ADDRESS"), c1, 16 + r, 380, 70);
    auto* zipCode = MakePnDbEdit(page, src, QStringLiteral("ZIPCODE"), c1, 16 + r + 76);
    auto* url = MakePnDbEdit(page, src, QStringLiteral("URL"), c2, 16 + r + 76, 200);
    return {nickName, name, address, zipCode, url};
}
