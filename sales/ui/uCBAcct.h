#pragma once
// Banks (CB_ACCT): the accounts money comes into and goes out of, each in one currency.
#include "records/ui/uChild.h"

class TPnDbDate;
class TPnDbMemo;
class TPnDictBox;
class TPnFkey;

class TfmCBAcct : public TfmChild {
    Q_OBJECT
public:
    explicit TfmCBAcct(TdmMain& dm, QWidget* parent = nullptr);

    TPnDbEdit *pnName, *pnContact, *pnAcctNo, *pnPhoneNo, *pnPasswordHint;
    TPnDbDate* pnOpenDate;
    TPnFkey* PnFkeyCurrency;
    TPnDictBox* pnBank;
    TPnDbMemo* pnRemarks;
};
