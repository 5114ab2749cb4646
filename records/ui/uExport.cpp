/*
 * Lets the user export a record list to an Excel workbook: a modal dialog asks for the rows and
 * the file, and ExecuteExport does the writing. ExportGridToExcel takes the dataset, its columns
 * and the selected bookmarks from a grid and puts them into the dialog's public fields, which must
 * be filled before exec(). The dialog holds only a pointer to the dataset, so the dataset has to
 * outlive the modal run. A finished export reports its file and leaves the dialog open for another
 * one.
 */
#include "records/ui/uExport.h"
#include "core/uGuard.h"
#include "core/Prompt.h"
#include "data/uDataSetModel.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfmExport::TfmExport(QWidget* parent) : TfmDialog(parent) {
    setObjectName(QStringLiteral("fmExport"));
    setWindowTitle(QStringLiteral("Data Export"));
    lbNotes->setText(QStringLiteral("This process will export selected records to Excel"));
    rgSelect = new QGroupBox(pnClient);
    rgSelect->setObjectName(QStringLiteral("rgSelect"));
    auto* rl = new QVBoxLayout(rgSelect);
    rbSelected = new QRadioButton(QStringLiteral("Only export selected records"), rgSelect);
    rbAll = new QRadioButton(QStringLiteral("Export all records under selected folder"), rgSelect);
    rbSelected->setChecked(true);
    rl->addWidget(rbSelected);
    rl->addWidget(rbAll);
    ClientLayout->addWidget(rgSelect);

    auto* fileRow = new QHBoxLayout;
    edFileName = new QLineEdit(pnClient);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    SpeedButton1 = new QToolButton(pnClient);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Select File"));
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(SpeedButton1);
    ClientLayout->addLayout(fileRow);
    ClientLayout->addStretch(1);

    BitBtn1->setText(QStringLiteral("Execute"));
    BitBtn2->setText(QStringLiteral("Close"));
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    SetFormSize(520, 220);
}

void TfmExport::SpeedButton1Click() {
    const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Select File"), edFileName->text(),
                                                   QStringLiteral("Micosoft Excel File (*.xlsx)"));
    // An empty result means the file dialog was cancelled; the name already in the box stays.
    if (f.isEmpty()) return;
    edFileName->setText(XlsxFileName(f));
}

void TfmExport::BitBtn1Click() {
    if (!eCDS) return;
    if (edFileName->text().trimmed().isEmpty()) {
        ExecuteExport(*eCDS, eTableName, eColumns, &eSelected, QString());  // reports the empty name
        edFileName->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Null stands for all records. With "Only export selected records" and nothing selected, the
    // pointer is not null but leads to an empty list, so the two cases stay distinct.
    const std::vector<TBookmark>* rows = rbSelected->isChecked() ? &eSelected : nullptr;
    const QString name = edFileName->text().trimmed();
    QString written;
    const bool ok = ExecuteExport(*eCDS, eTableName, eColumns, rows, name, &written);
    QApplication::restoreOverrideCursor();
    if (!ok) return;
    // The box takes the name ExecuteExport reports back, so a repeated export starts from the file
    // really written.
    edFileName->setText(written);
    Prompt::current().information(QStringLiteral("Export finished: ") + written);
}

void TfmExport::BitBtn2Click() { reject(); }

// Qt's selectedRows() counts a row only when all its columns are selected, so a few marked cells
// add nothing. A null grid, another kind of model or a missing selection model gives an empty
// list.
std::vector<TBookmark> SelectedBookmarksOfGrid(const QTableView* grid) {
    const auto* model = grid ? qobject_cast<const TDataSetModel*>(grid->model()) : nullptr;
    if (!model || !grid->selectionModel()) return {};
    return model->BookmarksForRows(grid->selectionModel()->selectedRows());
}

void ExportGridToExcel(const QString& tableName, const TClientDataSet& ds, const std::vector<TBookmark>& selected,
                       const std::vector<TExportColumn>& columns, QWidget* parent) {
    TfmExport fm(parent);
    fm.eTableName = tableName;
    fm.eCDS = &ds;
    fm.eSelected = selected;
    fm.eColumns = columns;
    fm.exec();
}

// A grid whose model is not a TDataSetModel is passed over silently, without opening the dialog.
void ExportGridToExcel(const QString& tableName, QTableView* grid, QWidget* parent) {
    const auto* model = grid ? qobject_cast<const TDataSetModel*>(grid->model()) : nullptr;
    if (!model) return;
    ExportGridToExcel(tableName, *model->DataSet(), SelectedBookmarksOfGrid(grid), ExportColumnsOf(*model->DataSet()),
                      parent);
}
