#pragma once
// The record list grid: a QTableView over a client dataset with multi-row selection kept as
// bookmarks, the current row following the dataset, titles that sort, and column layouts that
// survive the model resets of every reopen. Plus the grid routines every window shares.
#include "data/uClientDataSet.h"
#include "data/uDataSetModel.h"
#include "records/uGridLayout.h"
#include <QTableView>
#include <functional>

class QListWidget;
class QMenu;
class QPainter;
class QStyleOptionViewItem;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSet(TClientDataSet* ds);
    TClientDataSet* DataSet() const { return FDs; }
    TDataSetModel* Model() const { return FModel; }

    // Fields of the model columns in display (visual) order.
    QStringList ColumnFields() const;
    int LogicalColumnOfField(const QString& field) const;
    QString FieldOfLogicalColumn(int logical) const;

    // Columns in display order with field, title (no sort marker), width and visibility.
    TGridLayout CurrentLayout() const;
    // Applies a layout and keeps it for the model resets that follow.
    void ApplyLayout(const TGridLayout& layout);
    // Re-reads the header state into the kept layout (after the user moved or sized columns).
    void RememberLayout();
    bool HasLayout() const { return FHasLayout; }
    // A fresh layout made while the grid was hidden: fitted and saved when it is first shown.
    void SetPendingLayoutSave(const QString& formName, const QString& userName);
    void SetColumnVisible(const QString& field, bool visible);
    void MoveColumn(int fromVisual, int toVisual);
    // The columns follow the grid's width (the line grids): whenever the grid or its rows
    // change, the visible columns share the room out, and no number or date column is made
    // narrower than its widest text; what still does not fit scrolls.
    void SetFitColumns(bool on);
    void FitColumns();

    // Selection as bookmarks, in row order of the list.
    std::vector<TBookmark> SelectedBookmarks() const;
    void SelectBookmarks(const std::vector<TBookmark>& bookmarks);
    int SelectedCount() const;

    // Custom painting of a cell (flag pictures); true when it painted the cell.
    std::function<bool(QPainter*, const QStyleOptionViewItem&, const QModelIndex&, const TField&)> DrawColumnCell;

signals:
    void TitleClick(const QString& field);
    void ColumnMoved(int fromVisual, int toVisual);
    void TitleMouseUp(bool resized);
    void Exit();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SyncCurrentFromDataSet();
    void ReapplyLayout();
    TClientDataSet* FDs = nullptr;
    TDataSetModel* FModel = nullptr;
    TGridLayout FLayout;
    bool FHasLayout = false;
    bool FApplying = false;
    bool FSyncing = false;
    bool FResized = false;
    QString FPendingForm, FPendingUser;
    bool FPendingSave = false;
    bool FFitColumns = false;
    bool FFitting = false;
    bool FFitQueued = false;
    bool FResetting = false;
    void QueueFit();
};

// The width a cell needs to show text whole: its advance plus the view's padding.
int GridCellWidth(const QTableView* grid, const QString& text);

// Grid routines.
void SelectAllGridRows(TDBGrid* grid, bool select = true);
// The ID values of the selected rows, comma-separated; the cursor ends on the last one.
QString GridSelectedIds(TDBGrid* grid);
// Before the grid's pop-up opens: with an open, non-empty dataset that is not being edited,
// selects the current row when none is and enables every entry; otherwise disables them.
void PreparePopupForGrid(TDBGrid* grid, QMenu* menu);

// Layout files of a grid: UserData/DbGrids/<user>_<form>_<dataset>_<grid>.
QString GridSettingsPathOf(TDBGrid* grid, const QString& formName, const QString& userName);
// Applies the saved layout when it matches the dataset; else builds, adjusts and saves a
// default one. Fills the column chooser when one is given.
void LoadGridColumns(TDBGrid* grid, QListWidget* chooser, const QString& formName, const QString& userName);
void SaveGridColumns(TDBGrid* grid, const QString& formName, const QString& userName);
void DeleteGridSettingsFile(TDBGrid* grid, const QString& formName, const QString& userName);
// Each column as wide as its title and its widest value among the first sampleRows rows (the
// rows a screen shows, never every row), within a cap; room left in a shown grid is shared out.
void SetColumnWidthsByContent(TDBGrid* grid, int sampleRows = 60);
void AutoAdjustGridColumns(TDBGrid* grid);
// Fills the chooser with one tick box per column, in display order.
void FillColumnChooser(TDBGrid* grid, QListWidget* chooser);
