/*
 * Fills in and checks a customer row before it is posted, and switches multi-tax on once the user
 * has agreed.
 */
#include "sales/uCust.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include "sales/uArTranCalc.h"

const QString EnableTax1Hint = QStringLiteral("Enable Another Tax Category");
const QString EnableTax1Confirm = QStringLiteral(
    "This will enable another tax category, to disable this, go to menu [Options]->[Tax Rates], are you sure?");

void CustBeforePostCheck(TdmMain& dm, TClientDataSet& cds) {
    if (!VarHasValue(cds.Value(QStringLiteral("ADDRESS1"))))
        cds.SetValue(QStringLiteral("ADDRESS1"), cds.Value(QStringLiteral("ADDRESS")));
    QString err;
    if (!SysTaxIdsValidated(dm, cds, err)) throw DbError(err);
}

bool EnableSecondTax(TdmMain& dm) {
    // SetMultiTax is reached only after a yes; a refusal returns false and leaves the setting as
    // it was.
    if (!Prompt::current().confirm(EnableTax1Confirm)) return false;
    SetMultiTax(dm, 1);
    return true;
}
