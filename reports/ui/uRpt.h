#pragma once
// The report windows: TfmRpt holds the date range, the document type and the grouping; each
// report names its kind, title and boxes. "Preview" runs the report core and shows its pages.
#include "reports/uRpt.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TClientDataSet;
class TdmMain;

class TfmRpt : public QDialog {
    Q_OBJECT
public:
    TfmRpt(TdmMain& dm, TRptKind kind, QWidget* parent = nullptr);
    ~TfmRpt() override;

    QPushButton *BitBtn1, *BitBtn2;  // "Preview", "Close"
    QComboBox* cb1;                  // date presets
    QDateEdit *dtFrom, *dtTo;
    QComboBox* cbArTranType;         // one entry per type, its ID kept as the entry's data
    QLabel* lbBy;
    QComboBox* cb2;                  // "Sales By" / "Group By"; hidden where the report has none
    QCheckBox* cbReceipts;           // "Include Receipt Details" (ageing only)
    std::unique_ptr<TClientDataSet> Work_CDS;

    TRptKind Kind() const { return FKind; }
    TRptParams Params() const;
    // Runs the report as the window is set; what "Preview" shows.
    TRptResult Run();
    void BitBtn1Click();
    void cb1Change(int index);

    // Tests look at the preview instead of showing it modally.
    static std::function<void(class TfmPreview&)> PreviewHook;

private:
    TdmMain& FDm;
    TRptKind FKind;
    std::vector<TArTranType> FTypes;
};

class TfmSalesRpt : public TfmRpt {
    Q_OBJECT
public:
    explicit TfmSalesRpt(TdmMain& dm, QWidget* parent = nullptr) : TfmRpt(dm, TRptKind::Ranking, parent) {}
};
class TfmSalesDetailRpt : public TfmRpt {
    Q_OBJECT
public:
    explicit TfmSalesDetailRpt(TdmMain& dm, QWidget* parent = nullptr) : TfmRpt(dm, TRptKind::Detail, parent) {}
};
class TfmSalesAgingRpt : public TfmRpt {
    Q_OBJECT
public:
    explicit TfmSalesAgingRpt(TdmMain& dm, QWidget* parent = nullptr) : TfmRpt(dm, TRptKind::Aging, parent) {}
};
class TfmCbRpt : public TfmRpt {
    Q_OBJECT
public:
    explicit TfmCbRpt(TdmMain& dm, QWidget* parent = nullptr) : TfmRpt(dm, TRptKind::Bank, parent) {}
};

// Opens the report window of kind modally, created for this opening and freed on close; the
// ageing report first recomputes what every invoice has received.
void ShowReport(TdmMain& dm, TRptKind kind, QWidget* parent);
