/*
 * Runs a master list with an optional detail list and folder tree: opening, editing, saving,
 * deleting and counting rows. A folder choice goes through TreeView1Change and OpenFolder to
 * OpenMasterWhere, which settles unsaved changes, opens Child_CDS and then Sub_CDS linked to it.
 * Edits are posted into the dataset's cache first and applied to the database after that; when
 * applying fails, a saved row returns to editing and a deleted one is restored. Folder counts are
 * a stored base plus the rows whose keys lie above a mark, so one insert or delete need not
 * recount the folder.
 */
#include "records/uChildCore.h"
#include "data/uApplyUnit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "data/uInsertDefaults.h"
#include "records/uGridLayout.h"
#include <QSqlError>
#include <QSqlQuery>

const QString TChildCore::NoParentText = QStringLiteral("No parent table record, cannot create new sub table record.");
const QString TChildCore::PendingChangesText =
    QStringLiteral("The list holds changes that are not saved yet. Save them now?");

namespace {
const QString NoDeleteRightText = QStringLiteral("You have no right to delete records here.");
const QString SubEditingText = QStringLiteral("Sub table in editing mode, please save the sub item first ...");
}  // namespace

// Created on the first call, so code that registers hooks during program start does not depend on
// the order of initialisation. The one object serves all forms.
TDeleteDependencyHooks& DeleteDependencyHooks() {
    static TDeleteDependencyHooks hooks;
    return hooks;
}

TChildCore::TChildCore(TdmMain& dm) : FDm(dm) { WireDataSets(); }

TChildCore::~TChildCore() {
    // Handlers call into a half-destroyed form otherwise.
    for (TClientDataSet* ds : {&Child_CDS, &Sub_CDS, &Flag_CDS}) {
        ds->BeforeOpen = nullptr;
        ds->AfterOpen = nullptr;
        ds->AfterInsert = nullptr;
        ds->BeforePost = nullptr;
    }
    // The handler on Change has the tree itself as its context, so it would last as long as the
    // tree does. This call cuts all connections from the tree's signals.
    QObject::disconnect(&TreeView1, nullptr, nullptr, nullptr);
}

void TChildCore::WireDataSets() {
    for (TClientDataSet* ds : {&Child_CDS, &Sub_CDS, &Flag_CDS}) ds->SetConnectionName(FDm.mainConnectionName());
    Child_CDS.setObjectName(QStringLiteral("Child_CDS"));
    Sub_CDS.setObjectName(QStringLiteral("Sub_CDS"));
    Flag_CDS.setObjectName(QStringLiteral("Flag_CDS"));
    // Another user's saved change to a column this form writes is never overwritten.
    Child_CDS.SetUpdateMode(TUpdateMode::WhereChanged);
    // A list shows its first rows at once, however long; the rest arrive in the background.
    Child_CDS.SetPacketRecords(ListPacketRows);
    // While rows are still arriving only the shown record count is brought up to date. With the
    // last row the folder count that OpenFolder put off is made.
    QObject::connect(&Child_CDS, &TClientDataSet::fetched, &Child_CDS, [this] {
        if (!Child_CDS.AllFetched()) {
            ShowRecordCount();
            return;
        }
        // The waiting folder is taken and cleared in one step, so it is counted once. It must
        // still be the open folder, or the rows read would be counted for the wrong one.
        const int folder = std::exchange(FCountOnLastRow, -1);
        if (folder >= 0 && folder == FCurrentFolderId) CountFolderRows(folder, true);
        ShowRecordCount();
    });
    Sub_CDS.SetUpdateMode(TUpdateMode::WhereAll);
    Child_CDS.BeforeOpen = [this](TClientDataSet&) { Child_CDSBeforeOpen(); };
    Child_CDS.AfterOpen = [this](TClientDataSet&) { Child_CDSAfterOpen(); };
    Child_CDS.AfterInsert = [this](TClientDataSet&) { Child_CDSAfterInsert(); };
    Child_CDS.BeforePost = [this](TClientDataSet&) { Child_CDSBeforePost(); };
    Sub_CDS.BeforeOpen = [this](TClientDataSet&) { Sub_CDSBeforeOpen(); };
    Sub_CDS.AfterOpen = [this](TClientDataSet&) { Sub_CDSAfterOpen(); };
    Sub_CDS.AfterInsert = [this](TClientDataSet&) { Sub_CDSAfterInsert(); };
    QObject::connect(&TreeView1, &TFolderTree::Change, &TreeView1, [this](QStandardItem* n) { TreeView1Change(n); });
}

// ---------------------------------------------------------------------------------------------
// Folder
// ---------------------------------------------------------------------------------------------
void TChildCore::LoadTree() {
    LoadTreeView(FDm, TreeView1, FTableName, FTVSelectTwice, FTVShowCount, FTVCountField);
}

// Gives -1 when no folder is selected; callers test for a negative number.
int TChildCore::SelectedFolderId() const {
    QStandardItem* n = TreeView1.Selected();
    return n ? TreeView1.Data(n).ID : -1;
}

void TChildCore::TreeView1Change(QStandardItem* node) {
    // Selecting the old folder again in revert fires Change once more; that inner call ends here.
    if (FRevertingFolder) return;
    if (TreeViewSkipRoot(TreeView1, node)) return;
    if (!node) return;
    const int id = TreeView1.Data(node).ID;
    auto revert = [this] {
        // A list that came from a search has no folder (-1), so there is nothing to go back to and
        // the tree keeps its new selection.
        if (FCurrentFolderId < 0 || SelectedFolderId() == FCurrentFolderId) return;
        FRevertingFolder = true;
        SelectTreeNodeById(TreeView1, FCurrentFolderId);
        FRevertingFolder = false;
    };
    try {
        // OpenMasterWhere asks the same question, but after a yes or no here it finds nothing
        // pending. Asking first lets a refusal put the tree back before the list is touched.
        if (!ConfirmPendingChanges()) {
            revert();
            return;
        }
        OpenFolder(id);
    } catch (const EAbort&) {
        revert();
    } catch (const DbError& e) {
        // Called from the tree's selection signal: report here, as the error box would.
        revert();
        Prompt::current().error(e.message());
    }
}

// Names cannot be bound as parameters, so the table and columns go through the checking helpers.
// The condition is inserted as it stands; values in it should be written as ? and passed as
// parameters.
QString TChildCore::MasterSql(const QString& where) const {
    return QStringLiteral("SELECT ") + SafeSelectList(FDm.SQLConn_Main(), FTableName, FSelectList) +
           QStringLiteral(" FROM ") + CheckSqlName(FTableName) + QStringLiteral(" WHERE ") + where;
}

// Takes effect at the next opening and stays until replaced; an empty text lifts it. The
// parameters must match the ? marks in the text, in their order.
void TChildCore::SetMasterRestriction(const QString& where, const QVariantList& params) {
    FRestriction = where;
    FRestrictionParams = params;
}

void TChildCore::OpenMasterWhere(const QString& whereClause, const QVariantList& params) {
    // Whoever replaces the list (a folder, a search, a jump from another window) asks first.
    if (!ConfirmPendingChanges()) Abort();
    // Nothing was closed before this point, so a refused question leaves the old list as it was.
    // The detail closes before the master it depends on and is opened after it.
    if (HasDetail()) Sub_CDS.Close();
    Child_CDS.Close();
    Child_CDS.SetUpdateTable(FTableName);
    QString where = whereClause;
    QVariantList binds = params;
    // The brackets keep an OR in one part from reaching into the other. The restriction stands
    // first, so its values lead: "A=?" with 5 and "B=?" with 7 become "(A=?) AND (B=?)" with 5, 7.
    if (!FRestriction.isEmpty()) {
        where = QStringLiteral("(") + FRestriction + QStringLiteral(") AND (") + whereClause + QStringLiteral(")");
        binds = FRestrictionParams + params;
    }
    // A count still waiting belongs to the list just closed and would otherwise be made from the
    // new rows.
    FCountOnLastRow = -1;
    Child_CDS.SetParams(binds);
    Child_CDS.SetCommandText(MasterSql(where));
    Child_CDS.Open();
    // What the user calls a record: its document number, else its name.
    for (const char* name : {"INVOICENO", "TRANNO", "NAME", "CNAME", "SUBJECT", "CODE"})
        if (Child_CDS.FindField(QLatin1String(name))) {
            // The first name found wins, so a table with both INVOICENO and NAME uses INVOICENO.
            // With none of them no caption field is set here.
            Child_CDS.SetCaptionField(QLatin1String(name));
            break;
        }
    if (HasDetail()) {
        // The detail SQL has no condition on the master; this link from ID to FSubLinkField ties
        // the lines to the current row.
        Sub_CDS.SetMasterSource(&Child_CDS, {QStringLiteral("ID")}, {FSubLinkField});
        Sub_CDS.SetUpdateTable(FSubTableName);
        Sub_CDS.SetCommandText(QStringLiteral("SELECT ") + SafeSelectList(FDm.SQLConn_Main(), FSubTableName, FSubSelectList) +
                               QStringLiteral(" FROM ") + CheckSqlName(FSubTableName) + QStringLiteral(" ORDER BY ") +
                               CheckSqlName(FSubLineField));
        Sub_CDS.Open();
    }
    // Marks the list as belonging to no folder. OpenFolder puts its own number in after this
    // method returns.
    FCurrentFolderId = -1;
    SetTopBtnStatus();
    SetSubButtonStatus();
}

void TChildCore::OpenFolder(int folderId) {
    OpenMasterWhere(QStringLiteral("SYS_TREEVIEW_ID=") + QString::number(folderId));
    // Must follow OpenMasterWhere, which resets the value to -1.
    FCurrentFolderId = folderId;
    // Keys drawn after the read began belong to rows it may not hold.
    FOpenKeyMark = KeyMark();
    // If the list is complete already, it is counted now, and false saves the query for newer rows
    // because the mark is fresh. Otherwise the fetched handler counts it when the last row is in.
    if (Child_CDS.AllFetched()) CountFolderRows(folderId, false);
    else FCountOnLastRow = folderId;
}

// GEN_ID with a step of 0 reads the Firebird generator without using up a key. Generators stand
// outside transactions, so the mark can include keys of rows that are not committed yet.
qint64 TChildCore::KeyMark() const {
    try {
        QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT GEN_ID(%1_ID_GEN, 0) FROM RDB$DATABASE").arg(CheckSqlName(FTableName)));
        return q.next() ? q.value(0).toLongLong() : -1;
    } catch (const DbError&) {
        return -1;  // no key generator: counts are read whole
    }
}

std::pair<int, int> TChildCore::FolderRowsSince(int folderId, qint64 mark) const {
    // Along the key index from the mark: the rows added since, not the whole folder.
    const QString flag = FTVCountField.isEmpty() ? QStringLiteral("0")
                                                 : QStringLiteral("SUM(CASE WHEN %1=0 THEN 1 ELSE 0 END)").arg(CheckSqlName(FTVCountField));
    // The +0 keeps Firebird from using an index on the folder column, which leaves the range on ID
    // to lead the search. With mark 500 and rows 501 and 502 in the folder, of which 502 has flag
    // 0, the result is 2 and 1.
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(),
                          QStringLiteral("SELECT COUNT(*), %1 FROM %2 WHERE ID>? AND SYS_TREEVIEW_ID+0=?").arg(flag, CheckSqlName(FTableName)),
                          {mark, folderId});
    // SUM over no rows is NULL, which toInt turns into 0.
    return q.next() ? std::pair<int, int>{q.value(0).toInt(), q.value(1).toInt()} : std::pair<int, int>{0, 0};
}

void TChildCore::CountFolderRows(int folderId, bool afterLastRow) {
    // The rows read are the folder's count; only a row filter hides some of them.
    const int flag = FTVCountField.isEmpty() ? -1 : Child_CDS.FieldIndex(FTVCountField);
    // A filtered list, or one without the flag column, cannot give both numbers; then the count is
    // fetched through RefreshTreeViewNodeByTreeViewId at the end.
    if (!Child_CDS.Filtered() && (FTVCountField.isEmpty() || flag >= 0)) {
        // The base: rows that were there at the mark; those added since (here or by another
        // workstation) are counted along the key index.
        const int id = Child_CDS.FieldIndex(QStringLiteral("ID"));
        // Without an ID column there is no mark: every row is counted, and the stored -1 tells
        // AdjustFolderCount that this base cannot be carried on.
        const qint64 mark = id >= 0 ? FOpenKeyMark : -1;
        TFolderCount c;
        c.Mark = mark;
        for (int i = 0; i < Child_CDS.RecordCount(); ++i) {
            if (mark >= 0) {
                const QVariant k = Child_CDS.ValueAt(i, id);
                // Rows above the mark stay out of the base because FolderRowsSince finds them;
                // counting them here would count them twice. With mark 500 the keys 499, 500 and
                // 501 give a base of 2.
                if (!k.isNull() && k.toLongLong() > mark) continue;
            }
            ++c.Total;
            if (flag >= 0) {
                const QVariant v = Child_CDS.ValueAt(i, flag);
                // ByFlag is the number of rows whose flag is 0. NULL does not count, which agrees
                // with the SQL in FolderRowsSince.
                if (!v.isNull() && v.toInt() == 0) ++c.ByFlag;
            }
        }
        // The base is stored without the newer rows; they are added for display only.
        FFolderCounts[folderId] = c;
        const auto since = mark >= 0 && afterLastRow ? FolderRowsSince(folderId, mark) : std::pair<int, int>{0, 0};
        SetTreeNodeCounts(TreeView1, folderId, c.Total + since.first, c.ByFlag + since.second, FTVCountField, FTVShowCount);
        return;
    }
    int idx = -1;
    QString caption;
    // A folder that is not in the tree has no node to update.
    if (FindTreeNodeById(TreeView1, folderId, idx, caption)) RefreshTreeViewNodeByTreeViewId(folderId, idx);
}

void TChildCore::RefreshTreeViewNodeByTreeViewId(int tvId, int absoluteIdx) {
    RefreshTreeNodeCount(FDm, TreeView1, FTableName, FTVCountField, absoluteIdx, tvId, FTVShowCount);
}

// Gives -1 when there is nothing to count, which AdjustFolderCount ignores. A row without a folder
// value is taken to be in the selected folder. Before a delete this must be called first, as it
// reads the current row.
std::pair<int, QVariant> TChildCore::FolderAndFlagOfCurrent() const {
    if (!FTVShow || !Child_CDS.Active() || Child_CDS.FetchedCount() == 0) return {-1, QVariant()};
    const TField* folder = Child_CDS.FindField(QStringLiteral("SYS_TREEVIEW_ID"));
    const TField* flag = FTVCountField.isEmpty() ? nullptr : Child_CDS.FindField(FTVCountField);
    return {folder && !folder->IsNull() ? folder->AsInteger() : SelectedFolderId(), flag ? flag->Value() : QVariant()};
}

// Only the sign of rows matters. An insert leaves the base alone, because its new key lies above
// the mark and the query finds it. A delete needs id to tell on which side of the mark the row
// was.
void TChildCore::AdjustFolderCount(int folderId, int rows, const QVariant& flag, qint64 id) {
    if (!FTVShow || folderId < 0) return;
    if (folderId == FCountOnLastRow) return;  // counted when the list's last row is read
    int idx = -1;
    QString caption;
    if (!FindTreeNodeById(TreeView1, folderId, idx, caption)) return;
    auto it = FFolderCounts.find(folderId);
    // A mark below 0 means the base was counted without one, so it is replaced like a missing
    // base.
    if (it == FFolderCounts.end() || it->Mark < 0) {
        // No base known: the folder counted once, the mark taken with it.
        const qint64 mark = KeyMark();
        RefreshTreeViewNodeByTreeViewId(folderId, idx);
        // The refresh has put fresh counts into the tree node; they are read back as the new base.
        const TTreeNodeData d = TreeView1.Data(TreeView1.NodeAt(idx));
        FFolderCounts[folderId] = TFolderCount{d.RecCountTotal, d.RecCountByFlag, mark};
        return;
    }
    // A row that was there at the mark leaves the base; rows since are counted again.
    if (rows < 0 && id >= 0 && id <= it->Mark) {
        // With a base of 10 at mark 500, deleting row 480 makes it 9. Deleting row 510 leaves it
        // at 10, since that row simply drops out of the query below. The floor of 0 keeps a count
        // from turning negative.
        it->Total = std::max(0, it->Total - 1);
        if (!FTVCountField.isEmpty() && !flag.isNull() && flag.toInt() == 0) it->ByFlag = std::max(0, it->ByFlag - 1);
    }
    const auto since = FolderRowsSince(folderId, it->Mark);
    SetTreeNodeCounts(TreeView1, folderId, it->Total + since.first, it->ByFlag + since.second, FTVCountField, FTVShowCount);
}

// Updates the shown number only; the base in FFolderCounts stays as it is.
void TChildCore::RefreshSelectedFolderCount() {
    if (!FTVShow) return;
    QStandardItem* n = TreeView1.Selected();
    if (n) RefreshTreeViewNodeByTreeViewId(TreeView1.Data(n).ID, TreeView1.AbsoluteIndex(n));
}

// ---------------------------------------------------------------------------------------------
// Dataset events
// ---------------------------------------------------------------------------------------------
void TChildCore::CDSBeforeOpen(TClientDataSet& ds, int& tag, const QString& tableName, bool fillCondBoxes,
                               bool dbChanged) {
    // The columns are set up at the first opening. Later openings keep them until the tag is set
    // back to 0.
    if (tag != 0) return;
    TColumnSetTarget target;
    target.Lookups = &FLookupFieldsArray;
    if (fillCondBoxes) {
        // Only the master list passes these, so the detail's columns do not touch the order and
        // filter choices of the list.
        target.OrderByField = &FOrderByField;
        target.FilterTitles = &FFilterFieldTitles;
        target.FilterNames = &FFilterFieldNames;
        target.FilterLoad = [this] { FilterLoad(); };
    }
    target.DeleteGridLayout = [this] { DeleteListGridLayout(); };
    PopulateCDSWithLookupFields(FDm, ds, tableName, fillCondBoxes, dbChanged, target);
    // Set after the work, so that an exception above leaves the tag at 0 and the next opening
    // tries again.
    tag = 1;
    ListColumnsChanged();
}

void TChildCore::Child_CDSBeforeOpen() {
    CDSBeforeOpen(Child_CDS, Child_CDSTag, FTableName, true, FTableDbChanged);
    FTableDbChanged = false;
    // The order is set before the rows are read, so the engine reads them in it and the first
    // rows are the list's first rows.
    FOpenedInNextOrder = !FNextOpenOrder.isEmpty();
    // An order in FNextOpenOrder is used for one opening and cleared. Its result goes to a
    // throwaway variable so that the lasting order in FOrderByField is not changed.
    QString unused;
    if (FOpenedInNextOrder) SortByColumn(Child_CDS, std::exchange(FNextOpenOrder, QString()), false, unused);
    else if (!FOrderByField.isEmpty()) SortByColumn(Child_CDS, FOrderByField, false, FOrderByField);
}

void TChildCore::Child_CDSAfterOpen() {
    if (ListVisible()) ListOpened();
    // Skipped after an opening in a one-time order, which this sort would undo.
    if (!FOrderByField.isEmpty() && !FOpenedInNextOrder) {
        SortByColumn(Child_CDS, FOrderByField, false, FOrderByField);
        Child_CDS.First();  // a list opens on its first row in its order
    }
    ShowRecordCount();
    RefreshLookupCDS(FTableName);
}

void TChildCore::Sub_CDSBeforeOpen() { CDSBeforeOpen(Sub_CDS, Sub_CDSTag, FSubTableName, false, false); }

void TChildCore::Sub_CDSAfterOpen() {
    DetailOpened();
    RefreshLookupCDS(FSubTableName);
}

void TChildCore::RefreshLookupCDS(const QString& baseTableName) { ::RefreshLookupCDS(FLookupFieldsArray, baseTableName); }

void TChildCore::Child_CDSAfterInsert() {
    AssignAutoNoFieldValue(FDm, FTableName, Child_CDS);
    SetTableDefaultForInsert(FDm, Child_CDS);
}

void TChildCore::Child_CDSBeforePost() {
    // Child_SaveExecute gives a new row its key and folder and raises FSaving. A post of a new row
    // from elsewhere is stopped while the key is still missing; edits of existing rows pass.
    if (FSaving || Child_CDS.State() != TDataSetState::Insert) return;
    const TField* id = Child_CDS.FindField(QStringLiteral("ID"));
    if (id && id->IsNull()) {
        Prompt::current().information(QStringLiteral("Record in editing mode, please save or cancel the editing first."));
        Abort();
    }
}

void TChildCore::Sub_CDSAfterInsert() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) {
        Prompt::current().information(NoParentText);
        Sub_CDS.Cancel();
        return;
    }
    SetTableDefaultForInsert(FDm, Sub_CDS);
}

// ---------------------------------------------------------------------------------------------
// Master actions
// ---------------------------------------------------------------------------------------------
bool TChildCore::MasterEditing() const {
    return Child_CDS.State() == TDataSetState::Edit || Child_CDS.State() == TDataSetState::Insert;
}

bool TChildCore::DetailEditing() const {
    return Sub_CDS.State() == TDataSetState::Edit || Sub_CDS.State() == TDataSetState::Insert;
}

// A new row whose apply failed is back in Edit but still marked Inserted in the cache. It counts
// as new, so that a second, successful save still updates the folder count.
bool TChildCore::MasterInserting() const {
    return Child_CDS.State() == TDataSetState::Insert ||
           (Child_CDS.State() == TDataSetState::Edit && Child_CDS.UpdateStatus() == TUpdateStatus::Inserted);
}

void TChildCore::Child_NewExecute() {
    if (!Child_CDS.Active() || MasterEditing()) return;
    Child_CDS.Append();  // a new record goes at the end of the list
    AfterMasterInsert();
}

void TChildCore::Child_SaveExecute() {
    if (!ValidateMasterRequired()) return;
    if (!MasterEditing()) return;
    // Read before Post, which ends the Insert state.
    const bool inserting = MasterInserting();
    // After a failed apply the row is in Edit, so a second try keeps the folder and key of the
    // first.
    if (Child_CDS.State() == TDataSetState::Insert) {
        if (FTVShow) {
            // A form with a tree files every new row into a folder, whether or not the pane is
            // showing: a row without folder could never be found again.
            int folder = SelectedFolderId();
            // With no folder selected the row goes to the root's folder.
            if (folder < 0 && TreeView1.Root()) folder = TreeView1.Data(TreeView1.Root()).ID;
            if (folder >= 0) Child_CDS.SetValue(QStringLiteral("SYS_TREEVIEW_ID"), folder);
        }
        // The key is drawn at the time of saving, so a new record that is cancelled before that
        // uses none. A key already present is kept.
        if (Child_CDS.FieldByName(QStringLiteral("ID"))->IsNull())
            Child_CDS.SetValue(QStringLiteral("ID"), FDm.GetTableNextKey(FTableName));
    }
    FSaving = true;
    try {
        Child_CDS.Post();
    } catch (...) {
        // Cleared on failure too, or later posts would slip past the check in Child_CDSBeforePost.
        FSaving = false;
        throw;
    }
    FSaving = false;
    ApplyMaster(inserting);
}

// The parameter comes from the caller because the dataset's state no longer tells a new row from a
// changed one once it is posted. The exception is passed on after the row is back in editing.
void TChildCore::ApplyMaster(bool inserting) {
    try {
        ApplyMasterChanges();
    } catch (...) {
        // The changes stay in the cache; the row goes back to editing so that it is saved again
        // or cancelled, never left looking saved.
        if (Child_CDS.State() == TDataSetState::Browse && !Child_CDS.IsEmpty() &&
            Child_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
            Child_CDS.Edit();
        throw;
    }
    if (inserting) {
        // The new row stays current even when the list's condition does not select it.
        // The saved row read back by its key (defaults and trigger values), not the whole list
        // around it: a save costs the same in any folder.
        if (RefreshAfterMasterInsert()) Child_CDS.RefreshRecord();
        // Read after the row was refreshed, so a folder or flag set by a trigger is the one
        // counted.
        const auto [folder, flag] = FolderAndFlagOfCurrent();
        AdjustFolderCount(folder, 1, flag, -1);
        ShowRecordCount();
    }
    // Other windows looking this table up show the saved row as it now is.
    RefreshLookupsOfTable(FTableName);
    SetTopBtnStatus();
    SetSubButtonStatus();
}

void TChildCore::Child_CancelExecute() {
    if (!MasterEditing()) return;
    // Read before Cancel, which ends the Insert state.
    const bool inserting = Child_CDS.State() == TDataSetState::Insert;
    Child_CDS.Cancel();
    if (inserting) AfterMasterInsertCancelled();
    // A row that came back to editing after a failed apply still holds its posted change.
    if (Child_CDS.Active() && !Child_CDS.IsEmpty() && Child_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
        Child_CDS.RevertRecord();
    SetTopBtnStatus();
    SetSubButtonStatus();
}

void TChildCore::Child_DeleteExecute() {
    if (!FDeleteAllowed) {
        Prompt::current().information(NoDeleteRightText);
        return;
    }
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || MasterEditing()) return;
    const TField* nameField = FNameField.isEmpty() ? nullptr : Child_CDS.FindField(FNameField);
    const QString name = nameField ? nameField->AsString() : QString();
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete: ") + name)) return;
    // Taken while the row still exists; the hooks, the detail DELETE and the folder count need it
    // later.
    const qint64 id = Child_CDS.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    const TDeleteDependencyHooks& hooks = DeleteDependencyHooks();
    // A registered check can refuse the delete here, before anything has changed.
    if (!hooks.Confirm.All(FTableName, FDm, FTableName, name, id)) return;
    // Other cached changes are settled first. They would otherwise be applied along with the
    // delete, or be thrown away by CancelUpdates if it fails.
    if (Child_CDS.ChangeCount() > 0 && !ConfirmPendingChanges()) return;

    // The row, its dependents and its detail rows go in one transaction.
    QSqlDatabase db = FDm.SQLConn_Main();
    const auto [folder, flag] = FolderAndFlagOfCurrent();
    // Removes the row from the cache only; the database follows inside the transaction below.
    Child_CDS.Delete();
    try {
        TApplyUnit unit(db);
        unit.Include(Child_CDS);  // applied by DeleteMasterInTransaction
        DeleteMasterInTransaction(db, id);
        unit.commit();
    } catch (...) {
        // Brings the deleted row back into the list, so the user still sees what the database
        // still holds.
        Child_CDS.CancelUpdates();
        throw;
    }
    RefreshLookupsOfTable(FTableName);
    AfterMasterDeleted(id);
    // Another master row is current now, so its lines have to be read.
    if (HasDetail() && Sub_CDS.Active()) Sub_CDS.Refresh();
    SetTopBtnStatus();
    AdjustFolderCount(folder, -1, flag, id);
    ShowRecordCount();
    if (HasDetail() && Child_CDS.IsEmpty()) SetSubButtonStatus();
}

// Runs inside the caller's transaction and does not commit. Dependents and detail rows go before
// the master, so a foreign key pointing to it does not block its delete.
void TChildCore::DeleteMasterInTransaction(const QSqlDatabase& db, qint64 id) {
    DeleteDependencyHooks().DeleteDependents.Call(FTableName, FDm, FTableName, id);
    if (HasDetail())
        ExecSql(db, QStringLiteral("DELETE FROM ") + CheckSqlName(FSubTableName) + QStringLiteral(" WHERE ") +
                        CheckSqlName(FSubLinkField) + QStringLiteral("=?"),
                {id});
    Child_CDS.ApplyUpdates();
}

void TChildCore::Child_RefreshRecordExecute() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || MasterEditing()) return;
    // Asks first, because reading the row again puts its unsaved values at stake.
    if (Child_CDS.UpdateStatus() != TUpdateStatus::Unmodified && !ConfirmPendingChanges()) return;
    Child_CDS.RefreshRecord();
    if (HasDetail() && Sub_CDS.Active()) Sub_CDS.Refresh();
}

bool TChildCore::CanDesignFields() const {
    // User number 0 may design fields; other users get the message and false.
    if (FDm.Curr_User_ID == 0) return true;
    Prompt::current().information(
        QStringLiteral("Please use administrator login to perform this function, you are currently logged in as: ") +
        FDm.Curr_User_Name);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Detail actions
// ---------------------------------------------------------------------------------------------
void TChildCore::SubBtnNewClick() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty() || !Sub_CDS.Active() || DetailEditing()) return;
    // Worked out before the insert, so the new empty row is not part of the search for the highest
    // number.
    const int line = GetNewLine(Sub_CDS, FSubLineField);
    Sub_CDS.InsertAfterCurrent();  // a new line goes below the one the user is on
    // The insert handler cancels the new line when there is no master row; then there is nothing
    // to number.
    if (Sub_CDS.State() != TDataSetState::Insert) return;
    Sub_CDS.SetValue(FSubLineField, line);
    AfterDetailInsert();
}

void TChildCore::SubBtnSaveClick() {
    if (!Child_CDS.Active()) {
        Prompt::current().error(NoParentText);
        return;
    }
    if (!ValidateDetailRequired()) return;
    if (!DetailEditing()) return;
    // Covers a new line in its first save as well as one that went back to editing after a failed
    // apply, as MasterInserting does for the master.
    const bool inserting = Sub_CDS.State() == TDataSetState::Insert || Sub_CDS.UpdateStatus() == TUpdateStatus::Inserted;
    if (Sub_CDS.State() == TDataSetState::Insert) {
        const QVariant masterId = Child_CDS.IsEmpty() ? QVariant() : Child_CDS.Value(QStringLiteral("ID"));
        // Without a valid master key the line could not be linked. It is not posted and stays in
        // editing.
        if (masterId.isNull() || masterId.toLongLong() < 0) {
            Prompt::current().error(QStringLiteral("Invalid parent table record ID, failed creating new sub table record."));
            return;
        }
        Sub_CDS.SetValue(FSubLinkField, masterId);
    }
    // Changes the cache only; ApplyDetailChanges sends it on, and if that fails the line returns
    // to editing.
    Sub_CDS.Post();
    try {
        ApplyDetailChanges();
    } catch (...) {
        if (Sub_CDS.State() == TDataSetState::Browse && !Sub_CDS.IsEmpty() &&
            Sub_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
            Sub_CDS.Edit();
        throw;
    }
    // A new line is read back with the whole detail list; a changed one keeps its place without a
    // new read.
    if (inserting) Sub_CDS.Refresh();
    SetSubButtonStatus();
    AfterDetailSave();
}

void TChildCore::SubBtnCancelClick() {
    if (!DetailEditing()) return;
    Sub_CDS.Cancel();
    // A line that returned to editing after a failed apply still has its posted change in the
    // cache, which Cancel alone does not remove.
    if (Sub_CDS.Active() && !Sub_CDS.IsEmpty() && Sub_CDS.UpdateStatus() != TUpdateStatus::Unmodified)
        Sub_CDS.RevertRecord();
    SetSubButtonStatus();
}

void TChildCore::SubBtnDelClick() {
    if (!Sub_CDS.Active() || Sub_CDS.IsEmpty() || DetailEditing()) return;
    const TField* nameField = FSubNameField.isEmpty() ? nullptr : Sub_CDS.FindField(FSubNameField);
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete: ") + (nameField ? nameField->AsString() : QString())))
        return;
    Sub_CDS.Delete();
    try {
        ApplyDetailChanges();
    } catch (...) {
        // Drops the cached changes of the detail list, which brings the deleted line back.
        Sub_CDS.CancelUpdates();
        throw;
    }
    SetSubButtonStatus();
}

void TChildCore::ItemBtnPriorClick() {
    if (Sub_CDS.Active()) Sub_CDS.Prior();
}

void TChildCore::ItemBtnNextClick() {
    if (Sub_CDS.Active()) Sub_CDS.Next();
}

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------
bool TChildCore::ConfirmPendingChanges() {
    // Changes are pending while a row is being edited or while posted changes wait in the cache.
    const bool masterPending = MasterEditing() || (Child_CDS.Active() && Child_CDS.ChangeCount() > 0);
    const bool detailPending = DetailEditing() || (Sub_CDS.Active() && Sub_CDS.ChangeCount() > 0);
    if (!masterPending && !detailPending) return true;
    switch (Prompt::current().confirmCancel(PendingChangesText)) {
    case Prompt::Answer::Yes:
        // The detail goes first. If its save is refused by a check, the line is still in editing,
        // and the master is not touched.
        if (DetailEditing()) SubBtnSaveClick();
        else if (detailPending) ApplyDetailChanges();
        if (DetailEditing()) return false;
        if (MasterEditing()) Child_SaveExecute();
        else if (Child_CDS.Active() && Child_CDS.ChangeCount() > 0) ApplyMaster(false);
        // The save methods return nothing, so success is read from the dataset: no row in editing
        // and an empty cache.
        return !MasterEditing() && Child_CDS.ChangeCount() == 0;
    case Prompt::Answer::No:
        // Cancel drops the open edit and CancelUpdates the changes posted earlier; both are needed
        // to leave nothing pending.
        if (DetailEditing()) Sub_CDS.Cancel();
        if (Sub_CDS.Active()) Sub_CDS.CancelUpdates();
        if (MasterEditing()) Child_CDS.Cancel();
        if (Child_CDS.Active()) Child_CDS.CancelUpdates();
        SetTopBtnStatus();
        SetSubButtonStatus();
        return true;
    // Nothing is saved or dropped, and the caller must give up what it was about to do.
    case Prompt::Answer::Cancel: break;
    }
    return false;
}

// Only an open detail line holds the user on the page; an open master row does not.
bool TChildCore::CanChangePage() const {
    if (!DetailEditing()) return true;
    Prompt::current().information(SubEditingText);
    return false;
}

int TChildCore::GetNewLine(TClientDataSet& ds, const QString& lineField) {
    return SubGetAggregatedValue(ds, lineField, 1).toInt() + 1;
}

// Type 1 gives the highest value and type 2 the sum; other types give an empty value. A closed
// dataset gives 0.
QVariant TChildCore::SubGetAggregatedValue(TClientDataSet& ds, const QString& field, int aggType) {
    if (!ds.Active()) return 0;
    const int fi = ds.FieldByName(field)->Index();
    if (aggType == 1) {
        // Starting at 0 means that NULL and negative values never lower the result below 0.
        qint64 maxV = 0;
        for (int i = 0; i < ds.RecordCount(); ++i) maxV = std::max(maxV, ds.ValueAt(i, fi).toLongLong());
        return maxV;
    }
    if (aggType == 2) {
        double sum = 0;
        for (int i = 0; i < ds.RecordCount(); ++i) {
            const QVariant v = ds.ValueAt(i, fi);
            // NULL and empty text are left out of the sum.
            if (VarHasValue(v) && !v.toString().isEmpty()) sum += v.toDouble();
        }
        return sum;
    }
    return QVariant();
}

// With the list closed everything is off. While a row is edited only Save and Cancel are on. An
// empty list still allows New and the folder pane, but neither Delete nor the others.
TTopBtnStatus TChildCore::ComputeTopBtnStatus() const {
    TTopBtnStatus s;
    if (!Child_CDS.Active()) return s;
    s.New = !MasterEditing();
    s.Save = s.Cancel = !s.New;
    s.Delete = s.New && !Child_CDS.IsEmpty();
    s.NavPane = s.New;
    s.Others = s.New && !Child_CDS.IsEmpty();
    return s;
}

TSubBtnStatus TChildCore::ComputeSubButtonStatus() const {
    TSubBtnStatus s;
    if (!HasDetail() || !Sub_CDS.Active()) return s;
    const bool m = Child_CDS.Active() && !Child_CDS.IsEmpty();
    // While a new master row is unsaved it may have no key yet, so lines cannot be added, deleted
    // or browsed.
    const bool i = Child_CDS.State() == TDataSetState::Insert;
    const bool e = DetailEditing();
    s.Save = s.Cancel = e && m;
    s.New = !s.Save && m && !i;
    // These need an existing line and no edit in progress, so in an empty detail list New is the
    // one button left on.
    s.Delete = s.Prior = s.Next = !s.Save && !Sub_CDS.IsEmpty() && m && !i;
    return s;
}
