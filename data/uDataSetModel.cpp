/*
 * Presents a client dataset to Qt views as a flat table, with one row per fetched record and one
 * column per visible field. Only the column map and the row count are held here; cell values are
 * read from the dataset when a view asks. The dataset's signals are turned into the matching model
 * notifications, and a change that does not fit the known row count falls back to Reset. Edits,
 * sorting and cursor moves go to the dataset, whose signals then bring the result back to the
 * views.
 */
#include "data/uDataSetModel.h"
#include "core/DbError.h"

TDataSetModel::TDataSetModel(TClientDataSet* ds, QObject* parent) : QAbstractTableModel(parent), FDs(ds) {
    connect(ds, &TClientDataSet::refreshed, this, &TDataSetModel::Reset);
    connect(ds, &TClientDataSet::rowChanged, this, [this](int r) {
        // The dataset may report -1 for no row, and without visible columns there is no valid
        // index to name.
        if (r >= 0 && r < FRowCount && !FColumns.empty())
            emit dataChanged(index(r, 0), index(r, static_cast<int>(FColumns.size()) - 1));
    });
    connect(ds, &TClientDataSet::rowInserted, this, [this](int r) {
        ++FRowsChanging;
        beginInsertRows(QModelIndex(), r, r);
        // The dataset has already grown when it signals, but the views must see the old count
        // until beginInsertRows has been called. That is why FRowCount is kept separately and
        // updated between the two calls.
        FRowCount = FDs->FetchedCount();
        endInsertRows();
        --FRowsChanging;
    });
    connect(ds, &TClientDataSet::rowsAppended, this, [this](int first, int last) {
        // Appended rows must join directly after the last one known: with 256 rows here, first has
        // to be 256. Anything else means the counts have drifted apart, and the model starts
        // afresh.
        if (first != FRowCount) { Reset(); return; }
        ++FRowsChanging;
        beginInsertRows(QModelIndex(), first, last);
        FRowCount = FDs->FetchedCount();
        endInsertRows();
        --FRowsChanging;
    });
    connect(ds, &TClientDataSet::rowRemoved, this, [this](int r) {
        if (r >= FRowCount) { Reset(); return; }
        // A cancelled new row goes while the dataset is still inserting: a view moving its
        // current row now would post it.
        ++FRowsChanging;
        beginRemoveRows(QModelIndex(), r, r);
        FRowCount = FDs->FetchedCount();
        endRemoveRows();
        --FRowsChanging;
    });
    connect(ds, &TClientDataSet::rowMoved, this, [this](int from, int to) {
        // Qt counts the destination before the move.
        const int dest = to > from ? to + 1 : to;
        ++FRowsChanging;
        if (beginMoveRows(QModelIndex(), from, from, QModelIndex(), dest)) endMoveRows();
        else Reset();
        --FRowsChanging;
    });
    connect(ds, &TClientDataSet::fieldChanged, this, [this](int field) {
        // A hidden field has no column and gives -1, so nothing is emitted. RecNo counts from 1,
        // model rows from 0.
        const int c = ColumnOfField(field);
        const int r = FDs->RecNo() - 1;
        if (c >= 0 && r >= 0 && r < FRowCount) emit dataChanged(index(r, c), index(r, c));
    });
    RefreshColumns();
}

void TDataSetModel::Reset() {
    beginResetModel();
    FColumns.clear();
    for (int i = 0; i < FDs->FieldCount(); ++i)
        if (FDs->Fields(i)->Visible()) FColumns.push_back(i);
    // A closed dataset keeps its columns and shows no rows.
    FRowCount = FDs->Active() ? FDs->FetchedCount() : 0;
    endResetModel();
}

void TDataSetModel::RefreshColumns() { Reset(); }

int TDataSetModel::FieldIndexOfColumn(int column) const {
    return column >= 0 && column < static_cast<int>(FColumns.size()) ? FColumns[static_cast<size_t>(column)] : -1;
}

int TDataSetModel::ColumnOfField(int fieldIndex) const {
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i] == fieldIndex) return static_cast<int>(i);
    return -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& idx, int role) const {
    // Both counts are tested because the dataset can already have fewer rows than the model while
    // the removal is still being announced.
    if (!idx.isValid() || idx.row() >= FRowCount || idx.row() >= FDs->FetchedCount()) return QVariant();
    const int fi = FieldIndexOfColumn(idx.column());
    if (fi < 0) return QVariant();
    const TField& f = *FDs->Fields(fi);
    if (f.ShowAsCheck()) {
        // A yes/no flag: a check mark, centred, no "1"/"0".
        switch (role) {
        case Qt::CheckStateRole: {
            const QVariant v = FDs->ValueAt(idx.row(), fi);
            return int(!v.isNull() && v.toInt() != 0 ? Qt::Checked : Qt::Unchecked);
        }
        case Qt::EditRole: return FDs->ValueAt(idx.row(), fi);
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        default: return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = FDs->ValueAt(idx.row(), fi);
        return FFormatter ? FFormatter(f, v) : DisplayTextHook()(f, v);
    }
    case Qt::EditRole: return FDs->ValueAt(idx.row(), fi);
    case Qt::TextAlignmentRole:
        return f.IsNumeric() && f.FieldKind() == TFieldKind::Data ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                                   : QVariant();
    default: return QVariant();
    }
}

bool TDataSetModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
    if (role != Qt::EditRole || !idx.isValid()) return false;
    const int fi = FieldIndexOfColumn(idx.column());
    if (fi < 0) return false;
    try {
        // SetValue writes to the current record, so the cursor has to reach the edited row first.
        // If the row being left cannot be posted, the move fails and nothing is written.
        if (FDs->RecNo() - 1 != idx.row() && !SetCurrentRow(idx.row())) return false;
        FDs->Edit();
        FDs->SetValue(fi, value);
        return true;
    } catch (...) {
        // Called by the view: the refusal is shown here and the edit stays where it was.
        ReportException(std::current_exception());
        return false;
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (o == Qt::Vertical) return section + 1;
    const int fi = FieldIndexOfColumn(section);
    return fi < 0 ? QVariant() : QVariant(FDs->Fields(fi)->DisplayLabel());
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& idx) const {
    if (!idx.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int fi = FieldIndexOfColumn(idx.column());
    // Lookup and other non-data fields are shown but cannot be edited.
    if (fi >= 0 && FDs->Fields(fi)->FieldKind() == TFieldKind::Data && !FDs->Fields(fi)->ReadOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

QString TDataSetModel::SortIndexName(const QString& field, Qt::SortOrder order) {
    // Field NAME gives A_NAME or D_NAME, so each direction has an index of its own.
    return (order == Qt::AscendingOrder ? QStringLiteral("A_") : QStringLiteral("D_")) + field;
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && FDs->Active() && !FDs->AllFetched();
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // Called by the view as it scrolls to the last row read: the next packet.
    GuardCall([this] { FDs->FetchMore(std::max(FDs->PacketRecords(), 256)); });
}

void TDataSetModel::sort(int column, Qt::SortOrder order) {
    const int fi = FieldIndexOfColumn(column);
    // A column outside the table, such as -1, leaves the order as it is.
    if (fi < 0) return;
    const QString field = FDs->Fields(fi)->FieldName();
    const QString name = SortIndexName(field, order);
    FDs->AddIndex(name, {field}, order == Qt::DescendingOrder);
    FDs->SetIndexName(name);
}

bool TDataSetModel::SetCurrentRow(int row) {
    if (row < 0 || row >= FDs->FetchedCount()) return false;
    try {
        FDs->SetRecNo(row + 1);
    } catch (...) {
        // A row that refuses to be posted keeps the cursor, in its editing state.
        ReportException(std::current_exception());
        return false;
    }
    // Success is judged by where the dataset really stands, not by the lack of an exception.
    return FDs->RecNo() == row + 1;
}

std::vector<TBookmark> TDataSetModel::BookmarksForRows(const QModelIndexList& rows) const {
    std::vector<TBookmark> out;
    out.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& i : rows)
        if (const TBookmark b = FDs->BookmarkAt(i.row())) out.push_back(b);
    // A selection holds one index per cell, so 2 rows of 3 columns give 6 entries and end as 2
    // bookmarks. Sorting puts equal ones side by side for unique(); the result is in bookmark
    // order, not in the order shown.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QItemSelection TDataSetModel::SelectionForBookmarks(const std::vector<TBookmark>& bookmarks) const {
    QItemSelection sel;
    const int last = static_cast<int>(FColumns.size()) - 1;
    if (last < 0) return sel;
    for (TBookmark b : bookmarks) {
        const int r = FDs->RecIndexOfBookmark(b);
        // Bookmarks whose record is not in the view are skipped. The others select their whole row
        // at its present position, even if the order has changed since.
        if (r >= 0) sel.select(index(r, 0), index(r, last));
    }
    return sel;
}
