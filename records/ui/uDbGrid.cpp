/*
 * Shows a client dataset in a table view and keeps three pairs in step: the dataset's cursor with
 * the view's current row, the header's sections with a remembered layout, and the column widths
 * with the space the grid has. A model reset wipes the header, so changes to the columns are
 * copied into FLayout and put back after the reset. The flags FApplying, FSyncing, FResetting and
 * FFitting mark changes the grid is making itself, so its own signal handlers do not act on them.
 * SetDataSet has to come first, as the layout and selection methods do nothing useful without a
 * model. The free routines build on this: a saved layout is applied if it fits the dataset,
 * otherwise one is built, measured and stored, which a hidden grid puts off until it is shown.
 */
#include "records/ui/uDbGrid.h"
#include <QLineEdit>
#include <QTimer>
#include "core/uGuard.h"
#include "records/uFieldMeta.h"
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Paints cells in three stages: the grid's DrawColumnCell hook goes first, then a check mark
// without text is centred, and what remains goes to the standard delegate. The grid is also its
// parent, so FGrid stays valid for the delegate's life.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        if (FGrid->DrawColumnCell && FGrid->DataSet()) {
            // Columns that belong to no field give -1 and skip the hook, because it needs a field
            // to be handed.
            const int fi = FGrid->Model()->FieldIndexOfColumn(idx.column());
            if (fi >= 0 && FGrid->DrawColumnCell(p, opt, idx, *FGrid->DataSet()->Fields(fi))) return;
        }
        const QVariant check = idx.data(Qt::CheckStateRole);
        // A cell that has both a check state and text falls through to the standard painting,
        // which leaves room for both.
        if (check.isValid() && idx.data(Qt::DisplayRole).toString().isEmpty()) {
            // A yes/no flag: the mark alone, in the middle of its cell.
            QStyleOptionViewItem o = opt;
            // The option passed in knows nothing of the cell's value; this fills the copy from the
            // model, and the background and mark below are drawn from it.
            initStyleOption(&o, idx);
            QStyle* style = o.widget ? o.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
            QStyleOptionViewItem mark = o;
            const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, o.widget);
            // Only the size of the style's check box is used. The box starts at the origin and is
            // then moved so that its centre meets the cell's: a 16 by 16 box in a cell 100 wide
            // gets about 42 pixels on either side.
            mark.rect = QRect(QPoint(0, 0), box.size());
            mark.rect.moveCenter(o.rect.center());
            // The primitive is drawn directly, so the on or off state must be set by hand.
            // Anything but Qt::Checked, a partial check included, is drawn as off.
            mark.state = (mark.state & ~QStyle::State_HasFocus) |
                         (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &mark, p, o.widget);
            return;
        }
        QStyledItemDelegate::paint(p, opt, idx);
    }
    // What is typed into a cell shows whole: its column widens as the text grows.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, opt, idx);
        auto* line = qobject_cast<QLineEdit*>(editor);
        // Some editors are composite widgets with the line edit inside; without this search their
        // text would not widen the column.
        if (!line && editor) line = editor->findChild<QLineEdit*>();
        if (line) {
            const int column = idx.column();
            // The grid is the context object, so the connection ends with either the line edit or
            // the grid. The column number is fixed when the editor opens.
            QObject::connect(line, &QLineEdit::textChanged, FGrid, [grid = FGrid, column, editor](const QString& text) {
                // Two spaces leave room for the cursor, and the difference between the outer and
                // inner editor width adds its frame. With 80 for the padded text and a frame of 4,
                // the column needs 84.
                const int need = GridCellWidth(grid, text + QStringLiteral("  ")) + (editor->width() - editor->contentsRect().width());
                // The column only grows while typing; deleting text does not shrink it. The change
                // passes through sectionResized, so the new width also enters the remembered
                // layout.
                if (grid->columnWidth(column) < need) grid->setColumnWidth(column, need);
            });
        }
        return editor;
    }

private:
    TDBGrid* FGrid;
};
}  // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Mouse events reach the header's viewport, not the header itself, so the filter has to sit
    // there for eventFilter to see the button released.
    horizontalHeader()->viewport()->installEventFilter(this);
    setItemDelegate(new TGridDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        const QString f = FieldOfLogicalColumn(logical);
        if (!f.isEmpty()) emit TitleClick(f);
    });
    // The layout is stored before ColumnMoved goes out, so a listener that asks for it gets the
    // new order. Moves made under FApplying are neither stored here nor announced.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        if (FApplying) return;
        RememberLayout();
        emit ColumnMoved(oldVisual, newVisual);
    });
    // FResized stays set until the mouse button is released over the header, where TitleMouseUp
    // reports it. Sections resized during a reset are ignored, since storing them would overwrite
    // the user's widths with defaults.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (FApplying || FResetting) return;
        FResized = true;
        RememberLayout();
    });
}

// Creates the model, owned by the grid, and wires up the resets. Call it before ApplyLayout or
// SetFitColumns, which both rely on the model.
void TDBGrid::SetDataSet(TClientDataSet* ds) {
    FDs = ds;
    FModel = new TDataSetModel(ds, this);
    FModel->SetFormatter(RecordDisplayText);
    setModel(FModel);
    // The header forgets its sections on every reset (each reopen): put the layout back.
    // Until the layout is back the header shows bare columns: nothing may take them for it.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FResetting = true; });
    // Connected after setModel, so it runs once the view and header have dealt with the same reset
    // and the sections exist again. The columns come back first, then the current row.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        FResetting = false;
        ReapplyLayout();
        SyncCurrentFromDataSet();
    });
    connect(ds, &TClientDataSet::scrolled, this, Guarded(this, &TDBGrid::SyncCurrentFromDataSet));
}

QString TDBGrid::FieldOfLogicalColumn(int logical) const {
    if (!FModel || !FDs) return QString();
    const int fi = FModel->FieldIndexOfColumn(logical);
    return fi >= 0 ? FDs->Fields(fi)->FieldName() : QString();
}

// Gives -1 for a field the dataset does not have, which callers use to skip entries of an outdated
// layout.
int TDBGrid::LogicalColumnOfField(const QString& field) const {
    if (!FModel || !FDs) return -1;
    const int fi = FDs->FieldIndex(field);
    return fi >= 0 ? FModel->ColumnOfField(fi) : -1;
}

// Walks the visual positions, hidden columns included. If the third column was dragged to the
// front, the result lists fields 2, 0, 1.
QStringList TDBGrid::ColumnFields() const {
    QStringList out;
    if (!FModel) return out;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < FModel->columnCount(); ++v) out << FieldOfLogicalColumn(h->logicalIndex(v));
    return out;
}

TGridLayout TDBGrid::CurrentLayout() const {
    TGridLayout out;
    if (!FModel) return out;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < FModel->columnCount(); ++v) {
        const int logical = h->logicalIndex(v);
        const QString field = FieldOfLogicalColumn(logical);
        TGridColumnLayout c;
        c.FieldName = field;
        // The marker is display only; if it stayed in the title, it would be saved with the
        // layout.
        c.Title = StripSortMarkers(FDs->FieldByName(field)->DisplayLabel());
        c.Visible = !h->isSectionHidden(logical);
        c.Width = h->sectionSize(logical);
        if (!c.Visible) {
            // A hidden section reports no size: keep the one it had.
            c.Width = 64;
            // FLayout still holds the previous state here, because RememberLayout assigns it only
            // after this method returns. A column 120 wide that has just been hidden measures 0
            // but keeps 120; one not found in FLayout gets 64.
            for (const auto& k : FLayout)
                if (k.FieldName == field) c.Width = k.Width;
        }
        out.push_back(c);
    }
    return out;
}

// Moves, sizes and hides the columns in the order given, and sets the field titles even where a
// field already has one, which ReapplyLayout does not do.
void TDBGrid::ApplyLayout(const TGridLayout& layout) {
    FApplying = true;
    QHeaderView* h = horizontalHeader();
    int visual = 0;
    for (const TGridColumnLayout& c : layout) {
        const int logical = LogicalColumnOfField(c.FieldName);
        // A skipped field uses up no position: for A, X, B with X unknown, A goes to 0 and B to 1.
        // Columns the layout does not name end up behind those it does.
        if (logical < 0) continue;
        if (TField* f = FDs->FindField(c.FieldName); f && !c.Title.isEmpty()) f->SetDisplayLabel(c.Title);
        h->moveSection(h->visualIndex(logical), visual++);
        // The section is shown while it is sized and hidden last, so the header keeps the given
        // width for when the column is shown again.
        h->setSectionHidden(logical, false);
        h->resizeSection(logical, c.Width);
        h->setSectionHidden(logical, !c.Visible);
    }
    FApplying = false;
    // The layout is kept whole, including fields not found now. A dataset that is opened later
    // resets the model, and ReapplyLayout can then place them.
    FLayout = layout;
    FHasLayout = true;
    // Titles live on the fields, so the header is told to read them again. With no columns the
    // last index would be -1, hence the test.
    if (FModel && FModel->columnCount() > 0) emit FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
}

void TDBGrid::ReapplyLayout() {
    if (!FHasLayout) return;
    // The loop below runs over FLayout itself. Without this flag, the first moved or resized
    // section would make the handlers call RememberLayout and replace the list in mid-loop.
    FApplying = true;
    QHeaderView* h = horizontalHeader();
    int visual = 0;
    for (const TGridColumnLayout& c : FLayout) {
        const int logical = LogicalColumnOfField(c.FieldName);
        if (logical < 0) continue;
        // A layout given before the dataset was first opened titles its fields now, unless
        // they already carry a title of their own.
        if (TField* f = FDs->FindField(c.FieldName);
            f && !c.Title.isEmpty() && f->DisplayLabel().compare(f->FieldName(), Qt::CaseInsensitive) == 0)
            f->SetDisplayLabel(c.Title);
        h->moveSection(h->visualIndex(logical), visual++);
        h->setSectionHidden(logical, false);
        h->resizeSection(logical, c.Width);
        h->setSectionHidden(logical, !c.Visible);
    }
    FApplying = false;
}

void TDBGrid::RememberLayout() {
    FLayout = CurrentLayout();
    FHasLayout = true;
}

void TDBGrid::SetColumnVisible(const QString& field, bool visible) {
    const int logical = LogicalColumnOfField(field);
    if (logical < 0) return;
    // Hiding a section also reports a resize to 0. The flag keeps that from counting as a resize
    // by the user, and the layout is stored once afterwards.
    FApplying = true;
    horizontalHeader()->setSectionHidden(logical, !visible);
    FApplying = false;
    RememberLayout();
}

// Takes visual positions. ColumnMoved is not emitted, as it stands for moves made by dragging.
void TDBGrid::MoveColumn(int fromVisual, int toVisual) {
    FApplying = true;
    horizontalHeader()->moveSection(fromVisual, toVisual);
    FApplying = false;
    RememberLayout();
}


std::vector<TBookmark> TDBGrid::SelectedBookmarks() const {
    std::vector<TBookmark> out;
    if (!FModel || !selectionModel()) return out;
    QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model gives the rows in no fixed order, so they are sorted to follow the list
    // from top to bottom.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return FModel->BookmarksForRows(rows);
}

// Replaces the selection with whole rows; the current row and the dataset's cursor stay where they
// are.
void TDBGrid::SelectBookmarks(const std::vector<TBookmark>& bookmarks) {
    if (!FModel) return;
    selectionModel()->select(FModel->SelectionForBookmarks(bookmarks),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TDBGrid::SelectedCount() const { return selectionModel() ? static_cast<int>(selectionModel()->selectedRows().size()) : 0; }

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moves that come from the dataset, or while the model is changing its rows, must not be sent
    // back to the dataset as if the user had made them.
    if (FSyncing || !FModel || !FDs || !current.isValid() || FModel->RowsChanging()) return;
    // RecNo counts from 1 and view rows from 0, so row 4 is record 5. Moving sideways within a row
    // ends here.
    if (current.row() == FDs->RecNo() - 1) return;
    // A refused move (a row that must be saved first) leaves the grid on the dataset's row.
    if (!FModel->SetCurrentRow(current.row())) SyncCurrentFromDataSet();
}

void TDBGrid::SyncCurrentFromDataSet() {
    if (!FModel || !FDs || !selectionModel()) return;
    const int row = FDs->RecNo() - 1;
    // An empty dataset with RecNo 0 gives row -1 and leaves the view alone.
    if (row < 0 || row >= FModel->rowCount()) return;
    // Keeps the user's column. With no current cell, -1 becomes 0; below, the column is also held
    // to the last one, so column 7 becomes 4 when only five are left.
    const int col = std::max(0, currentIndex().column());
    if (currentIndex().row() == row) return;
    // setCurrentIndex calls currentChanged, which would otherwise try to move the dataset again.
    FSyncing = true;
    // A new row is shown selected; other moves leave the user's selection (the rows a move or
    // delete acts on) as it is.
    const QModelIndex idx = FModel->index(row, std::min(col, std::max(0, FModel->columnCount() - 1)));
    const bool fresh = FDs->State() == TDataSetState::Insert;
    selectionModel()->setCurrentIndex(idx, fresh ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                 : QItemSelectionModel::NoUpdate);
    if (fresh) scrollTo(idx);
    FSyncing = false;
}

void TDBGrid::SetPendingLayoutSave(const QString& formName, const QString& userName) {
    FPendingForm = formName;
    FPendingUser = userName;
    FPendingSave = true;
}

void TDBGrid::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    if (FFitColumns) QueueFit();
    if (!FPendingSave) return;
    // Cleared before the work, so that only the first showing fits and stores the layout.
    FPendingSave = false;
    GuardCall([this] {
        // Fitted again now that the grid has its width and rows, then stored.
        SetColumnWidthsByContent(this);
        SaveGridColumns(this, FPendingForm, FPendingUser);
    });
}

// Needs the model in place: without one only the flag is set and no signals are connected.
void TDBGrid::SetFitColumns(bool on) {
    if (FFitColumns == on) return;
    FFitColumns = on;
    if (!on || !FModel) return;
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);  // what does not fit is reached whole
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FModel, sig, this, &TDBGrid::QueueFit);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TDBGrid::QueueFit);
    connect(FModel, &QAbstractItemModel::dataChanged, this, &TDBGrid::QueueFit);
    QueueFit();
}

// Gathers many changes into one fit. A burst of inserted rows calls this each time, but only the
// first call starts a timer, and the fit runs once control is back in the event loop.
void TDBGrid::QueueFit() {
    if (FFitQueued) return;
    FFitQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, because FitColumns may have to queue itself again.
        FFitQueued = false;
        GuardCall([this] { FitColumns(); });
    });
}

void TDBGrid::FitColumns() {
    // Resizing sections can bring a scroll bar in or out, which resizes the viewport and leads
    // back here through resizeEvent; FFitting stops that loop.
    if (!FFitColumns || !FModel || !FDs || FFitting || !isVisible()) return;
    // In the middle of a reset the header has bare columns, and fitting them would store them as
    // the layout, so the fit is tried again later.
    if (FResetting) {
        QueueFit();
        return;
    }
    FFitting = true;
    // Clears FFitting on each way out, early returns and exceptions included.
    struct Leave { bool& f; ~Leave() { f = false; } } leave{FFitting};
    QHeaderView* h = horizontalHeader();
    std::vector<int> logical, widths, mins;
    const int rows = std::min(FModel->rowCount(), 500);  // a line grid holds an invoice's lines
    for (int v = 0; v < FModel->columnCount(); ++v) {
        const int l = h->logicalIndex(v);
        if (h->isSectionHidden(l)) continue;
        logical.push_back(l);
        widths.push_back(h->sectionSize(l));
        const TField* f = FDs->FindField(FieldOfLogicalColumn(l));
        // Stays 0 for text columns, which sets no lower limit. For numbers and dates it becomes
        // the widest cell among the rows looked at, padding included.
        int need = 0;
        if (f && (f->IsNumeric() || f->DataType() == TFieldType::Date || f->DataType() == TFieldType::DateTime))
            for (int r = 0; r < rows; ++r)
                need = std::max(need, GridCellWidth(this, FModel->data(FModel->index(r, l), Qt::DisplayRole).toString()));
        mins.push_back(need);
    }
    if (logical.empty()) return;
    const std::vector<int> w = AutoAdjustWidths(widths, viewport()->width(), false, false, mins);
    // Stopping when nothing changes avoids needless resizes and layout updates.
    if (w == widths) return;
    for (size_t i = 0; i < logical.size(); ++i) h->resizeSection(logical[i], w[i]);
    FResized = false;  // the grid's own fitting, not the user's
    RememberLayout();
}

void TDBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    if (FFitColumns) GuardCall([this] { FitColumns(); });
}

void TDBGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    emit Exit();
}

bool TDBGrid::eventFilter(QObject* o, QEvent* e) {
    // This runs before the header handles the release. The flag is read and cleared, so the next
    // click starts from false; a plain click on a title reports false.
    if (o == horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const bool resized = FResized;
        FResized = false;
        emit TitleMouseUp(resized);
    }
    return QTableView::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// Grid routines
// ---------------------------------------------------------------------------------------------
void SelectAllGridRows(TDBGrid* grid, bool select) {
    if (!grid || !grid->selectionModel()) return;
    // Clears only the selection, not the current index, so the dataset stays on its row.
    grid->selectionModel()->clearSelection();
    if (select) grid->selectAll();
}

// Visits each selected row through the dataset's cursor. The view follows without touching the
// selection. Rows holding IDs 9 and 17 give "9,17"; a bookmark that cannot be reached is left out,
// and a dataset without an ID field gives an empty string.
QString GridSelectedIds(TDBGrid* grid) {
    TClientDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return QString();
    const int idField = ds->FieldIndex(QStringLiteral("ID"));
    if (idField < 0) return QString();
    QStringList ids;
    for (TBookmark b : grid->SelectedBookmarks()) {
        if (!ds->GotoBookmark(b)) continue;
        ids << ds->Value(idField).toString();
    }
    return ids.join(QLatin1Char(','));
}

void PreparePopupForGrid(TDBGrid* grid, QMenu* menu) {
    TClientDataSet* ds = grid ? grid->DataSet() : nullptr;
    const bool ok = ds && ds->Active() && !ds->IsEmpty() && ds->State() == TDataSetState::Browse;
    // With no rows selected, the menu's actions would have nothing to work on, so the current
    // record's row is selected; RecNo 3 selects view row 2.
    if (ok && grid->SelectedCount() == 0 && ds->RecNo() > 0)
        grid->selectionModel()->select(grid->Model()->index(ds->RecNo() - 1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (QAction* a : menu->actions()) a->setEnabled(ok);
}

// The dataset's and the grid's object names are part of the path, so changing either one loses
// sight of the stored layout. An empty result means there is nowhere to store it.
QString GridSettingsPathOf(TDBGrid* grid, const QString& formName, const QString& userName) {
    if (!grid || !grid->DataSet()) return QString();
    return GridSettingsFilePath(userName, formName, grid->DataSet()->objectName(), grid->objectName());
}

int GridCellWidth(const QTableView* grid, const QString& text) {
    // The view's own padding of a cell text, plus room for the grid line.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 6;
    // With a style margin of 2 the padding is 2 * (2 + 1) + 6 = 12, so a text 50 wide needs 62. An
    // empty text returns the padding alone, which SetColumnWidthsByContent relies on.
    return (text.isEmpty() ? 0 : QFontMetrics(grid->font()).horizontalAdvance(text)) + margins;
}

void SetColumnWidthsByContent(TDBGrid* grid, int sampleRows) {
    TDataSetModel* m = grid->Model();
    if (!m) return;
    QHeaderView* h = grid->horizontalHeader();
    const QFontMetrics titleFm(h->font());
    const QFontMetrics cellFm(grid->font());
    const int titleMargins = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    const int cellMargins = GridCellWidth(grid, QString());
    // Wide texts (remarks, addresses) get a sensible share, not the whole screen.
    const int cap = cellFm.averageCharWidth() * 36 + cellMargins;
    const int rows = std::min(m->rowCount(), sampleRows);
    // The sort marker a title may get later takes room too.
    const int marker = titleFm.horizontalAdvance(QStringLiteral(" \u25B2"));
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString title = StripSortMarkers(m->headerData(c, Qt::Horizontal).toString());
        int value = 0;
        for (int r = 0; r < rows; ++r)
            value = std::max(value, cellFm.horizontalAdvance(m->data(m->index(r, c), Qt::DisplayRole).toString()));
        const int byTitle = titleFm.horizontalAdvance(title) + titleMargins + marker;
        // Amounts, numbers and dates are never cut; only free text is held to the cap.
        const TField* f = grid->DataSet() ? grid->DataSet()->FindField(grid->FieldOfLogicalColumn(c)) : nullptr;
        const bool whole = f && (f->IsNumeric() || f->DataType() == TFieldType::Date || f->DataType() == TFieldType::DateTime);
        // With characters averaging 7 and padding of 12, the cap is 7 * 36 + 12 = 264. A remark
        // 400 wide is held to 264, while an amount that wide gets 412. A column without values
        // takes its title's width, which the cap never limits.
        const int byValue = value > 0 ? (whole ? value + cellMargins : std::min(value + cellMargins, cap)) : 0;
        h->resizeSection(c, std::max(byTitle, byValue));
    }
    // Room left is shared out as the automatic adjustment does; a list wider than the grid
    // scrolls instead of cutting values. A hidden grid has no width to share yet.
    if (grid->isVisible()) {
        std::vector<int> logical, widths;
        int used = 0;
        for (int v = 0; v < m->columnCount(); ++v) {
            const int l = h->logicalIndex(v);
            if (h->isSectionHidden(l)) continue;
            logical.push_back(l);
            widths.push_back(h->sectionSize(l));
            used += h->sectionSize(l);
        }
        // Two columns of 100 and 150 in a viewport of 400 share out the rest; columns adding up to
        // 500 are left as they are and scroll.
        if (!logical.empty() && used < grid->viewport()->width()) {
            const std::vector<int> w = AutoAdjustWidths(widths, grid->viewport()->width(), false, false);
            for (size_t i = 0; i < logical.size(); ++i) h->resizeSection(logical[i], w[i]);
        }
    }
    grid->RememberLayout();
}

// Unlike SetColumnWidthsByContent, this starts from the present widths and passes them on even
// when they exceed the viewport. Hidden columns are left out so they take no share.
void AutoAdjustGridColumns(TDBGrid* grid) {
    if (!grid->Model()) return;
    QHeaderView* h = grid->horizontalHeader();
    std::vector<int> logical, widths;
    for (int v = 0; v < grid->Model()->columnCount(); ++v) {
        const int l = h->logicalIndex(v);
        if (h->isSectionHidden(l)) continue;
        logical.push_back(l);
        widths.push_back(h->sectionSize(l));
    }
    // Grid lines and the row header lie outside the section widths in this toolkit.
    const std::vector<int> w = AutoAdjustWidths(widths, grid->viewport()->width(), false, false);
    for (size_t i = 0; i < logical.size(); ++i) h->resizeSection(logical[i], w[i]);
    grid->RememberLayout();
}

void SaveGridColumns(TDBGrid* grid, const QString& formName, const QString& userName) {
    const QString path = GridSettingsPathOf(grid, formName, userName);
    // A null grid yields an empty path, so the path has to be tested before the grid is used.
    if (path.isEmpty() || !grid->Model()) return;
    grid->RememberLayout();
    SaveGridLayoutFile(path, grid->CurrentLayout());
}

void DeleteGridSettingsFile(TDBGrid* grid, const QString& formName, const QString& userName) {
    const QString path = GridSettingsPathOf(grid, formName, userName);
    if (!path.isEmpty()) RemoveGridLayoutFile(path);
}

void FillColumnChooser(TDBGrid* grid, QListWidget* chooser) {
    // Adding items and setting their check marks would otherwise emit itemChanged, and a listener
    // could take that for the user's ticks.
    const QSignalBlocker block(chooser);
    chooser->clear();
    const QHeaderView* h = grid->horizontalHeader();
    for (const TGridColumnLayout& c : grid->CurrentLayout()) {
        auto* item = new QListWidgetItem(c.Title, chooser);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(c.Visible ? Qt::Checked : Qt::Unchecked);
        // The title is only for reading; the field name stored here identifies the column.
        item->setData(Qt::UserRole, c.FieldName);
    }
    Q_UNUSED(h);
}

void LoadGridColumns(TDBGrid* grid, QListWidget* chooser, const QString& formName, const QString& userName) {
    if (!grid || !grid->Model() || !grid->DataSet()) return;
    TClientDataSet* ds = grid->DataSet();
    const QString path = GridSettingsPathOf(grid, formName, userName);
    QStringList visible;
    // Holds the fields of all model columns, hidden ones too, in model order. The saved layout is
    // checked against this list.
    for (int c = 0; c < grid->Model()->columnCount(); ++c) visible << grid->FieldOfLogicalColumn(c);
    const std::optional<TGridLayout> saved = path.isEmpty() ? std::nullopt : ReadGridLayoutFile(path);
    if (saved && GridSettingsFileValid(*saved, visible)) {
        grid->ApplyLayout(*saved);
    } else {
        // Reached with no saved layout or with one that no longer fits the dataset; the stale file
        // goes before a new one is written.
        if (!path.isEmpty()) RemoveGridLayoutFile(path);
        // A fresh layout in field order, every column shown.
        TGridLayout fresh;
        // The width of 64 is only a start; SetColumnWidthsByContent replaces it straight away.
        for (const QString& f : visible) fresh.push_back({f, StripSortMarkers(ds->FieldByName(f)->DisplayLabel()), 64, true});
        grid->ApplyLayout(fresh);
        SetColumnWidthsByContent(grid);
        // A grid not shown yet has widths from its contents only: they are saved once it is
        // shown (see TDBGrid::showEvent), so a squeezed or unshared layout is never stored.
        if (grid->isVisible()) SaveGridColumns(grid, formName, userName);
        else grid->SetPendingLayoutSave(formName, userName);
    }
    ClearSortMarkers(*ds);
    if (grid->Model()->columnCount() > 0)
        emit grid->Model()->headerDataChanged(Qt::Horizontal, 0, grid->Model()->columnCount() - 1);
    // Filled last, so the chooser lists the final order, titles and visibility.
    if (chooser) FillColumnChooser(grid, chooser);
}
