#include "reports/ui/uRpt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "data/uClientDataSet.h"
#include "reports/uRptPrint.h"
#include "reports/uRptXlsx.h"
#include "sales/uCBTranCore.h"
#include "templates/ui/uPreview.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// When set, the hook gets the finished preview in place of exec, so no modal loop starts here; the
// preview lives only until the click handler returns.
std::function<void(TfmPreview&)> TfmRpt::PreviewHook;

namespace {
QString CaptionOf(TRptKind kind) {
    // The ranking keeps the base window's caption, leading blank and all.
    return kind == TRptKind::Ranking ? QStringLiteral(" Sales Ranking Report") : RptTitle(kind);
}
}  // namespace

TfmRpt::TfmRpt(TdmMain& dm, TRptKind kind, QWidget* parent)
    : QDialog(parent), Work_CDS(std::make_unique<TClientDataSet>()), FDm(dm), FKind(kind) {
    setWindowTitle(CaptionOf(kind));
    setModal(true);
    auto* form = new QFormLayout;
    // The controls are created for every kind and the rows that do not apply are hidden below, so
    // Params can read them without null checks.
    cb1 = new QComboBox(this);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->addItems(DatePresetNames(kind));
    dtFrom = new QDateEdit(QDate::currentDate(), this);
    dtTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo->setObjectName(QStringLiteral("dtTo"));
    cbArTranType = new QComboBox(this);
    cbArTranType->setObjectName(QStringLiteral("cbArTranType"));
    // The box is filled in the order of FTypes and Params looks FTypes up by the box's index, so
    // neither may be sorted or filtered alone.
    FTypes = ReadDocTypes(dm.SQLConn_Main());
    for (const TArTranType& t : FTypes) cbArTranType->addItem(t.Text(), t.ID);
    cbArTranType->setCurrentIndex(FTypes.empty() ? -1 : 0);
    cb2 = new QComboBox(this);
    cb2->setObjectName(QStringLiteral("cb2"));
    cb2->addItems(RptByNames(kind));
    lbBy = new QLabel(kind == TRptKind::Ranking ? QStringLiteral("Sales By") : QStringLiteral("Group By"), this);
    cbReceipts = new QCheckBox(QStringLiteral("Include Receipt Details"), this);
    cbReceipts->setObjectName(QStringLiteral("cbReceipts"));

    form->addRow(QStringLiteral("Select Date Range"), cb1);
    form->addRow(QStringLiteral("From Date"), dtFrom);
    form->addRow(QStringLiteral("To Date"), dtTo);
    form->addRow(QStringLiteral("Doc Type"), cbArTranType);
    form->addRow(lbBy, cb2);
    form->addRow(QString(), cbReceipts);
    const bool dates = kind != TRptKind::Aging;
    form->setRowVisible(cb1, dates);
    form->setRowVisible(dtFrom, dates);
    form->setRowVisible(dtTo, dates);
    form->setRowVisible(cbArTranType, kind != TRptKind::Bank);
    cbArTranType->setEnabled(kind != TRptKind::Aging);  // the ageing report lists the first type
    form->setRowVisible(cb2, kind != TRptKind::Bank);
    form->setRowVisible(cbReceipts, kind == TRptKind::Aging);

    BitBtn1 = new QPushButton(QStringLiteral("Preview"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { close(); }));
    // activated comes only from the user's choice, not from code that sets the index, and it comes
    // again when the same entry is picked twice, which restores the preset's dates.
    connect(cb1, &QComboBox::activated, this, Guarded([this](int i) { cb1Change(i); }));
}

// Defined here, where TClientDataSet is a complete type, as unique_ptr needs to delete Work_CDS.
TfmRpt::~TfmRpt() = default;

void TfmRpt::cb1Change(int index) {
    // The index is cast straight to TDatePreset, so the entries must keep the order of the enum:
    // index 2 is ThisMonth. Entry 0 gives nullopt and leaves both dates alone.
    const std::optional<TDateRange> r = DatePresetRange(static_cast<TDatePreset>(index), QDate::currentDate());
    if (!r) return;
    dtFrom->setDate(r->From);
    dtTo->setDate(r->To);
}

TRptParams TfmRpt::Params() const {
    TRptParams p;
    p.Kind = FKind;
    p.From = dtFrom->date();
    p.To = dtTo->date();
    // An empty box has index -1: Type then stays unset, and By below falls back to 0.
    const int t = cbArTranType->currentIndex();
    if (FKind != TRptKind::Bank && t >= 0 && t < static_cast<int>(FTypes.size())) p.Type = FTypes[static_cast<size_t>(t)];
    p.By = std::max(0, cb2->currentIndex());
    p.Receipts = FKind == TRptKind::Aging && cbReceipts->isChecked();
    return p;
}

TRptResult TfmRpt::Run() { return RunReport(FDm.SQLConn_Main(), Params(), *Work_CDS); }

void TfmRpt::BitBtn1Click() {
    const TRptResult r = Run();
    TfmPreview preview(BuildRptJob(r), this);
    SetupReportPreview(preview, r.Title);
    // Besides PDF, the report's rows as a spreadsheet or as CSV.
    preview.AddSaveKind({QStringLiteral("Excel (*.xlsx)"), QStringLiteral("xlsx"),
                         [r](const QString& f, QString* e) { return WriteRptXlsx(r, f, e); }, {QStringLiteral("xls")}},
                        QStringLiteral("Save as Excel..."));
    preview.AddSaveKind({QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                         [r](const QString& f, QString* e) { return WriteRptCsv(r, f, e); }},
                        QStringLiteral("Save as CSV..."));
    if (PreviewHook) PreviewHook(preview);
    else preview.exec();
}

void ShowReport(TdmMain& dm, TRptKind kind, QWidget* parent) {
    // Done once per opening, before a Preview can run, and not repeated for each click.
    if (kind == TRptKind::Aging) UpdateInvoiceAmtPaid(dm, std::nullopt);
    std::unique_ptr<TfmRpt> w;
    // There is no default case: a new kind needs its own entry, or w is still null at exec.
    switch (kind) {
    case TRptKind::Ranking: w = std::make_unique<TfmSalesRpt>(dm, parent); break;
    case TRptKind::Detail: w = std::make_unique<TfmSalesDetailRpt>(dm, parent); break;
    case TRptKind::Aging: w = std::make_unique<TfmSalesAgingRpt>(dm, parent); break;
    case TRptKind::Bank: w = std::make_unique<TfmCbRpt>(dm, parent); break;
    }
    w->exec();
}
