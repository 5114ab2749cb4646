#include "mail/ui/uMailAcctPage.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "mail/uMailSettings.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

TfmMailAcctPage::TfmMailAcctPage(TdmMain& dm, QWidget* parent) : QWidget(parent), FDm(dm), FEditor(this) {
    setObjectName(QStringLiteral("fmMailAcctPage"));
    clbMailAcct = new QListWidget(this);
    clbMailAcct->setObjectName(QStringLiteral("clbMailAcct"));
    edEmail = FEditor.Email;
    edPop3 = FEditor.Pop3;
    edSmtp = FEditor.Smtp;
    edAcct = FEditor.Acct;
    edPasswd = FEditor.Passwd;
    cbSmtpAuth = FEditor.SmtpAuth;
    cbSSL = FEditor.SSL;
    dtLastDate = FEditor.LastDate;
    dtLastTime = FEditor.LastTime;
    auto button = [this](QPushButton*& b, const char* name, const QString& text, void (TfmMailAcctPage::*m)()) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, Guarded(this, m));
    };
    button(btnAdd, "btnAdd", QStringLiteral("New"), &TfmMailAcctPage::btnAddClick);
    button(btnEdit, "btnEdit", QStringLiteral("Modify"), &TfmMailAcctPage::btnEditClick);
    button(btnDel, "btnDel", QStringLiteral("Delete"), &TfmMailAcctPage::btnDelClick);
    button(btnUp, "btnUp", QStringLiteral("Up"), &TfmMailAcctPage::btnUpClick);
    button(btnDown, "btnDown", QStringLiteral("Down"), &TfmMailAcctPage::btnDownClick);

    auto* fields = new QGridLayout;
    int row = 0;
    auto add = [&](const QString& caption, QWidget* w) {
        fields->addWidget(new QLabel(caption, this), row, 0);
        fields->addWidget(w, row++, 1);
    };
    add(QStringLiteral("E-mail"), edEmail);
    add(QStringLiteral("POP3 Server"), edPop3);
    add(QStringLiteral("SMTP Server"), edSmtp);
    add(QStringLiteral("Login"), edAcct);
    add(QStringLiteral("Password"), edPasswd);
    fields->addWidget(cbSmtpAuth, row++, 1);
    fields->addWidget(cbSSL, row++, 1);
    auto* when = new QHBoxLayout;
    when->addWidget(dtLastDate);
    when->addWidget(dtLastTime);
    fields->addWidget(new QLabel(QStringLiteral("Last Download Time"), this), row, 0);
    fields->addLayout(when, row++, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnDel, btnUp, btnDown}) buttons->addWidget(b);
    auto* note = new QLabel(QStringLiteral("Note:\n. The ticked account is the default \"Outgoing\" mail account\n"
                                           ". Some anti-virus software may block the system to send emails\n"
                                           ". For new mail account created, system will only download messages\n"
                                           "after the \"Last Download Time\""),
                            this);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setWordWrap(true);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    right->addWidget(note);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addWidget(clbMailAcct, 2);
    top->addLayout(right, 3);

    connect(clbMailAcct, &QListWidget::currentItemChanged, this, Guarded([this](QListWidgetItem*, QListWidgetItem*) {
        if (!FFilling) clbMailAcctClick();
    }));
    connect(clbMailAcct, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem* item) {
        if (!FFilling) clbMailAcctClickCheck(item);
    }));
}

void TfmMailAcctPage::Enter() {
    // The list is filled only while it is empty, so coming back to the page keeps the selection
    // and half-typed fields.
    if (clbMailAcct->count() == 0) {
        FillCheckListBoxWithData(1);
        if (clbMailAcct->count() > 0) {
            clbMailAcct->setCurrentRow(0);
            clbMailAcctClick();
        }
    }
    SetButtonStatus();
}

void TfmMailAcctPage::FillCheckListBoxWithData(int type) {
    if (type != 1) return;  // mail filters have no page
    FFilling = true;
    clbMailAcct->clear();
    for (const TMailAccount& r : LoadMailAccounts(FDm.SQLConn_Main())) {
        auto* item = new QListWidgetItem(r.Email.trimmed(), clbMailAcct);
        item->setData(Qt::UserRole, r.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(r.DefAcct ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
}

// Gives 0 when nothing is selected, which callers treat as "no account".
int TfmMailAcctPage::SelectedId() const {
    QListWidgetItem* item = clbMailAcct->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Goes from top to bottom, since the position in the list is the order that gets saved.
QList<int> TfmMailAcctPage::listIds() const {
    QList<int> ids;
    for (int i = 0; i < clbMailAcct->count(); ++i) ids << clbMailAcct->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

// The first ticked item wins; 0 means no default account.
int TfmMailAcctPage::tickedId() const {
    for (int i = 0; i < clbMailAcct->count(); ++i)
        if (clbMailAcct->item(i)->checkState() == Qt::Checked) return clbMailAcct->item(i)->data(Qt::UserRole).toInt();
    return 0;
}

// A null item matches no entry and so clears all ticks. The flag keeps each setCheckState from
// coming back through clbMailAcctClickCheck.
void TfmMailAcctPage::tickOnly(QListWidgetItem* item) {
    FFilling = true;
    for (int i = 0; i < clbMailAcct->count(); ++i)
        clbMailAcct->item(i)->setCheckState(clbMailAcct->item(i) == item ? Qt::Checked : Qt::Unchecked);
    FFilling = false;
}

void TfmMailAcctPage::showRow(const TMailAccount& r) { FEditor.Show(r, QDate(2000, 1, 1)); }

void TfmMailAcctPage::clbMailAcctClick() {
    const int id = SelectedId();
    if (!id) return;
    const std::optional<TMailAccount> r = ReadMailAcct(FDm.SQLConn_Main(), id);
    if (!r) {
        Prompt::current().error(QStringLiteral("No record found"));
        return;
    }
    showRow(*r);
    SetButtonStatus();
}

void TfmMailAcctPage::clbMailAcctClickCheck(QListWidgetItem* item) {
    if (!item) return;
    // If another item was current, this raises currentItemChanged and loads the ticked account's
    // fields.
    clbMailAcct->setCurrentItem(item);
    // Ticking one account takes the tick from the others. Unticking passes null, so no default
    // remains and tickedId hands 0 to the save.
    tickOnly(item->checkState() == Qt::Checked ? item : nullptr);
    SetOrderAndDefAcct();
}

// The leading :: selects the free function of the same name instead of this method.
void TfmMailAcctPage::SetOrderAndDefAcct() { ::SetOrderAndDefAcct(FDm.SQLConn_Main(), listIds(), tickedId()); }

void TfmMailAcctPage::SetButtonStatus() {
    const bool selected = clbMailAcct->currentItem() != nullptr;
    btnEdit->setEnabled(selected);
    btnDel->setEnabled(selected);
    // Moving needs at least two accounts. Whether a row is selected is not tested here; move
    // checks that itself.
    btnUp->setEnabled(clbMailAcct->count() > 1);
    btnDown->setEnabled(clbMailAcct->count() > 1);
}

void TfmMailAcctPage::btnAddClick() {
    const QString email = edEmail->text().trimmed();
    if (email.isEmpty()) {
        edEmail->setFocus();
        return;
    }
    // Compared by the trimmed address, the same form that is inserted below, so added blanks do
    // not get a duplicate through.
    if (FindMailAcct(FDm.SQLConn_Main(), email)) {
        edEmail->setFocus();
        Prompt::current().information(QStringLiteral("Mail account already exists"));
        return;
    }
    const int id = InsertMailAcct(FDm.SQLConn_Main(), TMailSettings::Read().KeyFile, email, edPop3->text().trimmed(),
                                  edSmtp->text().trimmed(), edAcct->text().trimmed(), edPasswd->text().trimmed(), 0, false,
                                  cbSmtpAuth->isChecked(), dtLastDate->date(), dtLastTime->time(), cbSSL->isChecked());
    // The flag holds back the signals of the new item, so selecting it does not load the record
    // before the order and default are saved.
    FFilling = true;
    auto* item = new QListWidgetItem(email, clbMailAcct);
    item->setData(Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    clbMailAcct->setCurrentItem(item);
    FFilling = false;
    // A new account takes over the default tick. Both this and the save need the item in the list,
    // because listIds and tickedId read it from there.
    tickOnly(item);
    SetOrderAndDefAcct();
    clbMailAcctClick();
}

void TfmMailAcctPage::btnEditClick() {
    const int id = SelectedId();
    if (!id) return;
    UpdateMailAcct(FDm.SQLConn_Main(), TMailSettings::Read().KeyFile, id, FEditor.Changes());
    if (QListWidgetItem* item = clbMailAcct->currentItem()) {
        FFilling = true;
        item->setText(edEmail->text().trimmed());
        FFilling = false;
    }
    clbMailAcctClick();
}

void TfmMailAcctPage::btnDelClick() {
    QListWidgetItem* item = clbMailAcct->currentItem();
    const int id = SelectedId();
    if (!item || !id || !ReadMailAcct(FDm.SQLConn_Main(), id)) {
        Prompt::current().error(QStringLiteral("No record found"));
        return;
    }
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete ") + item->text() + QStringLiteral("?"))) return;
    const int newDefault = DeleteMailAcct(FDm.SQLConn_Main(), id, listIds(), tickedId());
    FFilling = true;
    delete clbMailAcct->takeItem(clbMailAcct->row(item));
    for (int i = 0; i < clbMailAcct->count(); ++i)
        clbMailAcct->item(i)->setCheckState(clbMailAcct->item(i)->data(Qt::UserRole).toInt() == newDefault ? Qt::Checked
                                                                                                             : Qt::Unchecked);
    clbMailAcct->setCurrentRow(clbMailAcct->count() > 0 ? 0 : -1);
    FFilling = false;
    if (clbMailAcct->count() > 0) clbMailAcctClick();
    else showRow(TMailAccount{});
    SetButtonStatus();
}

void TfmMailAcctPage::move(int by) {
    const int row = clbMailAcct->currentRow();
    const int to = row + by;
    // With three accounts, row 0 moved up gives -1 and row 2 moved down gives 3; both are refused.
    if (row < 0 || to < 0 || to >= clbMailAcct->count()) return;
    FFilling = true;
    QListWidgetItem* item = clbMailAcct->takeItem(row);
    // The index counts after the removal: moving B down in A, B, C leaves A, C, and inserting at 2
    // gives A, C, B.
    clbMailAcct->insertItem(to, item);
    clbMailAcct->setCurrentItem(item);
    // Until here the flag kept takeItem's change of selection from loading a neighbour over the
    // fields, so unsaved typing survives the move.
    FFilling = false;
    SetOrderAndDefAcct();
}

void TfmMailAcctPage::btnUpClick() { move(-1); }
void TfmMailAcctPage::btnDownClick() { move(1); }

TfmMailAcctPage* InstallMailAcctPage(TdmMain& dm, QWidget* tab, QStackedWidget* pages, int page) {
    auto* p = new TfmMailAcctPage(dm, tab);
    auto* lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(p);
    // With p as context object the connection ends when the page is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(pages, &QStackedWidget::currentChanged, p, Guarded([p, page](int index) {
        if (index == page) p->Enter();
    }));
    // currentChanged is not emitted for a page that is already in front, so that case is entered
    // directly.
    if (pages->currentIndex() == page) GuardCall([p] { p->Enter(); });
    return p;
}
