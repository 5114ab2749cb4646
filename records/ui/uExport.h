#pragma once
// "Data Export": the grid menu's "Export to Excel". Asks which rows and which file, writes the
// workbook (records/uExport.h) and reports.
#include "records/uExport.h"
#include "records/ui/uDialog.h"

class QLineEdit;
class QRadioButton;
class QGroupBox;
class QTableView;
class QToolButton;

class TfmExport : public TfmDialog {
    Q_OBJECT
public:
    explicit TfmExport(QWidget* parent = nullptr);

    QString eTableName;
    const TClientDataSet* eCDS = nullptr;
    std::vector<TBookmark> eSelected;     // the grid's selected rows, in selection order
    std::vector<TExportColumn> eColumns;  // every column of the dataset

    void BitBtn1Click();      // "Execute"
    void BitBtn2Click();      // "Close"
    void SpeedButton1Click(); // "Select File"

    QGroupBox* rgSelect;
    QRadioButton* rbSelected;
    QRadioButton* rbAll;
    QLineEdit* edFileName;
    QToolButton* SpeedButton1;
};

// The selected rows of such a grid, as bookmarks in selection order.
std::vector<TBookmark> SelectedBookmarksOfGrid(const QTableView* grid);

// Opens "Data Export" for a list grid (its model must be a TDataSetModel) of table tableName.
void ExportGridToExcel(const QString& tableName, QTableView* grid, QWidget* parent = nullptr);
// The same with the rows and columns given.
void ExportGridToExcel(const QString& tableName, const TClientDataSet& ds, const std::vector<TBookmark>& selected,
                       const std::vector<TExportColumn>& columns, QWidget* parent = nullptr);
