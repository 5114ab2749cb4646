#pragma once
// The rules of the record form, without widgets: configuration, the master / detail / flag
// datasets, opening a folder, new/save/cancel/delete of master and detail rows, line numbers,
// button states and the hooks later parts plug into. The window TfmChild derives from this
// and supplies what needs widgets (required-field checks, focus, grids, status bar).
#include "core/uSubscribers.h"
#include "data/uClientDataSet.h"
#include "records/uFieldMeta.h"
#include "records/uTreeView.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TdmMain;

struct TTopBtnStatus {
    bool New = false, Save = false, Cancel = false, Delete = false, NavPane = false, Others = false;
};
struct TSubBtnStatus {
    bool New = false, Save = false, Cancel = false, Delete = false, Prior = false, Next = false;
};

// Cascading delete (filled in by the dependency handling). Confirm asks the user and may refuse;
// DeleteDependents runs inside the delete's transaction and must not commit.
struct TDeleteDependencyHooks {
    TSubscribers<bool(TdmMain&, const QString& table, const QString& name, qint64 id)> Confirm;
    TSubscribers<void(TdmMain&, const QString& table, qint64 id)> DeleteDependents;
};
TDeleteDependencyHooks& DeleteDependencyHooks();

class TChildCore {
public:
    explicit TChildCore(TdmMain& dm);
    virtual ~TChildCore();
    TChildCore(const TChildCore&) = delete;
    TChildCore& operator=(const TChildCore&) = delete;

    TdmMain& DataModule() const { return FDm; }

    // --- Configuration (set by a descendant after SetChildMode) ---
    QString FTableName;
    QString FNameField;
    QString FSelectList = QStringLiteral("*");
    QString FFilterField;
    // A standing row filter of the form, kept under the quick date filters, and its description.
    TClientDataSet::FilterFunction FFilter1;
    QString FFilter1Desc;
    QString FOrderByField;
    QString FNextOpenOrder;
    bool FOpenedInNextOrder = false;
    int FCountOnLastRow = -1;  // the folder whose count waits for the list's last row
    bool FTVShow = false;
    QString FTVCountField;
    bool FTVShowCount = false;
    bool FTVSelectTwice = false;
    QString FSubTableName;
    QString FSubNameField;
    QString FSubSelectList = QStringLiteral("*");
    QString FSubLinkField;
    QString FSubLineField;

    // --- State ---
    std::vector<TLookupField> FLookupFieldsArray;
    bool FTableDbChanged = false;
    // Filter field lists: visible titles and, at the same positions, column names.
    QStringList FFilterFieldTitles, FFilterFieldNames;
    // The delete right (withheld rights hide the Delete button; the delete checks it too).
    bool FDeleteAllowed = true;

    // --- Datasets ---
    TClientDataSet Child_CDS;
    TClientDataSet Sub_CDS;
    TClientDataSet Flag_CDS;
    int Child_CDSTag = 0;  // 1 = column set built
    int Sub_CDSTag = 0;
    TFolderTree TreeView1;

    // --- Folder ---
    // A folder was selected: skip the root (tag 1), keep or drop pending changes, open it.
    virtual void TreeView1Change(QStandardItem* node);
    // Opens the records of a folder (master and detail) and recounts it (once its last row is read).
    void OpenFolder(int folderId);
    // The order the next open reads the list in, instead of the ORDERBY column (once).
    void SetNextOpenOrder(const QString& field) { FNextOpenOrder = field; }
    // Rows a list reads at open; the rest follow in the background.
    static constexpr int ListPacketRows = 256;
    // Opens the master with another condition (searches, empty lists), its values bound.
    void OpenMasterWhere(const QString& whereClause, const QVariantList& params = {});
    // A condition every list of the form keeps (folders, searches, empty lists), with its values.
    void SetMasterRestriction(const QString& where, const QVariantList& params);
    int SelectedFolderId() const;  // -1 when none
    int CurrentFolderId() const { return FCurrentFolderId; }
    void RefreshTreeViewNodeByTreeViewId(int tvId, int absoluteIdx);
    void RefreshSelectedFolderCount();
    // A row saved into (rows 1) or deleted from (rows -1) a folder: its count moves, no recount.
    // id: the deleted row's key (-1 for a saved one).
    void AdjustFolderCount(int folderId, int rows, const QVariant& flag, qint64 id);
    std::pair<int, QVariant> FolderAndFlagOfCurrent() const;  // -1 without a tree
    // The folder's count from the rows read (afterLastRow: rows may have been added meanwhile).
    void CountFolderRows(int folderId, bool afterLastRow);
    // The table's key generator as it stands (-1 when none): the rows a count holds end there.
    qint64 KeyMark() const;
    // Rows (and rows by flag) of a folder with keys past the mark.
    std::pair<int, int> FolderRowsSince(int folderId, qint64 mark) const;
    struct TFolderCount {
        int Total = 0;
        int ByFlag = 0;
        qint64 Mark = -1;
    };
    QHash<int, TFolderCount> FFolderCounts;  // per folder: the count at its mark
    qint64 FOpenKeyMark = -1;
    void LoadTree();

    // --- Dataset events ---
    virtual void Child_CDSBeforeOpen();
    virtual void Child_CDSAfterOpen();
    virtual void Child_CDSAfterInsert();
    virtual void Child_CDSBeforePost();
    virtual void Sub_CDSBeforeOpen();
    virtual void Sub_CDSAfterOpen();
    virtual void Sub_CDSAfterInsert();
    void CDSBeforeOpen(TClientDataSet& ds, int& tag, const QString& tableName, bool fillCondBoxes, bool dbChanged);
    void RefreshLookupCDS(const QString& baseTableName);

    // --- Actions ---
    virtual void Child_NewExecute();
    virtual void Child_SaveExecute();
    virtual void Child_CancelExecute();
    virtual void Child_DeleteExecute();
    virtual void Child_RefreshRecordExecute();
    virtual void SubBtnNewClick();
    virtual void SubBtnSaveClick();
    virtual void SubBtnCancelClick();
    virtual void SubBtnDelClick();
    void ItemBtnPriorClick();
    void ItemBtnNextClick();
    // The administrator check of the field designer; true when the designer may open.
    bool CanDesignFields() const;

    // --- Rules ---
    bool MasterEditing() const;
    bool DetailEditing() const;
    // Insert state, or a new row that went back to editing after a failed apply.
    bool MasterInserting() const;
    // Before pending changes would be lost (folder change, emptying the list): asks to save
    // them (Yes), drop them (No) or stay (Cancel). True when the caller may go on.
    bool ConfirmPendingChanges();
    // The detail's pending row blocks page switches; true when a switch may happen.
    bool CanChangePage() const;
    static int GetNewLine(TClientDataSet& ds, const QString& lineField);
    static QVariant SubGetAggregatedValue(TClientDataSet& ds, const QString& field, int aggType);
    TTopBtnStatus ComputeTopBtnStatus() const;
    TSubBtnStatus ComputeSubButtonStatus() const;
    bool HasDetail() const { return !FSubTableName.isEmpty() && !FSubLinkField.isEmpty(); }

    // --- Window parts (TfmChild overrides; the defaults suit a form without widgets) ---
    virtual bool ValidateMasterRequired() { return true; }
    virtual bool ValidateDetailRequired() { return true; }
    virtual bool NavPaneShowing() const { return FTVShow; }
    virtual bool ListVisible() const { return true; }
    virtual void ListOpened() {}       // grid layout, column chooser
    virtual void DetailOpened() {}     // detail grid layout
    virtual void ListColumnsChanged() {}
    virtual void DeleteListGridLayout() {}
    virtual void ShowRecordCount() {}
    virtual void SetTopBtnStatus() {}
    virtual void SetSubButtonStatus() {}
    virtual void AfterMasterInsert() {}  // first page, focus
    virtual void AfterMasterInsertCancelled() {}  // focus off the controls of the row now shown
    virtual void AfterDetailInsert() {}  // show panel, focus the line control
    virtual void AfterDetailSave() {}    // focus the New button
    virtual void FilterLoad() {}         // saved searches

    static const QString NoParentText;
    static const QString PendingChangesText;

protected:
    void WireDataSets();
    void ApplyMaster(bool inserting);
    // Writes the pending changes of the master or the detail. Forms that save header, lines and
    // derived totals together override these; the save and delete steps around them stay shared.
    virtual void ApplyMasterChanges() { Child_CDS.ApplyUpdates(); }
    virtual void ApplyDetailChanges() { Sub_CDS.ApplyUpdates(); }
    // Inside the delete's transaction, with the current row already marked deleted: the
    // dependents, the detail rows and the row itself. Forms that keep derived values elsewhere
    // extend it; it must not commit.
    virtual void DeleteMasterInTransaction(const QSqlDatabase& db, qint64 id);
    // After the delete committed.
    virtual void AfterMasterDeleted(qint64 id) {}
    // Whether a newly inserted master row is read again after its save.
    virtual bool RefreshAfterMasterInsert() const { return true; }
    QString MasterSql(const QString& where) const;

    TdmMain& FDm;
    bool FSaving = false;
    int FCurrentFolderId = -1;
    bool FRevertingFolder = false;
    QString FRestriction;
    QVariantList FRestrictionParams;
};
