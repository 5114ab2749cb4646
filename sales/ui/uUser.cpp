/*
 * Edits the rows of SYS_USER and decides for each row and each login who may change the password,
 * the disabled mark and the access rights. Edits run through the child dataset: its signals
 * refresh the controls, Child_CDSBeforePost refuses forbidden changes, and ApplyMasterChanges
 * writes the row. The password never becomes a dataset field, so the text box, FPasswdTyped and
 * FShownId together track whether typed text is waiting and which row it belongs to. User ID 0 is
 * the administrator throughout, and -1 means no row or no ID yet.
 */
#include "sales/ui/uUser.h"
#include "data/uApplyUnit.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "core/uTransaction.h"
#include "core/uUserAccess.h"
#include "core/ui/uMainWindowIntf.h"
#include "core/ui/uUserAccess.h"
#include "data/uDataSource.h"
#include "sales/ui/uSalesCtrls.h"
#include "sales/ui/uSalesPages.h"
#include <QLabel>
#include <QSqlQuery>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

TfmUser::TfmUser(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmUser", .Caption = "User Management", .Mode = 5, .Table = "SYS_USER", .NameField = "NAME",
               .SelectList = "*", .FilterField = "", .TreeShow = false});
    pnCode = MakePnDbEdit(gb0, Child_DS, QStringLiteral("CODE"), 10, 16);
    pnName = MakePnDbEdit(gb0, Child_DS, QStringLiteral("NAME"), 10, 60, 300);
    lbPasswd = new QLabel(QStringLiteral("Password"), gb0);
    lbPasswd->move(10, 104);
    edPasswd = new QLineEdit(gb0);
    edPasswd->setObjectName(QStringLiteral("edPasswd"));
    edPasswd->setEchoMode(QLineEdit::Password);
    edPasswd->setGeometry(10, 122, 170, edPasswd->sizeHint().height());
    cbDisabled = new TDbCheckBox(QStringLiteral("Disabled"), gb0);
    cbDisabled->setObjectName(QStringLiteral("cbDisabled"));
    // An unchecked box is written as 2, not 0, so the checks on DISABLED go through IntToBool
    // instead of comparing with zero.
    cbDisabled->UncheckedValue = 2;
    cbDisabled->SetDataSource(Child_DS);
    cbDisabled->SetDataField(QStringLiteral("DISABLED"));
    cbDisabled->move(200, 124);
    pnRemarks = MakePnDbMemo(gb0, Child_DS, QStringLiteral("REMARKS"), 10, 156, 400, 100);
    FDefPnCtrlAftInsert = pnCode;

    ToolButton4 = new QToolButton(this);
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolButton4->setText(QStringLiteral("权限管理"));
    ToolButton4->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actToolButton4 = ToolBar2->addWidget(ToolButton4);
    actToolButton4->setVisible(false);
    connect(ToolButton4, &QToolButton::clicked, this, Guarded(this, &TfmUser::ToolButton4Click));

    // textEdited fires for typing only, not for clear(), so emptying the box from code does not
    // mark a password as typed. The box is not bound to a field, so the dataset is put into Edit
    // by hand; otherwise a change of the password alone would leave it in Browse.
    connect(edPasswd, &QLineEdit::textEdited, this, Guarded([this](const QString&) {
        if (!Child_CDS.Active()) return;
        FPasswdTyped = true;
        if (Child_CDS.State() == TDataSetState::Browse && !Child_CDS.IsEmpty()) Child_CDS.Edit();
    }));
    // Another row, or the rows read again: the box starts empty.
    connect(Child_DS, &TDataSource::dataChanged, this, Guarded([this] {
        const qint64 id = currentId();
        // A save moves through states and keys of its own; the typed text waits for its apply.
        if (FInSave) return;
        // A notification for the same row keeps the typed text. FShownId starts at -2, which
        // currentId() does not return for a missing row (-1), so the first notification counts as
        // a new row.
        if (id != FShownId) {
            edPasswd->clear();
            FPasswdTyped = false;
        }
        FShownId = id;
        updateSecurityCtrls();
    }));
    connect(Child_DS, &TDataSource::stateChanged, this, Guarded([this] { updateSecurityCtrls(); }));
    connect(&dm, &TdmMain::LoggedIn, this, Guarded([this](qint64) { afterLogin(); }));
    InitControls();
    // The signal reports later logins only; this call sets the controls for the user who is
    // current now.
    afterLogin();
}

void TfmUser::afterLogin() {
    // The access button is the administrator's; the rows he may change follow the login too.
    actToolButton4->setVisible(DataModule().Curr_User_ID == 0);
    updateSecurityCtrls();
}

qint64 TfmUser::currentId() const {
    // A closed or empty dataset and a null ID all give -1, because 0 would be taken for the
    // administrator.
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return -1;
    const QVariant v = Child_CDS.Value(QStringLiteral("ID"));
    return v.isNull() ? -1 : v.toLongLong();
}

void TfmUser::updateSecurityCtrls() {
    const qint64 curr = DataModule().Curr_User_ID;
    const bool inserting = Child_CDS.State() == TDataSetState::Insert;
    const qint64 id = currentId();
    const bool rowThere = Child_CDS.Active() && !Child_CDS.IsEmpty();
    // A row being inserted is not judged by its ID, which may still be null: only the
    // administrator may type its password.
    edPasswd->setEnabled(rowThere && (inserting ? curr == 0 : MaySetPassword(curr, id)));
    cbDisabled->setEnabled(rowThere && MaySetDisabled(curr) && id != 0);
}

void TfmUser::BroughtUp() {
    Child_CDS.Close();
    OpenMasterWhere(QStringLiteral("1=1"));
}

void TfmUser::Child_DeleteExecute() {
    if (Child_CDS.Active() && !Child_CDS.IsEmpty() &&
        IsAdminRow(currentId(), Child_CDS.Value(QStringLiteral("CODE")).toString())) {
        Prompt::current().information(CannotDeleteAdminText);
        return;
    }
    TfmChild::Child_DeleteExecute();
}

void TfmUser::Child_SaveExecute() {
    // While this is set, the dataChanged handler leaves the password box alone, so the text is
    // still there when ApplyMasterChanges stores it.
    FInSave = true;
    try {
        TfmChild::Child_SaveExecute();
    } catch (...) {
        FInSave = false;
        throw;
    }
    FInSave = false;
    // Notifications were ignored during the save, so the row's ID is taken over here; a new row's
    // ID may differ from the one last shown.
    FShownId = currentId();
    updateSecurityCtrls();
}

void TfmUser::Child_CancelExecute() {
    TfmChild::Child_CancelExecute();
    // Cancelling an edit stays on the same ID, so the dataChanged handler would not empty the box.
    edPasswd->clear();
    FPasswdTyped = false;
}

namespace {
QString UserCodeTakenText(const QString& code) {
    return QStringLiteral("The user code %1 is already used by another user; please choose another one.").arg(code);
}
}  // namespace

void TfmUser::Child_CDSBeforePost() {
    TfmChild::Child_CDSBeforePost();
    const qint64 curr = DataModule().Curr_User_ID;
    // A code taken by another user is told in words, not by the database's constraint.
    const QString code = Child_CDS.FieldByName(QStringLiteral("CODE"))->AsString();
    if (!code.isEmpty()) {
        const TField* idField = Child_CDS.FieldByName(QStringLiteral("ID"));
        // A null ID is bound as -1, since ID<>NULL is true for no row and would hide every
        // duplicate. For user 7, ID<>7 keeps the row from matching its own code.
        QSqlQuery q = ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE CODE=? AND ID<>?"),
                              {code, idField->IsNull() ? QVariant(-1) : idField->Value()});
        if (q.next() && q.value(0).toInt() > 0) {
            Prompt::current().information(UserCodeTakenText(code));
            Abort();
        }
    }
    const TField* f = Child_CDS.FieldByName(QStringLiteral("DISABLED"));
    const bool inserting = Child_CDS.State() == TDataSetState::Insert;
    // A new row has no earlier value to compare with, so only a set mark counts as a change. An
    // ordinary user who edits just the remarks has an unchanged mark and passes the check below.
    const bool changed = inserting ? IntToBool(f->Value()) : f->Value() != f->OldValue();
    // This holds whoever is logged in, the administrator included.
    if (currentId() == 0 && IntToBool(f->Value())) {
        Prompt::current().information(CannotDisableAdminText);
        Abort();
    }
    if (changed && !MaySetDisabled(curr)) {
        Prompt::current().information(OnlyAdminDisablesText);
        Abort();
    }
    if (inserting && !MayCreateUser(curr)) {
        Prompt::current().information(OnlyAdminCreatesUsersText);
        Abort();
    }
    // Repeats the rule that enables the box in updateSecurityCtrls; the two must stay in step.
    if (FPasswdTyped && (inserting ? curr != 0 : !MaySetPassword(curr, currentId()))) {
        Prompt::current().information(OnlyAdminSetsPasswordText);
        Abort();
    }
    // A new login without a password, or a password typed away, is the administrator's call.
    if ((inserting || FPasswdTyped) && edPasswd->text().isEmpty() &&
        !AllowEmptyPassword(curr, Child_CDS.Value(QStringLiteral("CODE")).toString()))
        Abort();
}

void TfmUser::Child_NewExecute() {
    if (!MayCreateUser(DataModule().Curr_User_ID)) {
        Prompt::current().information(OnlyAdminCreatesUsersText);
        return;
    }
    TfmChild::Child_NewExecute();
}

void TfmUser::ApplyMasterChanges() {
    // Read before the row is applied, while the dataset still reports it as inserted.
    const bool newUser = Child_CDS.UpdateStatus() == TUpdateStatus::Inserted;
    if (!FPasswdTyped && !newUser) {
        TfmChild::ApplyMasterChanges();
        return;
    }
    // The row, its new password and a new login's rights are one unit; the hash never passes
    // through the dataset. A new login may do nothing until the administrator grants it.
    const qint64 id = currentId();
    QSqlDatabase db = DataModule().SQLConn_Main();
    QList<TAccessHeading> headings;
    // The headings are fetched before the unit opens, so a missing main window stops the save
    // before anything is written.
    if (newUser) {
        IMainWindow* m = MainWindowOf(this);
        if (!m) throw DbError(QStringLiteral("The access rights of a new user need the main window."));
        headings = m->AccessHeadings();
    }
    {
        TApplyUnit unit(db);
        unit.Apply(Child_CDS);
        // The row goes first, because the password and the rights both refer to its ID. An
        // exception in any of the steps skips the commit.
        if (FPasswdTyped) StoreUserPassword(db, id, edPasswd->text());
        if (newUser) SaveUserAccess(DataModule(), id, NoAccessRows(headings));
        unit.commit();
    }
    // Reached only after the commit; if applying fails, the typed password stays for another try.
    edPasswd->clear();
    FPasswdTyped = false;
}

void TfmUser::ToolButton4Click() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    if (currentId() == 0) {
        Prompt::current().information(AdminFullAccessText);
        return;
    }
    if (DataModule().Curr_User_ID != 0) return;  // the button is the administrator's only
    // Pending edits are settled before the rights are opened, and the ID is read again afterwards
    // for the dialog.
    if (!ConfirmPendingChanges()) return;
    IMainWindow* m = MainWindowOf(this);
    // Without a main window the editor opens with no headings, whereas saving a new user throws.
    TfmUserAccess dlg(DataModule(), m ? m->AccessHeadings() : QList<TAccessHeading>{}, this);
    dlg.TheUserId = currentId();
    dlg.Initialize();
    // A hook replaces exec() altogether. The dialog is a local object, so the hook must not keep
    // the reference after it returns.
    if (BeforeAccessEditorShown) BeforeAccessEditorShown(dlg);
    else dlg.exec();
}
