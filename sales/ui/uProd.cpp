/*
 * Builds the product form: the constructor names the table, the name field and the date quick
 * filters for the inherited record form, places the controls on gb0 and runs the inherited set-up
 * last, when they all exist. Each control is bound to Child_DS, so what it shows and edits is a
 * field of that source's current record.
 */
#include "sales/ui/uProd.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSalesPages.h"
#include <QGroupBox>
#include <QTabWidget>

TfmProd::TfmProd(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmProd", .Caption = "Products", .Table = "IC_ITEM", .NameField = "NAME",
               .FilterField = "CREATEDATE",
               .QuickFilters = {"Today's New Products", "This Week's New Products", "This Month's New Products"}});

    // The columns lie 180 apart, so a control of the default width 170 leaves a gap of 10. The
    // price row starts 66 below the name memo, which is 60 high: 16 + 44 + 66 = 126.
    const int c1 = 10, c2 = 190, c3 = 370, c4 = 550, r = 44;
    pnItemNo = MakePnDbEdit(gb0, Child_DS, QStringLiteral("ITEMNO"), c1, 16);
    pnUom = MakePnDictBox(gb0, Child_DS, QStringLiteral("UOM"), c2, 16);
    pnForm = MakePnDictBox(gb0, Child_DS, QStringLiteral("FORM"), c3, 16);
    cbTaxable = new TDbCheckBox(QStringLiteral("Tax Applicable"), gb0);
    cbTaxable->setObjectName(QStringLiteral("cbTaxable"));
    cbTaxable->SetDataSource(Child_DS);
    cbTaxable->SetDataField(QStringLiteral("TAXABLE"));
    cbTaxable->setGeometry(c4, 30, 150, 22);
    pnUnitCode = MakePnDbEdit(gb0, Child_DS, QStringLiteral("UNITCODE"), c4 + 160, 16, 90);
    pnName = MakePnDbMemo(gb0, Child_DS, QStringLiteral("NAME"), c1, 16 + r, 530, 60);
    pnPrice0 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PRICE0"), c1, 16 + r + 66);
    pnPrice1 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PRICE1"), c2, 16 + r + 66);
    pnPrice2 = MakePnDbEdit(gb0, Child_DS, QStringLiteral("PRICE2"), c3, 16 + r + 66);
    PnFkeyCurrency = MakePnFkey(gb0, Child_DS, QStringLiteral("SYS_CURRENCY_ID"),
                                QStringLiteral("SELECT ID,CNAME,SYMBLE,XRATE FROM SYS_CURRENCY"), false, c4, 16 + r + 66);
    PnFkeyCurrency->setObjectName(QStringLiteral("PnFkeyCurrency"));
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), c1, 16 + 2 * r + 66, 710, 60);

    InitControls();
    SubPgCtrlSetAlighClient();
}

void TfmProd::Child_NewExecute() {
    TfmChild::Child_NewExecute();
    // The focus moves just when the inherited call really left the data set in Insert.
    if (Child_CDS.State() == TDataSetState::Insert) pnItemNo->SetFocus();
}
