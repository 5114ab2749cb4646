/*
 * Lets the user narrow a record window's list in two ways: a panel with one or two conditions that
 * can be saved under a name, and a find bar that filters the loaded rows as text is typed. The
 * hooks set up by InstallSearchHooks drive both. The panel's boxes are its working state: a saved
 * filter is loaded into them, FilterValidateFields completes them, and CurrentSearch turns them
 * into the search to run or save. The find bar remembers the last quick date filter so that it and
 * the typed text apply together.
 */
#include "records/ui/uSearch.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "records/ui/uChild.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each entry shows Text and carries Value as its data. The rest of the panel reads and selects by
// that value, so texts can change without affecting saved filters.
QComboBox* ChoiceBox(QWidget* parent, const char* name, const std::vector<TSearchChoice>& choices) {
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QLatin1String(name));
    for (const TSearchChoice& c : choices) cb->addItem(c.Text, c.Value);
    return cb;
}

// Selects the entry whose hidden value is value; none when there is no such entry.
void SelectByValue(QComboBox* cb, const QString& value) { cb->setCurrentIndex(cb->findData(value)); }

// An empty string means that nothing is selected.
QString HiddenValue(const QComboBox* cb) { return cb->currentIndex() < 0 ? QString() : cb->currentData().toString(); }

}  // namespace

// Builds the boxes without field names; FilterLoad supplies those later. The child widgets belong
// to the panel through Qt's parent links.
TSearchPanel::TSearchPanel(TfmChild& form, QWidget* parent) : QWidget(parent), FForm(form) {
    setObjectName(QStringLiteral("SearchPanel"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    cbCon1 = new QComboBox(this);
    cbCon1->setObjectName(QStringLiteral("cbCon1"));
    cbSign1 = ChoiceBox(this, "cbSign1", SearchOperators());
    edValue1 = new QLineEdit(this);
    edValue1->setObjectName(QStringLiteral("edValue1"));
    cbAndOr = ChoiceBox(this, "cbAndOr", SearchCombinations());
    cbCon2 = new QComboBox(this);
    cbCon2->setObjectName(QStringLiteral("cbCon2"));
    cbSign2 = ChoiceBox(this, "cbSign2", SearchOperators());
    edValue2 = new QLineEdit(this);
    edValue2->setObjectName(QStringLiteral("edValue2"));
    for (QWidget* w : std::initializer_list<QWidget*>{cbCon1, cbSign1, edValue1, cbAndOr, cbCon2, cbSign2, edValue2})
        lay->addWidget(w);
    auto* buttons = new QHBoxLayout;
    btnFilterFind = new QPushButton(QStringLiteral("Search"), this);
    btnFilterFind->setObjectName(QStringLiteral("btnFilterFind"));
    btnFilterNew = new QPushButton(QStringLiteral("Save"), this);
    btnFilterNew->setObjectName(QStringLiteral("btnFilterNew"));
    btnFilterDel = new QPushButton(QStringLiteral("Delete"), this);
    btnFilterDel->setObjectName(QStringLiteral("btnFilterDel"));
    for (QPushButton* b : {btnFilterFind, btnFilterNew, btnFilterDel}) buttons->addWidget(b);
    lay->addLayout(buttons);
    lbFilter = new QListWidget(this);
    lbFilter->setObjectName(QStringLiteral("lbFilter"));
    lay->addWidget(lbFilter, 1);
    cbAndOr->setCurrentIndex(0);
    cbCon2->setCurrentIndex(-1);
    cbSign2->setCurrentIndex(-1);

    connect(btnFilterFind, &QPushButton::clicked, this, Guarded([this] { btnFilterFindClick(); }));
    connect(btnFilterNew, &QPushButton::clicked, this, Guarded([this] { btnFilterNewClick(); }));
    connect(btnFilterDel, &QPushButton::clicked, this, Guarded([this] { btnFilterDelClick(); }));
    connect(lbFilter, &QListWidget::itemClicked, this, Guarded([this] { lbFilterClick(); }));
    connect(lbFilter, &QListWidget::itemDoubleClicked, this, Guarded([this] { lbFilterDblClick(); }));
    // The activated signal fires when the user picks an entry, not when code sets the index. That
    // lets lbFilterClick restore a saved combination without cbAndOrCloseUp overwriting the second
    // condition.
    connect(cbAndOr, &QComboBox::activated, this, Guarded([this] { cbAndOrCloseUp(); }));
    // Enter in a value box runs the search.
    connect(edValue1, &QLineEdit::returnPressed, this, Guarded([this] { btnFilterFindClick(); }));
    connect(edValue2, &QLineEdit::returnPressed, this, Guarded([this] { btnFilterFindClick(); }));
}

// Safe to call repeatedly: it refills the field boxes and keeps the chosen fields where they still
// exist. Saved filter names are read while the list is empty; once it has entries they are left
// alone.
void TSearchPanel::FilterLoad() {
    // The column set may have been rebuilt (field designer): the field boxes follow it.
    for (QComboBox* cb : {cbCon1, cbCon2}) {
        const QString keep = HiddenValue(cb);
        cb->clear();
        // Stops at the shorter of the two lists, so a title without a field name is not offered.
        for (int i = 0; i < FForm.FFilterFieldTitles.size() && i < FForm.FFilterFieldNames.size(); ++i)
            cb->addItem(FForm.FFilterFieldTitles[i], FForm.FFilterFieldNames[i]);
        if (!keep.isEmpty()) SelectByValue(cb, keep);
    }
    // A kept field that has left the column set leaves its box unselected. The first box then
    // falls back to the first column and the second to the last, for example index 3 of four
    // columns.
    if (cbCon1->currentIndex() < 0 && cbCon1->count() > 0) cbCon1->setCurrentIndex(0);
    if (cbCon2->count() > 0 && HiddenValue(cbCon2).isEmpty()) cbCon2->setCurrentIndex(cbCon2->count() - 1);
    if (FForm.FTableName.isEmpty() || lbFilter->count() > 0) return;
    lbFilter->addItems(SysFilterNames(FForm.DataModule().SQLConn_Main(), FForm.FTableName));
    if (lbFilter->count() > 0) {
        lbFilter->setCurrentRow(0);
        // Called directly because setCurrentRow does not emit itemClicked, and the boxes would
        // otherwise not show the selected filter.
        lbFilterClick();
    }
    FilterSetButtonStatus();
}

// Call after the number of saved filters changes. With none left, it also puts the field and
// operator boxes on their first entries and empties both values.
void TSearchPanel::FilterSetButtonStatus() {
    btnFilterDel->setEnabled(lbFilter->count() > 0);
    if (lbFilter->count() > 0) return;
    for (QComboBox* cb : {cbCon1, cbSign1, cbCon2, cbSign2}) cb->setCurrentIndex(cb->count() > 0 ? 0 : -1);
    edValue1->clear();
    edValue2->clear();
}

// Reads the saved filter from the database at each click and copies it into the boxes. If the row
// is gone, an error is shown and the boxes stay unchanged. A saved field or operator that is no
// longer offered leaves its box unselected.
void TSearchPanel::lbFilterClick() {
    if (lbFilter->count() == 0) return;
    if (!lbFilter->currentItem()) lbFilter->setCurrentRow(0);
    const auto row = ReadSysFilter(FForm.DataModule().SQLConn_Main(), FForm.FTableName, lbFilter->currentItem()->text());
    if (!row) {
        Prompt::current().error(NoRecordFoundText);
        return;
    }
    SelectByValue(cbCon1, row->Field1);
    SelectByValue(cbSign1, row->Sign1);
    SelectByValue(cbCon2, row->Field2);
    SelectByValue(cbSign2, row->Sign2);
    SelectByValue(cbAndOr, row->AndOr);
    edValue1->setText(row->Value1);
    edValue2->setText(row->Value2);
}

void TSearchPanel::lbFilterDblClick() {
    lbFilterClick();
    btnFilterFindClick();
}

// Choosing to ignore the second condition empties it. Any other choice preselects the last field
// and the last operator; with six fields that is index 5.
void TSearchPanel::cbAndOrCloseUp() {
    if (HiddenValue(cbAndOr) == SearchIgnore) {
        cbCon2->setCurrentIndex(-1);
        cbSign2->setCurrentIndex(-1);
        edValue2->clear();
        return;
    }
    cbCon2->setCurrentIndex(cbCon2->count() - 1);
    cbSign2->setCurrentIndex(cbSign2->count() - 1);
}

// Changes the boxes as well as checking them, so run it before CurrentSearch. Returns true when
// err stays empty.
bool TSearchPanel::FilterValidateFields(QString& err) {
    err.clear();
    // Unselected boxes take their first entry, so a search does not run without a field or an
    // operator. The second pair is unselected again below if it is to be ignored.
    for (QComboBox* cb : {cbCon1, cbSign1, cbAndOr, cbCon2, cbSign2})
        if (cb->currentIndex() < 0 && cb->count() > 0) cb->setCurrentIndex(0);
    if (edValue1->text().isEmpty()) {
        err = Condition1EmptyText;
        edValue1->setFocus();
    }
    if (HiddenValue(cbAndOr) != SearchIgnore) {
        if (edValue2->text().isEmpty()) {
            // With both values missing, the two messages are joined by a space and the focus ends
            // in the second box, since it is set last.
            err += (err.isEmpty() ? QString() : QStringLiteral(" ")) + Condition2EmptyText;
            edValue2->setFocus();
        }
    } else {
        cbCon2->setCurrentIndex(-1);
        cbSign2->setCurrentIndex(-1);
        edValue2->clear();
    }
    return err.isEmpty();
}

TSearch TSearchPanel::CurrentSearch() const {
    TSearch s;
    s.C1 = {HiddenValue(cbCon1), HiddenValue(cbSign1), edValue1->text()};
    s.AndOr = HiddenValue(cbAndOr);
    // When the second condition is ignored, C2 keeps its default state whatever the boxes hold.
    if (s.AndOr != SearchIgnore) s.C2 = {HiddenValue(cbCon2), HiddenValue(cbSign2), edValue2->text()};
    return s;
}

void TSearchPanel::btnFilterFindClick() {
    QString err;
    if (!FilterValidateFields(err)) {
        Prompt::current().information(err);
        return;
    }
    bool found = false;
    try {
        // A database error still refreshes the record count before it is rethrown to the guard
        // around the click handler.
        found = SearchRecords(FForm, CurrentSearch());
    } catch (const DbError&) {
        FForm.ShowRecordCount();
        throw;
    }
    if (!found) Prompt::current().error(NoRecordFoundText);
}

// Saves the conditions without running the search. Incomplete conditions are refused with the same
// messages as for a search.
void TSearchPanel::btnFilterNewClick() {
    QString err;
    if (!FilterValidateFields(err)) {
        Prompt::current().information(err);
        return;
    }
    const std::optional<QString> typed = Prompt::current().input(FilterNamePrompt, FilterNamePrompt, QString(), false);
    // Cancelling and entering an empty name both end quietly.
    if (!typed || typed->isEmpty()) return;
    // Shortened before the duplicate checks, so the name compared is the name stored. Two long
    // names that differ only after the limit count as the same.
    const QString name = typed->left(FilterNameLength);
    bool listed = false;
    for (int i = 0; i < lbFilter->count(); ++i)
        if (lbFilter->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) listed = true;
    QSqlDatabase db = FForm.DataModule().SQLConn_Main();
    // The list check ignores case, so "Late" collides with "LATE". The database is asked too,
    // because the list may have been filled before another filter was saved elsewhere.
    if (listed || SysFilterNameTaken(db, FForm.FTableName, name)) {
        Prompt::current().information(FilterExistsText);
        return;
    }
    // Stored before it is listed, so a failed insert that throws leaves no entry in the list.
    InsertSysFilter(db, SearchFilterRow(FForm.FTableName, name, CurrentSearch()));
    lbFilter->addItem(name);
    lbFilter->setCurrentRow(lbFilter->count() - 1);
    FilterSetButtonStatus();
}

void TSearchPanel::btnFilterDelClick() {
    if (lbFilter->count() == 0) {
        Prompt::current().information(NoRecordFoundText);
        return;
    }
    // Without a current entry the first one is taken; the confirmation names it before anything is
    // removed.
    QListWidgetItem* item = lbFilter->currentItem() ? lbFilter->currentItem() : lbFilter->item(0);
    const QString name = item->text();
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete:") + name)) return;
    DeleteSysFilter(FForm.DataModule().SQLConn_Main(), FForm.FTableName, name);
    // takeItem hands over ownership of the entry, so it has to be deleted here. The database row
    // goes first, so an exception there leaves the list as it was.
    delete lbFilter->takeItem(lbFilter->row(item));
    if (lbFilter->count() > 0) {
        lbFilter->setCurrentRow(0);
        lbFilterClick();
    }
    FilterSetButtonStatus();
}

TListFindBar::TListFindBar(TfmChild& form, QWidget* parent) : QWidget(parent), FForm(form) {
    setObjectName(QStringLiteral("pnFind"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Find in list"));
    edFind->setClearButtonEnabled(true);
    edFind->installEventFilter(this);
    lbFindCount = new QLabel(this);
    lbFindCount->setObjectName(QStringLiteral("lbFindCount"));
    lay->addWidget(edFind, 1);
    lay->addWidget(lbFindCount);
    connect(edFind, &QLineEdit::textChanged, this, Guarded([this] { Apply(); }));
    // A list opened again (another folder, a search) is narrowed by the same filter: recount.
    connect(&FForm.Child_CDS, &TClientDataSet::refreshed, this, Guarded([this] {
        if (!edFind->text().isEmpty()) lbFindCount->setText(QString::number(FForm.Child_CDS.RecordCount()));
    }));
}

// Only stores the choice; call Apply afterwards to make it take effect.
void TListFindBar::SetQuickFilter(int tag, const QString& caption) {
    FQuickTag = tag;
    FQuickCaption = caption;
}

void TListFindBar::Apply() {
    // An edit in progress stays: the filter waits until the row is saved or cancelled.
    if (FForm.MasterEditing()) return;
    // Date filter and find text go into one call so that neither replaces the other. The text it
    // returns goes to the status panel, and the counts are read afterwards so that they reflect
    // the narrowed rows.
    FForm.StatusPanels[2]->setText(ApplyDateQuickFilter(FForm.Child_CDS, FForm.FFilterField, FQuickCaption,
                                                        FForm.FFilter1Desc, FForm.FFilter1, FQuickTag,
                                                        QDate::currentDate(),
                                                        FindTextFilter(FForm.Child_CDS, edFind->text())));
    lbFindCount->setText(edFind->text().isEmpty() ? QString() : QString::number(FForm.Child_CDS.RecordCount()));
    FForm.ShowRecordCount();
}

// Esc is swallowed only while there is text to clear; in an empty box it goes on to its usual
// handling. Clearing emits textChanged, which runs Apply and brings the rows back.
bool TListFindBar::eventFilter(QObject* o, QEvent* e) {
    if (o == edFind && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        !edFind->text().isEmpty()) {
        GuardCall([this] { edFind->clear(); });
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Searches the whole widget tree below the window, so the bar may sit at any depth.
TListFindBar* ListFindBar(TfmChild& form) { return form.findChild<TListFindBar*>(); }

TSearchPanel& SearchPanel(TfmChild& form) {
    // Looks at direct children of pnFilter only, so later calls find the panel built by the first.
    // The panel is owned by pnFilter, and the reference is valid as long as that widget keeps it.
    if (auto* p = form.pnFilter->findChild<TSearchPanel*>(QString(), Qt::FindDirectChildrenOnly)) return *p;
    auto* lay = form.pnFilter->layout() ? form.pnFilter->layout() : new QVBoxLayout(form.pnFilter);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TSearchPanel(form, form.pnFilter);
    lay->addWidget(panel);
    return *panel;
}

// The callbacks fetch the panel or bar from the window passed in, so one set of subscriptions
// serves all windows.
void InstallSearchHooks() {
    // Held for the program's life; a second install replaces them.
    static TSubscription load, build, quick;
    load = ChildFormHooks().FilterLoad.Subscribe({}, [](TfmChild& f) { SearchPanel(f).FilterLoad(); });
    build = ChildFormHooks().BuildFilterPanel.Subscribe({}, [](TfmChild& f) {
        TSearchPanel& p = SearchPanel(f);
        p.edValue1->setFocus();
    });
    quick = ChildFormHooks().QuickFilter.Subscribe({}, [](TfmChild& f, int tag) {
        QString caption;
        // The hook passes just the tag, so the caption is looked up in the menu; it stays empty if
        // no entry has that tag.
        for (QAction* a : f.popFilter->actions())
            if (a->data().toInt() == tag) caption = a->text();
        // With a find bar the choice goes through it, so that typed text stays in force. A window
        // without one gets the date filter alone.
        if (TListFindBar* bar = ListFindBar(f)) {
            bar->SetQuickFilter(tag, caption);
            bar->Apply();
            return;
        }
        f.StatusPanels[2]->setText(
            ApplyDateQuickFilter(f.Child_CDS, f.FFilterField, caption, f.FFilter1Desc, f.FFilter1, tag));
        f.ShowRecordCount();
    });
}
