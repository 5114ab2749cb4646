/*
 * Lets the user pick a mail template in a tree and edit its subject and plain-text body, with
 * menus that insert merge-field captions. The subject edit is bound to the dataset, while the body
 * is copied by hand: into the editor when the dataset opens or an edit is cancelled, and back into
 * BODY just before a save. FLoading is raised while code changes the editor, so that only changes
 * outside those spans put the record into edit mode. New and delete change the tree and the
 * template row in one transaction, then mark the template menus stale.
 */
#include "mail/ui/uMailTemplate.h"
#include "controls/ui/uPnDbEdit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uTransaction.h"
#include "mail/uMailMerge.h"
#include "mail/ui/uMailMergeUi.h"
#include "records/uTreeView.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The folders of the template tree; every other node is a template.
bool isFolderNode(int id) { return id == 98 || id == 100 || id == 101; }
}  // namespace

// Builds the page by hand inside pgTs0, then hides the editors until a template node is selected.
// FormCreate comes last because it fills the menus that makeButton creates.
TfmMailTemplate::TfmMailTemplate(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmMailTemplate", .Caption = "Mail Templates", .Mode = 6, .Table = "SYS_MAILTEMPLATE",
               .NameField = "SUBJECT", .SelectList = "*", .FilterField = "NOT APPLICABLE", .TreeShow = true,
               .TreeShowCount = false, .TreeSelectTwice = true, .PageCaptions = {"Template"}});
    HidePageBox(gb0);
    auto* holder = new QWidget(pgTs0);
    holder->setObjectName(QStringLiteral("pnTemplate"));
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    // Takes the member pointers by reference, so one call sets both the button and its menu. With
    // MenuButtonPopup the main part of the button emits clicked, which reloads the captions, and
    // the arrow part opens the menu.
    auto makeButton = [&](QToolButton*& b, QMenu*& m, const char* name, const QString& text, const QString& hint) {
        b = new QToolButton(holder);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        m = new QMenu(b);
        b->setMenu(m);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        bar->addWidget(b);
    };
    makeButton(btnInsert, PopupInsert, "btnInsert", QStringLiteral("Insert"), QString());
    // This button has no click handler, so a press anywhere on it opens the menu.
    btnInsert->setPopupMode(QToolButton::InstantPopup);
    makeButton(btnAcct, PopupAcct, "btnAcct", QStringLiteral("Custmer"), QStringLiteral("Click button to refresh UDF customer fields"));
    makeButton(btnPay, PopupPay, "btnPay", QStringLiteral("Supplier"), QStringLiteral("Click button to refresh the UDF supplier fields"));
    makeButton(btnOrder, PopupOrder, "btnOrder", QStringLiteral("Invoice"), QStringLiteral("Click button to refresh the UDF invoice fields"));
    bar->addStretch();
    lay->addLayout(bar);

    auto* subjectRow = new QHBoxLayout;
    lbSubject = new QLabel(QStringLiteral("Subject"), holder);
    edSubject = new TPnDbEdit(holder);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    edSubject->SetDataSource(Child_DS);
    edSubject->SetDataField(QStringLiteral("SUBJECT"));
    subjectRow->addWidget(lbSubject);
    subjectRow->addWidget(edSubject, 1);
    lay->addLayout(subjectRow);
    RichEdit1 = new QTextEdit(holder);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    // Pasted text loses its formatting, which fits a body that is saved with toPlainText.
    RichEdit1->setAcceptRichText(false);
    lay->addWidget(RichEdit1, 1);
    pgTs0->layout()->addWidget(holder);

    connect(btnAcct, &QToolButton::clicked, this, Guarded(this, &TfmMailTemplate::btnAcctClick));
    connect(btnPay, &QToolButton::clicked, this, Guarded(this, &TfmMailTemplate::btnPayClick));
    connect(btnOrder, &QToolButton::clicked, this, Guarded(this, &TfmMailTemplate::btnOrderClick));
    connect(RichEdit1, &QTextEdit::textChanged, this, Guarded(this, &TfmMailTemplate::RichEdit1Change));
    InitControls();
    ShowEditors(false);
    FormCreate();
}

// PopupInsert is filled from two groups, so the first call clears it and the second must append;
// the reverse order would drop the SYS_MAIL captions.
void TfmMailTemplate::FormCreate() {
    PopulateMenuItem(QStringLiteral("SYS_FUNC"), PopupInsert, false);
    PopulateMenuItem(QStringLiteral("SYS_MAIL"), PopupInsert, true);
    PopulateMenuItem(QStringLiteral("AR_ACCT"), PopupAcct, false);
    PopulateMenuItem(QStringLiteral("AP_ACCT"), PopupPay, false);
    PopulateMenuItem(QStringLiteral("AR_TRAN"), PopupOrder, false);
}

void TfmMailTemplate::PopulateMenuItem(const QString& tableName, QMenu* menu, bool append) {
    if (!append) menu->clear();
    QSqlQuery q = ExecSql(DataModule().SQLConn_Main(),
                          QStringLiteral("SELECT CAPTION FROM SYS_MAILMERGE WHERE TABLENAME LIKE ? ORDER BY CAPTION"), {tableName});
    while (q.next()) {
        const QString caption = q.value(0).toString();
        QAction* a = menu->addAction(caption);
        // The caption is captured by value because the action fires long after this loop variable
        // is gone.
        connect(a, &QAction::triggered, this, Guarded([this, caption] { InsertFieldClick(caption); }));
    }
}

void TfmMailTemplate::btnAcctClick() { PopulateMenuItem(QStringLiteral("AR_ACCT"), PopupAcct, false); }
void TfmMailTemplate::btnPayClick() { PopulateMenuItem(QStringLiteral("AP_ACCT"), PopupPay, false); }
void TfmMailTemplate::btnOrderClick() { PopulateMenuItem(QStringLiteral("AR_TRAN"), PopupOrder, false); }

// Subject and body are shown or hidden together. The hidden state of RichEdit1 also serves other
// methods as the sign that no template is selected.
void TfmMailTemplate::ShowEditors(bool on) {
    lbSubject->setVisible(on);
    edSubject->setVisible(on);
    RichEdit1->setVisible(on);
}

void TfmMailTemplate::InsertFieldClick(const QString& caption) {
    // isHidden() is true only after an explicit hide, whereas isVisible() would also be false
    // while a parent window is not shown.
    if (RichEdit1->isHidden()) {
        Prompt::current().information(SelectTemplateFirstText);
        return;
    }
    // textCursor() returns a copy, so the changed cursor has to be handed back with setTextCursor
    // below. The insertion itself emits textChanged, and through RichEdit1Change that starts the
    // edit of the record.
    QTextCursor c = RichEdit1->textCursor();
    QTextCharFormat red;
    red.setForeground(Qt::red);
    c.insertText(caption, red);
    // What is typed next has the editor's own colour again.
    c.setCharFormat(QTextCharFormat());
    RichEdit1->setTextCursor(c);
}

// Typing in the body does not touch the dataset by itself, so the first change switches it from
// Browse to Edit. QTextEdit emits textChanged for formatting as well, hence the FLoading test:
// without it, mere colouring would open an edit.
void TfmMailTemplate::RichEdit1Change() {
    if (FLoading || !Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    if (Child_CDS.State() == TDataSetState::Browse) Child_CDS.Edit();
}

// Removes all colouring, then marks each occurrence of each catalogue caption red. The previous
// FLoading value is restored rather than set to false, so a call made during a load does not end
// that load's protection early.
void TfmMailTemplate::MergeMailSetRichEditColor() {
    const bool was = FLoading;
    FLoading = true;
    QTextDocument* doc = RichEdit1->document();
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    QTextCharFormat red;
    red.setForeground(Qt::red);
    QSqlQuery q = ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT CAPTION FROM SYS_MAILMERGE ORDER BY ID"));
    while (q.next()) {
        const QString caption = q.value(0).toString();
        if (caption.isEmpty()) continue;
        // Each search resumes after the previous match, as find() starts from the end of the
        // cursor's selection. A null cursor means there are no more matches.
        for (QTextCursor c = doc->find(caption); !c.isNull(); c = doc->find(caption, c)) c.mergeCharFormat(red);
    }
    FLoading = was;
}

// setPlainText emits textChanged, so FLoading must be up around it, or opening a record would at
// once put it into edit mode. An empty or closed dataset clears the editor.
void TfmMailTemplate::Child_CDSAfterOpen() {
    TfmChild::Child_CDSAfterOpen();
    FLoading = true;
    RichEdit1->setPlainText(Child_CDS.Active() && !Child_CDS.IsEmpty() ? Child_CDS.Value(QStringLiteral("BODY")).toString()
                                                                       : QString());
    FLoading = false;
    MergeMailSetRichEditColor();
}

void TfmMailTemplate::TreeView1Change(QStandardItem* node) {
    // A pending edit is settled before the dataset is closed and the node changes: yes saves it,
    // no cancels it. Both paths need the old record and its editor text still in place.
    if (MasterEditing()) {
        if (Prompt::current().confirm(TemplateEditingSaveText)) Child_SaveExecute();
        else Child_CancelExecute();
    }
    Child_CDS.Close();
    TfmChild::TreeView1Change(node);
    // Without a node the id is -1 and the editors are hidden, as they are for the folders 98, 100
    // and 101. Any other id shows them.
    const int id = node ? TreeView1.Data(node).ID : -1;
    ShowEditors(node && !isFolderNode(id));
    if (!RichEdit1->isHidden()) MergeMailSetRichEditColor();
}

void TfmMailTemplate::Child_SaveExecute() {
    if (!MasterEditing()) return;
    // The editor is not data-bound, so its text must reach BODY before the base class saves.
    Child_CDS.SetValue(QStringLiteral("BODY"), RichEdit1->toPlainText());
    TfmChild::Child_SaveExecute();
    MergeMailSetRichEditColor();
}

void TfmMailTemplate::Child_CancelExecute() {
    if (!MasterEditing()) return;
    // Raised before the base call, so that editor changes made during the cancel cannot start a
    // new edit. Afterwards the body is read again from the dataset, which drops what was typed.
    FLoading = true;
    TfmChild::Child_CancelExecute();
    RichEdit1->setPlainText(Child_CDS.Active() && !Child_CDS.IsEmpty() ? Child_CDS.Value(QStringLiteral("BODY")).toString()
                                                                       : QString());
    FLoading = false;
    MergeMailSetRichEditColor();
}

void TfmMailTemplate::Child_NewExecute() { N12Click(); }

bool TfmMailTemplate::FolderAndRow(const std::function<bool()>& folder, const std::function<void()>& row) {
    // The folder and its template row are one unit: neither stays without the other.
    TTransaction tr(DataModule().SQLConn_Main());
    // A false result leaves before the row step and the commit.
    if (!folder()) return false;
    try {
        row();
        tr.commit();
    } catch (...) {
        // The database is rolled back before LoadTree, so that the tree is not rebuilt from the
        // half-done state. The exception then goes on to the caller.
        tr.rollback();
        LoadTree();  // the tree had already changed
        throw;
    }
    return true;
}

void TfmMailTemplate::N12Click() {
    const QSqlDatabase db = DataModule().SQLConn_Main();
    // Node 101 is selected first, so the new template is created from there. The folder step fills
    // caption and id, which the row step then uses, so the two steps cannot change places.
    SelectTreeNodeById(TreeView1, 101);
    QString caption;
    int id = 0;
    if (!FolderAndRow(
            [&] { return TreeViewNewFolder(DataModule(), TreeView1, FTableName, QString(), QStringLiteral("Template Name"), false, caption, id); },
            [&] { InsertMailTemplate(db, caption, QString(), id); }))
        return;
    MarkMailTemplateMenusStale();
    // Reached only after the commit. The change handler is called directly to bring up the page of
    // the new template.
    SelectTreeNodeById(TreeView1, id);
    if (QStandardItem* n = TreeView1.Selected()) TreeView1Change(n);
}

void TfmMailTemplate::Child_DeleteExecute() { N15Click(); }

void TfmMailTemplate::N15Click() {
    const QSqlDatabase db = DataModule().SQLConn_Main();
    // Filled by the tree step and read by the row step, so that both delete the same template. The
    // menus are marked stale only if a deletion took place.
    int id = 0;
    if (FolderAndRow([&] { return TreeViewDeleteFolder(DataModule(), TreeView1, FTableName, true, id); },
                     [&] { DeleteMailTemplate(db, id); }))
        MarkMailTemplateMenusStale();
}

// A panel 400 pixels wide limits the edit to 340; for one narrower than 60 the limit is 0 instead
// of a negative width.
void TfmMailTemplate::resizeEvent(QResizeEvent* e) {
    TfmChild::resizeEvent(e);
    // The subject edit stays 60 pixels narrower than its panel.
    if (QWidget* panel = edSubject->parentWidget()) edSubject->setMaximumWidth(qMax(0, panel->width() - 60));
}
