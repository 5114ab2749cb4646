/*
 * Edits one user's rights in three check lists: headings, the entries of the selected heading, and
 * delete rights. The stored rows are refusals, so Initialize ticks whatever has no row, and
 * btnSaveClick turns the ticks back into rows. TheUserId must be set before Initialize runs.
 * FEntryLists runs parallel to clbMenu, so one row number finds both a heading and its entries.
 */
#include "core/ui/uUserAccess.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Passing the list to the constructor appends the item and gives the list ownership. Flags and
// tick are set after that, so the list emits itemChanged unless its signals are blocked.
QListWidgetItem* checkItem(QListWidget* list, const QString& text, bool checked) {
    auto* it = new QListWidgetItem(text, list);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return it;
}
// Initialize passes level 0 for a heading, 1 for an entry and 2 for a delete right.
bool has(const QList<TAccessRow>& rows, int level, const QString& action) { return rows.contains(TAccessRow{level, action}); }
}  // namespace

TfmUserAccess::TfmUserAccess(TdmMain& dm, const QList<TAccessHeading>& headings, QWidget* parent)
    : QDialog(parent), FDm(dm), FHeadings(headings) {
    setObjectName(QStringLiteral("fmUserAccess"));
    setWindowTitle(QStringLiteral("用户权限"));
    lbNote = new QLabel(QStringLiteral("请在需要给权限的项前打勾, 管理员拥有所有权限,不受这里设置的影响."), this);
    lbNote->setWordWrap(true);
    clbMenu = new QListWidget(this);
    clbMenu->setObjectName(QStringLiteral("clbMenu"));
    stEntries = new QStackedWidget(this);
    clbBtn = new QListWidget(this);
    clbBtn->setObjectName(QStringLiteral("clbBtn"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(4);
    lists->addWidget(clbMenu);
    lists->addWidget(stEntries);
    lists->addWidget(clbBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lbNote);
    v->addLayout(lists);
    v->addLayout(buttons);
    resize(620, 380);

    connect(clbMenu, &QListWidget::currentRowChanged, this, Guarded([this](int) { clbMenuClick(); }));
    // Ticking a box does not by itself select its row, so the row is made current first. The
    // direct call covers a row that was already current, where currentRowChanged stays silent.
    connect(clbMenu, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem* it) {
        clbMenu->setCurrentItem(it);
        clbMenuClick();
    }));
    connect(clbBtn, &QListWidget::itemClicked, this, Guarded([this](QListWidgetItem*) { clbMenuClick(); }));
    connect(btnSave, &QPushButton::clicked, this, Guarded(this, &TfmUserAccess::btnSaveClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmUserAccess::Initialize() {
    const QList<TAccessRow> rows = ReadUserAccess(FDm.SQLConn_Main(), TheUserId);
    // While the lists are rebuilt, clbMenu and FEntryLists are out of step, so clbMenuClick must
    // not be triggered by signals. The block also silences setCurrentRow below, hence the explicit
    // call at the end.
    const QSignalBlocker block(clbMenu);
    clbMenu->clear();
    // Deleting a page also takes it out of stEntries; the list of pointers is emptied straight
    // after.
    for (QListWidget* l : FEntryLists) delete l;
    FEntryLists.clear();
    for (const TAccessHeading& h : FHeadings) {
        // A user without rows starts with everything ticked; a level 0 row for this caption leaves
        // the heading unticked.
        checkItem(clbMenu, h.Caption, !has(rows, 0, h.Caption));
        auto* list = new QListWidget(stEntries);
        list->setObjectName(QStringLiteral("clb_") + h.Caption);
        for (const QString& e : h.Entries) checkItem(list, e, !has(rows, 1, e));
        stEntries->addWidget(list);
        FEntryLists << list;
    }
    clbBtn->clear();
    for (const QString& t : DeleteRightTexts()) checkItem(clbBtn, t, !has(rows, 2, t));
    if (clbMenu->count() > 0) clbMenu->setCurrentRow(0);
    clbMenuClick();
}

QListWidget* TfmUserAccess::EntryList(const QString& heading) const {
    // Relies on the object names given in Initialize; null when no heading has that caption.
    return stEntries->findChild<QListWidget*>(QStringLiteral("clb_") + heading);
}

void TfmUserAccess::clbMenuClick() {
    const int row = clbMenu->currentRow();
    // The row is -1 when no heading is current, as with an empty heading list.
    if (row < 0 || row >= FEntryLists.size()) return;
    QListWidget* list = FEntryLists[row];
    stEntries->setCurrentWidget(list);
    const bool granted = clbMenu->item(row)->checkState() == Qt::Checked;
    list->setEnabled(granted);
    // This goes one way: ticking the heading again enables the list but does not bring the former
    // entry ticks back.
    if (!granted)
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
}

void TfmUserAccess::btnSaveClick() {
    QList<TAccessChoice> choices;
    for (int r = 0; r < clbMenu->count(); ++r) {
        TAccessChoice c{clbMenu->item(r)->text(), clbMenu->item(r)->checkState() == Qt::Checked, {}};
        // value() yields null beyond the end, and the loop condition then leaves the heading
        // without entries.
        QListWidget* list = FEntryLists.value(r);
        for (int i = 0; list && i < list->count(); ++i)
            c.Entries.append({list->item(i)->text(), list->item(i)->checkState() == Qt::Checked});
        choices << c;
    }
    // Delete rights are passed by position without their texts, so clbBtn must keep the order of
    // DeleteRightTexts().
    QList<bool> deletes;
    for (int i = 0; i < clbBtn->count(); ++i) deletes << (clbBtn->item(i)->checkState() == Qt::Checked);
    // A failure leaves the dialog open with the ticks as they were and the stored rows unchanged.
    SaveUserAccess(FDm, TheUserId, AccessRowsFromChoices(choices, deletes));
    accept();
}
