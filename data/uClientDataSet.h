#pragma once
// In-memory client dataset with cached updates: every window edits through one of these.
// Rows live in memory; changes are logged per row and written back by ApplyUpdates in one
// transaction. Master/detail links, indexes, predicate filters, bookmarks and lookup fields
// are kept here so that windows never hand-roll them.
#include "core/Money.h"
#include "core/uGuard.h"
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TClientDataSet;
class QSqlQuery;


enum class TDataSetState { Inactive, Browse, Edit, Insert };
enum class TFieldType { Unknown, Integer, LargeInt, Float, Money, String, Memo, Blob, Date, Time, DateTime, Boolean };
enum class TFieldKind { Data, Lookup, Calculated };
// WhereKey: the row by its key. WhereAll: by every column as read. WhereChanged: by its key and
// the read values of the columns the update writes, so a change another user saved meanwhile to
// one of them stops the update instead of being overwritten.
enum class TUpdateMode { WhereKey, WhereAll, WhereChanged };
enum class TUpdateStatus { Unmodified, Modified, Inserted, Deleted };
// Requery: the detail re-reads its rows for each master key (scales to large books).
// InMemory: the detail holds all rows once and shows the current master's (keeps pending
// changes of every master).
enum class TMasterLinkMode { Requery, InMemory };

// Identifies a row for the life of one open, across sorting, filtering, posting and applying.
// 0 is never a valid bookmark.
using TBookmark = quint64;

// A read-only view of one row, for filters and calculated fields.
class TRowRef {
public:
    TRowRef(const TClientDataSet* ds, int row) : FDs(ds), FRow(row) {}
    QVariant value(int fieldIndex) const;
    QVariant value(const QString& fieldName) const;  // resolve the index once in hot loops
    const TClientDataSet& dataSet() const { return *FDs; }
    int row() const { return FRow; }

private:
    const TClientDataSet* FDs;
    int FRow;
};

class TField {
public:
    TField(TClientDataSet* ds, const QString& name, TFieldType type, TFieldKind kind);

    TClientDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    TFieldKind FieldKind() const { return FKind; }
    int Index() const;           // position in the field list
    const QString& DisplayLabel() const { return FDisplayLabel.isEmpty() ? FName : FDisplayLabel; }
    void SetDisplayLabel(const QString& s) { FDisplayLabel = s; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    // A yes/no flag (0/1): lists show it as a check mark. Set by the check box bound to it.
    bool ShowAsCheck() const { return FShowAsCheck; }
    void SetShowAsCheck(bool on) { FShowAsCheck = on; }
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& s) { FDisplayFormat = s; }
    // Stored for the insert-default service; the dataset itself never applies it.
    const QString& DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const QString& s) { FDefaultExpression = s; }
    int Size() const { return FSize; }
    void SetSize(int s) { FSize = s; }
    int Scale() const { return FScale; }
    bool ReadOnly() const { return FReadOnly; }  // refuses edits through SetValue
    void SetReadOnly(bool b) { FReadOnly = b; }
    // False for columns that are not in the update table (joined or computed in SQL):
    // never written and never used to find the row.
    bool InUpdate() const { return FInUpdate && FKind == TFieldKind::Data; }
    void SetInUpdate(bool b) { FInUpdate = b; }
    bool IsNumeric() const;

    // Lookup definition: KeyField of this dataset matched against LookupKeyField of the
    // shared dataset registered as LookupDataSet, showing LookupResultField.
    const QString& LookupKeyField() const { return FLookupKeyField; }
    const QString& LookupResultField() const { return FLookupResultField; }
    void SetLookup(const QString& keyField, const QString& lookupDataSet, const QString& lookupKeyField,
                   const QString& lookupResultField);
    using CalcFunction = std::function<QVariant(const TRowRef&)>;
    void SetCalcFunction(CalcFunction f) { FCalc = std::move(f); }

    // Value of the current row.
    QVariant Value() const;
    void SetValue(const QVariant& v);
    QVariant OldValue() const;  // as read (before the pending change)
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    qint64 AsLargeInt() const;
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    double AsFloat() const;
    ::Money AsMoney() const;
    QString AsString() const;
    QDate AsDate() const;
    QTime AsTime() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    void SetAsMoney(::Money m) { SetValue(QVariant::fromValue(m)); }
    // Shown text (through the display-text hook): what grids, exports and merges show.
    QString DisplayText() const;

    // Per-field change notification (after the value is stored).
    std::function<void(TField&)> OnChange;

private:
    friend class TClientDataSet;
    TClientDataSet* FDataSet;
    QString FName;
    TFieldType FType;
    TFieldKind FKind;
    int FColumn = -1;
    int FOccurrence = 0;  // n-th column of this name in the result (duplicate names)
    QString FDisplayLabel;
    bool FVisible = true;
    bool FShowAsCheck = false;
    QString FDisplayFormat;
    QString FDefaultExpression;
    int FSize = 0;
    int FScale = 0;
    bool FReadOnly = false;
    bool FInUpdate = true;
    QString FKeyField, FLookupDataSet, FLookupKeyField, FLookupResultField;
    mutable TField* FKeyFieldPtr = nullptr;  // resolved on first use
    CalcFunction FCalc;
};

// Formats a value for display. The display-mask formatter plugs in here.
using TDisplayTextHook = std::function<QString(const TField&, const QVariant&)>;
// Plain text; Money with two decimals; dates ISO.
QString DefaultDisplayText(const TField& f, const QVariant& v);
void SetDisplayTextHook(TDisplayTextHook hook);  // empty = default
const TDisplayTextHook& DisplayTextHook();

struct TIndexDef {
    QString Name;
    QStringList Fields;
    QStringList DescFields;      // fields sorted descending; Descending applies to all
    bool Descending = false;
    bool CaseInsensitive = false;
};

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* parent = nullptr);
    ~TClientDataSet() override;

    using Event = std::function<void(TClientDataSet&)>;
    using FilterFunction = std::function<bool(const TRowRef&)>;

    // --- Source ---
    void SetConnection(const QSqlDatabase& db) { FConnName = db.connectionName(); }
    void SetConnectionName(const QString& name) { FConnName = name; }
    const QString& ConnectionName() const { return FConnName; }
    QSqlDatabase Connection() const;
    void SetCommandText(const QString& sql) { FSql = sql; }
    const QString& CommandText() const { return FSql; }
    void SetParams(const QVariantList& params) { FParams = params; }
    const QVariantList& Params() const { return FParams; }

    // --- Open / close ---
    void Open();
    void Close();
    void Reopen() { Close(); Open(); }
    // Re-reads all rows, keeping the current row by key when possible. Bookmarks are renewed.
    // keepCurrentRow: a row the statement no longer selects (a new row outside the list's
    // condition) stays in the list, current, until the list is opened again.
    void Refresh(bool keepCurrentRow = false);
    bool Active() const { return FState != TDataSetState::Inactive; }
    TDataSetState State() const { return FState; }
    // Opens an empty in-memory dataset over the fields already defined (AddField).
    void CreateDataSet();
    // Rows read at open: every row (-1, the default), or this many first and the rest later, a
    // packet at a time on the event loop (background), through FetchMore (a view scrolled to the
    // end), and whenever an operation needs every row: the count, the last row, a search, a new
    // order or filter, an append. The rest is read in the open's own transaction, a snapshot that
    // only reads, so the rows are those a full read at open would give; it ends with the last row,
    // a close or a refresh. A top-level dataset only, opened outside a unit of work (a commit
    // would end the cursor); the current index must be one the engine can order by (data columns,
    // case-sensitive), else every row is read at open.
    void SetPacketRecords(int rows) { FPacketRecords = rows; }
    int PacketRecords() const { return FPacketRecords; }
    void SetFetchInBackground(bool on) { FFetchInBackground = on; }
    // True when no row is left to read.
    bool AllFetched() const { return !FFetch; }
    // Reads up to rows more (every row left when rows < 0); returns the number read.
    int FetchMore(int rows);
    void FetchAll() { FetchMore(-1); }

    // --- Fields ---
    // Defines a data field before CreateDataSet (in-memory datasets).
    TField* AddField(const QString& name, TFieldType type, int size = 0);
    // Adds a lookup field; position -1 = at the end, else at that place in the field list.
    TField* AddLookupField(const QString& name, const QString& keyField, const QString& lookupDataSet,
                           const QString& lookupKeyField, const QString& lookupResultField, int size = 500,
                           int position = -1);
    TField* AddCalcField(const QString& name, TFieldType type, TField::CalcFunction f, int position = -1);
    // Reads the column list of the SQL (runs it without fetching) and builds the data fields
    // when there are none yet, so lookups and labels can be set up before Open.
    void FieldDefsUpdate();
    // Drops every field; the next open builds them again from the result.
    void ClearFields();
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int i) const { return FFields[static_cast<size_t>(i)].get(); }
    TField* FindField(const QString& name) const;  // first match, case-insensitive; null if none
    TField* FieldByName(const QString& name) const;  // throws DbError if none
    int FieldIndex(const QString& name) const;  // -1 if none
    int ColumnCount() const { return FColumnCount; }
    QStringList FieldNames() const;

    // --- Current row ---
    QVariant Value(int fieldIndex) const;
    QVariant Value(const QString& name) const { return Value(FieldByName(name)->Index()); }
    void SetValue(int fieldIndex, const QVariant& v);
    void SetValue(const QString& name, const QVariant& v) { SetValue(FieldByName(name)->Index(), v); }
    // Value of any visible row (position in the current order) without moving the cursor.
    QVariant ValueAt(int recIndex, int fieldIndex) const;
    QVariant RowValue(int row, int fieldIndex) const;  // internal row id (filters, lookups)
    QVariant OldValue(int fieldIndex) const;

    // --- Navigation (each may post a pending edit first; a refusing BeforePost throws) ---
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    // Reads on until a row shows or none is left.
    bool IsEmpty() const;
    // Every row: a dataset still reading reads the rest first.
    int RecordCount() const;
    // The rows shown so far (every row once AllFetched); never reads.
    int FetchedCount() const { return static_cast<int>(FView.size()); }
    int RecNo() const { return FCur + 1; }  // 1-based; 0 when empty
    void SetRecNo(int recNo);
    // Finds the first row (in the current order) whose fields equal the values.
    bool Locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive = false);
    bool Locate(const QString& field, const QVariant& value) { return Locate(QStringList{field}, {value}); }
    // View position of the first row matching, or -1; does not move.
    int Find(const QStringList& fields, const QVariantList& values, bool caseInsensitive = false) const;

    // --- Editing ---
    void Append();
    void Insert();
    // A new row just below the current one (at the end when there is none).
    void InsertAfterCurrent();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();  // posts an edit/insert in progress
    // Appends and posts a row from values in field order (data fields only).
    void AppendRecord(const QVariantList& values);

    // --- Cached updates ---
    void SetUpdateTable(const QString& table) { FUpdateTable = table; }
    const QString& UpdateTable() const { return FUpdateTable; }
    void SetKeyFields(const QStringList& fields) { FKeyFields = fields; }
    void SetUpdateMode(TUpdateMode m) { FUpdateMode = m; }
    // The field that names a row to its user (an invoice number, a customer name): a save that
    // finds the row changed by someone else says which one.
    void SetCaptionField(const QString& field) { FCaptionField = field; }
    // Writes every pending change in one TTransaction: committed on success and merged, rolled
    // back on the first error. Inside a caller's guarded transaction the statements join it; the
    // caller commits and then calls MergeChangeLog (or rolls back and calls CancelApply). On an
    // error the cache and row states stay as they were. Returns the number of statements run.
    int ApplyUpdates();
    void MergeChangeLog();  // the applied changes become the rows as read
    void CancelApply();     // the caller's transaction was rolled back: undo keys read back
    void CancelUpdates();   // drops every pending change
    void RevertRecord();    // drops the pending change of the current row
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    TUpdateStatus UpdateStatus(TBookmark b) const;
    // Re-reads the current row from the database by key (the SQL wrapped as derived table).
    // A row the statement does not select but the update table still holds is read from the
    // update table and stays; only a row gone from the database leaves the list.
    void RefreshRecord();
    // The same read, in the transaction that holds the current row's applied changes (joined to
    // a caller's unit): the row takes the values when MergeChangeLog merges the changes after
    // the commit, and never when the apply is cancelled. Saves a transaction of its own after
    // the commit. A row the read does not find is left as it is.
    void RefreshRecordOnMerge();
    // Another action changed field in the database: value becomes the as-read value of the rows
    // whose keyField equals key, without moving and without touching pending changes: a buffer
    // that still holds the old as-read value takes the new one, a value typed by the user stays.
    // Inserted rows are left alone. Returns the number of rows found.
    int RefreshFieldAsRead(const QString& keyField, const QVariant& key, const QString& field, const QVariant& value);

    // --- Indexes and filters ---
    void AddIndex(const TIndexDef& def);
    void AddIndex(const QString& name, const QStringList& fields, bool descending = false,
                  bool caseInsensitive = false);
    void DeleteIndex(const QString& name);
    void DeleteIndexes();
    const std::vector<TIndexDef>& IndexDefs() const { return FIndexDefs; }
    void SetIndexName(const QString& name);  // empty = fetch order
    const QString& IndexName() const { return FIndexName; }
    void SetFilter(FilterFunction f);
    void SetFiltered(bool on);
    bool Filtered() const { return FFiltered; }
    bool HasFilter() const { return static_cast<bool>(FFilter); }
    // Rebuilds the visible rows after the filter's inputs changed.
    void ApplyFilter() { RebuildView(true); }
    // Closes the dataset and drops its filter.
    void Reset();

    // --- Bookmarks ---
    TBookmark Bookmark() const;
    bool GotoBookmark(TBookmark b);
    bool BookmarkValid(TBookmark b) const;
    int RecIndexOfBookmark(TBookmark b) const;  // view position or -1 (filtered out / gone)
    TBookmark BookmarkAt(int recIndex) const;

    // --- Master / detail ---
    void SetMasterSource(TClientDataSet* master, const QStringList& masterFields,
                         const QStringList& detailFields, TMasterLinkMode mode = TMasterLinkMode::Requery);

    // --- Controls ---
    void DisableControls();
    void EnableControls();

    // --- Events (handlers may throw EAbort to stop a Before* operation) ---
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event BeforeApply, AfterApply, AfterRefresh;
    std::function<void(TField&)> OnFieldChange;

    // Row id (for RowValue) of a key value in a field; -1 when none. Hash built once per version.
    int LookupRow(int fieldIndex, const QVariant& key) const;
    // The value shown by a lookup field for a key.
    QVariant LookupValue(const TField& f, int row) const;

    // Internal row count including deleted/cancelled rows; for diagnostics and benchmarks.
    qsizetype MemoryUsedBytes() const;

private slots:
    void LookupSourceChanged();

signals:
    void stateChanged();
    void fieldChanged(int fieldIndex);   // current row, one field
    void scrolled();                     // current row changed
    void refreshed();                    // rows, order or columns changed wholesale
    void rowChanged(int recIndex);       // one visible row changed in place
    void rowInserted(int recIndex);
    void rowRemoved(int recIndex);
    void rowMoved(int fromIndex, int toIndex);  // toIndex is the final position
    void rowsAppended(int first, int last);     // rows read later, at the end of the view
    void fetched();                             // a packet was read (AllFetched after the last)

private:
    friend class TField;
    friend class TRowRef;
    // Row storage and the kinds of change told to controls: data/uDataSetInternal.h.
    struct TRow;
    struct TRowValues;
    struct TRowLayout;
    enum class TChange : int;
    struct TAssignedKey { int Row; int Column; };
    struct TFetch;
    struct TLookupHash {
        quint64 Version = ~0ull;
        std::unordered_map<qint64, int> Ints;
        QHash<QString, int> Strings;
    };

    void CheckActive() const;
    void CheckCanEdit() const;
    void SetState(TDataSetState s);
    void LoadRows(QSqlQuery& q, bool buildFields);
    // A partial read instead of the whole one: false when the rows must all be read now.
    bool OpenPartly();
    int ReadPacket(int rows);  // rows read into FRows; FFetch ends at the last
    void FetchInBackground();
    void FetchAllConst() const { const_cast<TClientDataSet*>(this)->FetchAll(); }
    void BindFields(const class QSqlRecord& rec);
    void BuildFieldsFromRecord(const class QSqlRecord& rec);
    QVariant ConvertIn(const QVariant& v, const TField& f) const;
    QVariant Coerce(const QVariant& v, const TField& f) const;
    int NewRow();
    enum class TInsertAt { Current, After, End };
    void StartInsert(TInsertAt at);
    void LogRow(int row);
    void MoveTo(int pos, bool force = false);
    void AfterMove(bool scrolledRow);
    void RebuildView(bool keepCurrent);
    void RepositionRow(int pos);
    bool ReadRecord(int row, std::vector<std::pair<int, QVariant>>& out);  // the row as the database holds it
    void TakeRecord(int row, const std::vector<std::pair<int, QVariant>>& values);
    void DropGoneRecord();
    bool RowPassesFilter(int row) const;
    bool RowInMasterRange(int row) const;
    int CompareRows(int a, int b) const;
    int InsertPos(int row) const;
    const TIndexDef* CurrentIndex() const;
    void ResolveIndex();
    int CurrentRow() const { return FCur >= 0 && FCur < FetchedCount() ? FView[static_cast<size_t>(FCur)] : -1; }
    TBookmark MakeBookmark(int row) const { return (static_cast<quint64>(FGeneration) << 32) | static_cast<quint64>(row + 1); }
    int RowOfBookmark(TBookmark b) const;
    bool RowChanged(const TRow& r) const;
    // Emits the change now, or remembers it while controls are disabled.
    void Signal(TChange kind, int index = -1);
    void FireEvent(const Event& e) { if (e) e(*this); }
    // master/detail
    void MasterChanged();
    void CheckDetailsBeforeMasterMove(int targetPos);
    QVariantList MasterKey() const;  // the master's current key, as this detail links it
    QVariantList ValuesAt(int pos, const QStringList& fields) const;
    void RequeryDetail(const QVariantList& key);
    void ReadRowsFor(const QVariantList& key);
    void SetLinkValues();
    void RebuildLinkIndex();
    std::vector<int> KeyFieldIndexes() const;

    QString FConnName;
    QString FSql;
    QVariantList FParams;
    TDataSetState FState = TDataSetState::Inactive;
    std::vector<std::unique_ptr<TField>> FFields;
    int FColumnCount = 0;
    bool FFieldsFromResult = false;  // data fields came from a result (not AddField)
    std::shared_ptr<const TRowLayout> FLayout;  // how a row's values are stored
    std::vector<TRow> FRows;
    std::vector<int> FView;  // row ids in display order
    int FCur = -1;
    bool FEof = true, FBof = true;
    quint32 FGeneration = 0;
    quint64 FVersion = 0;
    std::vector<int> FChangeLog;
    std::unique_ptr<TRowValues> FEditBackup;
    int FEditRow = -1;
    int FRowBeforeInsert = -1;  // row id current when an insert started: Cancel goes back to it
    std::vector<TAssignedKey> FAssignedKeys;
    bool FApplyPending = false;  // applied in the caller's transaction, not merged yet
    struct TMergeRefresh {
        int Row = -1;
        bool Found = false;
        std::vector<std::pair<int, QVariant>> Values;  // by column
    };
    TMergeRefresh FMergeRefresh;  // read by RefreshRecordOnMerge, taken by MergeChangeLog
    // update
    QString FUpdateTable;
    QStringList FKeyFields{QStringLiteral("ID")};
    TUpdateMode FUpdateMode = TUpdateMode::WhereKey;
    QString FCaptionField;
    // index / filter
    std::vector<TIndexDef> FIndexDefs;
    QString FIndexName;
    struct TSortKey { int Column; int Field; TFieldType Type; bool Desc; bool CI; };
    std::vector<TSortKey> FSortKeys;  // Column -1: a lookup field, by its shown text
    void SortViewByLookups();
    FilterFunction FFilter;
    bool FFiltered = false;
    // master/detail
    TClientDataSet* FMaster = nullptr;
    std::vector<TClientDataSet*> FDetails;
    QStringList FMasterFields, FDetailFields;
    TMasterLinkMode FLinkMode = TMasterLinkMode::Requery;
    QVariantList FLinkKey;  // master key the detail currently shows
    bool FLinkKeySet = false;
    std::unordered_map<qint64, std::vector<int>> FLinkIntIndex;
    QHash<QString, std::vector<int>> FLinkStrIndex;
    quint64 FLinkIndexVersion = ~0ull;
    // controls
    int FDisableCount = 0;
    bool FPendingRefresh = false;
    bool FInScrollNotify = false;
    mutable std::vector<TLookupHash> FLookupHashes;  // per field index
    // partial read
    int FPacketRecords = -1;
    bool FFetchInBackground = true;
    std::unique_ptr<TFetch> FFetch;
    class QTimer* FFetchTimer = nullptr;
};

// Shared lookup datasets of the program, found by name (key column + "_LOOKUP_CDS").
class TLookupRegistry {
public:
    static TLookupRegistry& Instance();
    // The dataset of that name, created (owned by the registry) on first use.
    TClientDataSet* GetOrCreate(const QString& name, bool* created = nullptr);
    // Registers a dataset owned elsewhere (it must outlive its registration).
    void Register(const QString& name, TClientDataSet* ds);
    void Unregister(const QString& name);
    TClientDataSet* Find(const QString& name) const;
    // Every registered dataset (schema changes close and reopen those on a table).
    QList<TClientDataSet*> All() const { return FByName.values(); }
    void Clear();

private:
    QHash<QString, TClientDataSet*> FByName;
    std::vector<std::unique_ptr<TClientDataSet>> FOwned;
};
