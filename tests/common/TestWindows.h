#pragma once
// Record windows over the real invoice (master with lines, foldered) and user (no tree) tables,
// configured as the program's own windows are, with a few captioned controls. Widget tests and
// the record-window benchmark use them.
#include "records/ui/uChild.h"

class TPnDbEdit;
class TDataSource;

class TfmTestInvoice : public TfmChild {
public:
    TPnDbEdit *edNo, *edCust, *edRef1, *edLine, *edDesc;
    explicit TfmTestInvoice(TdmMain& dm);

private:
    TPnDbEdit* control(QWidget* parent, TDataSource* src, const QString& field, int top);
};

class TfmTestUser : public TfmChild {
public:
    explicit TfmTestUser(TdmMain& dm);
};

// Whether w shows once its window is on the (offscreen) screen: a bar may show again what a
// window hid while it was not shown.
bool ShownInItsWindow(QWidget* w);
