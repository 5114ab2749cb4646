/*
 * Holds the system options in client datasets that are opened on demand, edited in memory and
 * applied together. The constructor configures the datasets and their event handlers; Open and
 * SelectPage fill them, and Save posts open edits, runs the checks and hands the lists to ApplyAll
 * for one transaction. The counter in No_CDS depends on the prefix in TableNo_CDS, so the
 * numbering row has to be open before the counter is. LoadAddress and RefreshInitialNo also write,
 * outside Save.
 */
#include "sales/uSysOptions.h"
#include "data/uApplyUnit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uTransaction.h"
#include "sales/uArTranCalc.h"
#include <QSqlQuery>

namespace {
const QString kInvoiceTable = QStringLiteral("AR_TRAN");

bool Editing(const TClientDataSet& ds) {
    return ds.State() == TDataSetState::Edit || ds.State() == TDataSetState::Insert;
}

// Configures the dataset without opening it. The counter and the address are set up without
// parameters here; OpenCounter and LoadAddress supply them just before opening.
void Setup(TClientDataSet& ds, TdmMain& dm, const char* name, const QString& table, const QString& sql,
           const QVariantList& params = {}) {
    ds.setObjectName(QString::fromLatin1(name));
    ds.SetConnection(dm.SQLConn_Main());
    ds.SetCommandText(sql);
    ds.SetParams(params);
    ds.SetUpdateTable(table);
    ds.SetKeyFields({QStringLiteral("ID")});
    ds.SetUpdateMode(TUpdateMode::WhereKey);
}

// A column the table does not have is skipped silently, so a label can name a field that is absent
// from the database.
void Label(TClientDataSet& ds, const char* field, const QString& label) {
    if (TField* f = ds.FindField(QString::fromLatin1(field))) f->SetDisplayLabel(label);
}
}  // namespace

QString TSysOptionsCore::NodeCaption(int node) {
    static const QStringList captions = {QStringLiteral("General"), QStringLiteral("Company"),
                                         QStringLiteral("Tax Rates"), QStringLiteral("Mail Accounts"),
                                         QStringLiteral("Currencies"), QStringLiteral("Reminders")};
    // QStringList::value returns an empty string for an index outside the list, so a wrong node
    // needs no range check.
    return captions.value(node);
}

QString TSysOptionsCore::PageNotAvailableText(int page) {
    return QStringLiteral("The options page %1 is not available.").arg(page);
}

QString TSysOptionsCore::LowerCounterText(qint64 typed, qint64 stored) {
    // The first arg() call replaces both places marked %1, so the typed number appears twice and
    // the stored one once.
    return QStringLiteral("Initial No. %1 is lower than %2, the last number already issued for this prefix; "
                          "the numbers after %1 would be issued again. Save it anyway?")
        .arg(typed)
        .arg(stored);
}

TSysOptionsCore::TSysOptionsCore(TdmMain& dm) : FDm(dm) {
    Setup(TableNo_CDS, dm, "TableNo_CDS", QStringLiteral("SYS_TABLENO"),
          QStringLiteral("SELECT * FROM SYS_TABLENO WHERE TABLENAME=?"), {kInvoiceTable});
    Setup(Sys_CDS, dm, "Sys_CDS", QStringLiteral("SYS"), QStringLiteral("SELECT * FROM SYS WHERE ID=?"), {1});
    Setup(No_CDS, dm, "No_CDS", QStringLiteral("SYS_NO"),
          QStringLiteral("SELECT * FROM SYS_NO WHERE TABLENAME=? AND PREFIX=?"));
    // Counters are made by the numbering service only.
    No_CDS.BeforeInsert = [](TClientDataSet&) { Abort(); };
    Setup(Address_CDS, dm, "Address_CDS", QStringLiteral("SO_DOTEMPLATESETUP"),
          QStringLiteral("SELECT * FROM SO_DOTEMPLATESETUP WHERE ID=?"));
    Setup(Tax_CDS, dm, "Tax_CDS", QStringLiteral("SYS_TAX"), QStringLiteral("SELECT * FROM SYS_TAX"));
    Setup(Currency_CDS, dm, "Currency_CDS", QStringLiteral("SYS_CURRENCY"), QStringLiteral("SELECT * FROM SYS_CURRENCY"));
    Setup(Reminder_CDS, dm, "Reminder_CDS", QStringLiteral("SYS_REMINDER"), QStringLiteral("SELECT * FROM SYS_REMINDER"));
    // The three levels are fixed rows: edited, never added or removed.
    Reminder_CDS.BeforeInsert = [](TClientDataSet&) { Abort(); };
    Reminder_CDS.BeforeDelete = [](TClientDataSet&) { Abort(); };
    // The SELECTs of these lists have no ORDER BY; the index on ID gives their rows a fixed order.
    for (TClientDataSet* ds : {&Tax_CDS, &Currency_CDS, &Reminder_CDS}) {
        ds->AddIndex(QStringLiteral("BY_ID"), {QStringLiteral("ID")});
        ds->SetIndexName(QStringLiteral("BY_ID"));
    }
    // The key is drawn at once; the user never types it.
    auto drawKey = [this](TClientDataSet& ds) {
        // AfterOpen makes ID read-only for the user, so the lock is lifted just for writing the
        // drawn key and then restored.
        TField* id = ds.FieldByName(QStringLiteral("ID"));
        id->SetReadOnly(false);
        id->SetValue(FDm.GetTableNextKey(ds.UpdateTable()));
        id->SetReadOnly(true);
    };
    Tax_CDS.AfterInsert = drawKey;
    Currency_CDS.AfterInsert = drawKey;
    Tax_CDS.AfterOpen = [](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("ID"))->SetReadOnly(true);
        Label(ds, "NAME", QStringLiteral("Name"));
        Label(ds, "RATE", QStringLiteral("Tax Rate %"));
        Label(ds, "INCLUSIVE", QStringLiteral("Tax Inclusive"));
        // E-invoices: S standard, Z zero rated, E exempt, AE reverse charge, K intra-EU, O outside scope.
        Label(ds, "VATCATEGORY", QStringLiteral("VAT Category"));
        Label(ds, "EXEMPTREASON", QStringLiteral("Exemption Reason"));
    };
    Currency_CDS.AfterOpen = [](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("ID"))->SetReadOnly(true);
        Label(ds, "CNAME", QStringLiteral("Name"));
        Label(ds, "SYMBLE", QStringLiteral("Symble"));
        Label(ds, "XRATE", QStringLiteral("Default Exchange Rate (1 Unit= ? HomeCurrency)"));
        Label(ds, "ISOCODE", QStringLiteral("ISO Code"));
    };
}

QString TSysOptionsCore::CurrentPrefix() const {
    if (!TableNo_CDS.Active() || TableNo_CDS.IsEmpty()) return {};
    return TableNo_CDS.FieldByName(QStringLiteral("PREFIX0"))->AsString();
}

// The counter row is found by table name and prefix, so this has to run again whenever the prefix
// may have changed. With no numbering row the prefix is empty and the query looks for an empty
// one.
void TSysOptionsCore::OpenCounter() {
    No_CDS.Close();
    No_CDS.SetParams({kInvoiceTable, CurrentPrefix()});
    No_CDS.Open();
}

void TSysOptionsCore::Open() {
    // The numbering row is opened before OpenCounter, which reads PREFIX0 from it. Closing each
    // dataset first forces a fresh read.
    TableNo_CDS.Close();
    TableNo_CDS.Open();
    Sys_CDS.Close();
    Sys_CDS.Open();
    OpenCounter();
}

// The tax, currency and reminder lists are opened on the first visit and then kept, so unsaved
// edits survive a change of page. The address is different: LoadAddress reloads it on each visit,
// after asking about changes.
void TSysOptionsCore::SelectPage(int node) {
    switch (node) {
    case 1: LoadAddress(); break;
    case 2: if (!Tax_CDS.Active()) Tax_CDS.Open(); break;
    case 4: if (!Currency_CDS.Active()) Currency_CDS.Open(); break;
    case RemindersPage: if (!Reminder_CDS.Active()) Reminder_CDS.Open(); break;
    default: break;  // the mail-accounts page loads itself
    }
}

void TSysOptionsCore::LoadAddress() {
    // A posted change not saved yet would be lost by the reload just as an open edit.
    if (Address_CDS.Active() && (Editing(Address_CDS) || Address_CDS.ChangeCount() > 0)) {
        if (Prompt::current().confirm(QStringLiteral("记录在编辑状态中,需要存盘吗?"))) {
            // A yes applies the address row right here, by itself, and not in the transaction of
            // ApplyAll. CheckBrowseMode comes first so that an edit still open is posted and
            // belongs to the changes applied.
            Address_CDS.CheckBrowseMode();
            Address_CDS.ApplyUpdates();
        }
    }
    if (Address_CDS.Active()) {
        // After a no, the open edit is cancelled before the posted changes are dropped, so the
        // dataset is closed with nothing pending.
        if (Editing(Address_CDS)) Address_CDS.Cancel();
        Address_CDS.CancelUpdates();
    }
    Address_CDS.Close();
    Address_CDS.SetParams({AddressIndex});
    Address_CDS.Open();
}

// Returns true when there is nothing to ask: no counter, no change, an empty number, or a number
// not below the stored one. The stored number is read anew from the database, so numbers drawn
// since the counter was opened count too: opened at 100, typed 110, by now 120 in the table, and
// the user is asked.
bool TSysOptionsCore::CounterLoweringAccepted() {
    if (!No_CDS.Active() || No_CDS.IsEmpty() || No_CDS.ChangeCount() == 0) return true;
    const TField* runNo = No_CDS.FieldByName(QStringLiteral("RUNNO"));
    if (runNo->IsNull()) return true;
    QSqlQuery q = ExecSql(FDm.SQLConn_Main(), QStringLiteral("SELECT RUNNO FROM SYS_NO WHERE ID=?"),
                          {No_CDS.FieldByName(QStringLiteral("ID"))->Value()});
    if (!q.next() || q.value(0).isNull()) return true;
    const qint64 stored = q.value(0).toLongLong();
    const qint64 typed = runNo->AsLargeInt();
    if (typed >= stored) return true;
    return Prompt::current().confirm(LowerCounterText(typed, stored));
}

// The order of this vector is the order in which ApplyAll writes the lists.
std::vector<TClientDataSet*> TSysOptionsCore::SaveOrder() {
    return {&Address_CDS, &Tax_CDS, &TableNo_CDS, &Currency_CDS, &Reminder_CDS, &Sys_CDS, &No_CDS};
}

// Lists that are closed or unchanged are skipped. Commit stands after the loop, so an exception
// from one list leaves the unit uncommitted.
void TSysOptionsCore::ApplyAll(const std::vector<TClientDataSet*>& lists) {
    TApplyUnit unit(FDm.SQLConn_Main());
    for (TClientDataSet* ds : lists)
        if (ds->Active() && ds->ChangeCount() > 0) unit.Apply(*ds);
    unit.commit();
}

QString TSysOptionsCore::DigitsRefusedText() {
    return QStringLiteral("Number of Digits must be a whole number from 1 to %1, or empty for no padding.").arg(MaxDigits);
}

// Comparing with the number printed back refuses spellings that toInt would accept: "06" parses as
// 6, but "6" differs from "06". An empty text is valid and means no padding.
bool TSysOptionsCore::DigitsValid(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n >= 1 && n <= MaxDigits && t == QString::number(n);
}

// Open edits are posted first, so that the checks see what was just typed and ChangeCount includes
// it. The checks and the question about the counter come before ApplyAll, so a refusal leaves the
// database untouched while the edits stay in the lists.
bool TSysOptionsCore::Save() {
    const std::vector<TClientDataSet*> lists = SaveOrder();
    for (TClientDataSet* ds : lists)
        if (ds->Active()) ds->CheckBrowseMode();
    // The column takes any text; numbering would silently pad nothing for "x".
    if (TableNo_CDS.Active() && !TableNo_CDS.IsEmpty() &&
        !DigitsValid(TableNo_CDS.FieldByName(QStringLiteral("DIGIT"))->AsString())) {
        Prompt::current().information(DigitsRefusedText());
        return false;
    }
    if (Reminder_CDS.Active()) {
        if (const QString refused = CheckReminderLevels(ReminderLevelsShown()); !refused.isEmpty()) {
            Prompt::current().information(refused);
            return false;
        }
    }
    if (!CounterLoweringAccepted()) return false;
    ApplyAll(lists);
    // The switch is passed on after ApplyAll has returned, so a failed save does not change the
    // program's tax mode. A MULTITAX value other than 1 counts as off.
    if (Sys_CDS.Active() && !Sys_CDS.IsEmpty())
        SetMultiTax(FDm, Sys_CDS.FieldByName(QStringLiteral("MULTITAX"))->AsInteger() == 1 ? 1 : 0);
    return true;
}

bool TSysOptionsCore::RefreshInitialNo() {
    TableNo_CDS.CheckBrowseMode();
    if (No_CDS.Active()) No_CDS.CheckBrowseMode();
    // A typed counter is written with the numbering row rather than dropped by the reopen.
    if (!CounterLoweringAccepted()) return false;
    // The numbering row is stored before a number is drawn, because the draw works for the saved
    // prefix. OpenCounter comes last and looks the counter up under the current prefix, which may
    // be new.
    ApplyAll({&TableNo_CDS, &No_CDS});
    FDm.GetNextTableNo(kInvoiceTable, 0);
    OpenCounter();
    return true;
}

// Both an edit not yet posted and a posted change not yet applied count as pending; testing
// ChangeCount alone would leave out the open edit.
bool TSysOptionsCore::HasPendingEdits() const {
    for (const TClientDataSet* ds : {&TableNo_CDS, &Sys_CDS, &No_CDS, &Address_CDS, &Tax_CDS, &Currency_CDS, &Reminder_CDS})
        if (ds->Active() && (Editing(*ds) || ds->ChangeCount() > 0)) return true;
    return false;
}

// Reads the rows by position, which leaves the list's current record where it is. The result has
// one slot per level even when the list is closed or lacks a row; an empty DAYS or template
// becomes 0, so that level is unused.
std::vector<TReminderLevel> TSysOptionsCore::ReminderLevelsShown() const {
    std::vector<TReminderLevel> levels(ReminderLevelCount);
    for (int i = 0; i < ReminderLevelCount; ++i) levels[size_t(i)].Level = i + 1;
    if (!Reminder_CDS.Active()) return levels;
    const int id = Reminder_CDS.FieldByName(QStringLiteral("ID"))->Index();
    const int name = Reminder_CDS.FieldByName(QStringLiteral("NAME"))->Index();
    const int days = Reminder_CDS.FieldByName(QStringLiteral("DAYS"))->Index();
    const int tmpl = Reminder_CDS.FieldByName(QStringLiteral("SYS_MAILTEMPLATE_ID"))->Index();
    for (int r = 0; r < Reminder_CDS.RecordCount(); ++r) {
        const int level = Reminder_CDS.ValueAt(r, id).toInt();
        // The list's SELECT has no limit on ID, so a row such as ID 4 has to be skipped before it
        // is used as an index.
        if (level < 1 || level > ReminderLevelCount) continue;
        TReminderLevel& l = levels[size_t(level - 1)];
        l.Name = Reminder_CDS.ValueAt(r, name).toString();
        l.Days = std::max(0, Reminder_CDS.ValueAt(r, days).toInt());
        l.TemplateId = Reminder_CDS.ValueAt(r, tmpl).toLongLong();
    }
    return levels;
}

// Zero or negative values are stored as null, which ReminderLevelsShown reads back as 0. An edit
// still open is posted before the cursor moves to the level; a level without a row is left alone,
// since rows cannot be inserted.
void TSysOptionsCore::SetReminderLevel(int level, int days, qint64 templateId) {
    if (!Reminder_CDS.Active()) Reminder_CDS.Open();
    Reminder_CDS.CheckBrowseMode();
    if (!Reminder_CDS.Locate(QStringLiteral("ID"), level)) return;
    const QVariant d = days > 0 ? QVariant(days) : QVariant();
    const QVariant t = templateId > 0 ? QVariant(templateId) : QVariant();
    // Leaving when both values are the same avoids an empty edit.
    if (Reminder_CDS.Value(QStringLiteral("DAYS")) == d && Reminder_CDS.Value(QStringLiteral("SYS_MAILTEMPLATE_ID")) == t) return;
    Reminder_CDS.Edit();
    Reminder_CDS.SetValue(QStringLiteral("DAYS"), d);
    Reminder_CDS.SetValue(QStringLiteral("SYS_MAILTEMPLATE_ID"), t);
    Reminder_CDS.Post();
}
