#pragma once
// The customer window's rules without widgets: the save check of a customer record and the
// confirmation that turns the second tax on (shared with the invoice window).
#include <QString>

class TdmMain;
class TClientDataSet;

// Before every post of an AR_ACCT row: an empty delivery address (ADDRESS1) takes ADDRESS, then
// the two tax categories are checked; a failed check throws DbError with its message, so the post
// is abandoned and the row stays in editing.
void CustBeforePostCheck(TdmMain& dm, TClientDataSet& cds);

extern const QString EnableTax1Hint;     // "Enable Another Tax Category"
extern const QString EnableTax1Confirm;  // "This will enable another tax category, ..."
// The "+" button: asks EnableTax1Confirm (Yes/No); Yes turns multi-tax on for the whole database.
// True when it was turned on.
bool EnableSecondTax(TdmMain& dm);

// PRICENO: which product price (PRICE0, PRICE1, PRICE2) the invoice lookup offers.
inline bool IsValidPriceNo(int priceNo) { return priceNo >= 0 && priceNo <= 2; }
