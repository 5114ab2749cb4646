#pragma once
// Shows a client dataset in a QTableView: rows in the dataset's order and filter, columns =
// its visible fields, headers = display labels. Sorting goes through the dataset's indexes,
// selection is kept as bookmarks so it survives sorting, filtering and posting.
#include "data/uClientDataSet.h"
#include <QAbstractTableModel>
#include <QItemSelection>

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(TClientDataSet* ds, QObject* parent = nullptr);

    TClientDataSet* DataSet() const { return FDs; }
    // Display text of a cell; default: the program-wide display-text hook.
    void SetFormatter(TDisplayTextHook f) { FFormatter = std::move(f); }
    // Field index of a model column, -1 if none; and back.
    int FieldIndexOfColumn(int column) const;
    int ColumnOfField(int fieldIndex) const;
    // Re-reads the visible columns after a field's Visible changed.
    void RefreshColumns();

    std::vector<TBookmark> BookmarksForRows(const QModelIndexList& rows) const;
    QItemSelection SelectionForBookmarks(const std::vector<TBookmark>& bookmarks) const;
    // Moves the dataset to a row; false when a pending post refused (the message was the
    // handler's) or the row does not exist.
    bool SetCurrentRow(int row);
    // Name of the index the model creates for a column sort ("A_"/"D_" + field name).
    static QString SortIndexName(const QString& field, Qt::SortOrder order);
    // True while the model passes on rows the dataset inserted, removed or moved: a view's
    // current row moving then follows the dataset, it does not move it.
    bool RowsChanging() const { return FRowsChanging > 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A dataset still reading (SetPacketRecords): the view asks for the next packet.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void Reset();
    TClientDataSet* FDs;
    TDisplayTextHook FFormatter;
    std::vector<int> FColumns;  // field index per model column
    int FRowCount = 0;
    int FRowsChanging = 0;
};
