/*
 * Edits the rows of the owner's Sub_CDS, either as three band lists or as one form for a single
 * field. ShowAllFields or ShowSelectField has to run before the dialog is shown, as it sets
 * FAllFields, which decides what btnSaveClick and reject do. The dataset's current row is shared
 * state: LocateField moves it for the lists, SelectTitle for the form, and edits go to wherever it
 * stands. Posted edits stay in the dataset until btnSaveClick applies them or reject drops them.
 * FFilling holds back the form's signals while code fills it.
 */
#include "templates/ui/uDoTemplateField.h"
#include "core/Prompt.h"
#include "core/uGuard.h"
#include "data/uClientDataSet.h"
#include "templates/uDoTemplateDesign.h"
#include "templates/ui/uDoTemplate.h"
#include "templates/ui/uDoTemplateFieldProperty.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// The list changes no rows itself: it passes a drop or double click to the owner together with its
// own pointer, from which the owner reads the band.
TFieldList::TFieldList(TfmDoTemplateField* owner, const QString& band, QWidget* parent)
    : QListWidget(parent), FOwner(owner), FBand(band) {
    setObjectName(QStringLiteral("lst") + band);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    connect(this, &QListWidget::itemDoubleClicked, this,
            Guarded([this](QListWidgetItem* item) { FOwner->ListDoubleClick(this, item); }));
}

// The source is null for a drag from another application, and the cast gives null for other kinds
// of widget, so both are refused. A drag within the same list is refused too, so titles can't be
// reordered.
void TFieldList::dragEnterEvent(QDragEnterEvent* e) {
    if (qobject_cast<TFieldList*>(e->source()) && e->source() != this) e->acceptProposedAction();
    else e->ignore();
}

// Qt asks again while the drag moves, and the inherited handler would apply the list view's own
// rules, so the test has to be repeated here.
void TFieldList::dragMoveEvent(QDragMoveEvent* e) {
    if (qobject_cast<TFieldList*>(e->source()) && e->source() != this) e->acceptProposedAction();
    else e->ignore();
}

void TFieldList::dropEvent(QDropEvent* e) {
    auto* from = qobject_cast<TFieldList*>(e->source());
    if (!from || from == this) {
        e->ignore();
        return;
    }
    // The dialog moves the title itself (after its question): the source list keeps it otherwise.
    e->setDropAction(Qt::CopyAction);
    // Plain accept keeps the copy action just set; acceptProposedAction would put the proposed one
    // back. The inherited dropEvent isn't called, as it would insert an item before the question
    // is answered.
    e->accept();
    // Pressing an item to drag it makes it current, so the source's current row is the dragged
    // title.
    GuardCall([&] { FOwner->ListDragDrop(from, this, from->currentRow()); });
}

// FFields refers to the owner's dataset and is no copy: the owner sees posted edits at once, and
// the dialog must not outlive it. Being the owner's child, it is deleted with it at the latest.
TfmDoTemplateField::TfmDoTemplateField(TfmDoTemplate& owner)
    : QDialog(&owner), FOwner(owner), FFields(owner.Sub_CDS) {
    setObjectName(QStringLiteral("fmDoTemplateField"));
    setWindowTitle(QStringLiteral("Template Field"));
    auto* lay = new QVBoxLayout(this);
    pg = new QTabWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    lay->addWidget(pg, 1);

    tsAllFields = new QWidget(pg);
    tsAllFields->setObjectName(QStringLiteral("tsAllFields"));
    auto* all = new QVBoxLayout(tsAllFields);
    auto* lists = new QHBoxLayout;
    // The band name serves as caption and as the value LocateField compares with GROUPNAME, so it
    // must equal the stored text. The new list is handed back through the pointer to fill the
    // member.
    auto listBox = [&](const QString& band, TFieldList** list) {
        auto* box = new QGroupBox(QStringLiteral("Fields in ") + band, tsAllFields);
        auto* l = new QVBoxLayout(box);
        *list = new TFieldList(this, band, box);
        l->addWidget(*list);
        lists->addWidget(box);
    };
    listBox(QStringLiteral("Header"), &lstHeader);
    listBox(QStringLiteral("Detail"), &lstDetail);
    listBox(QStringLiteral("Footer"), &lstFooter);
    all->addLayout(lists, 1);
    for (const char* note : {"1. You can tick (untick) the field to print (hide) the field",
                             "2. You can drag and drop to move field to other bands",
                             "3. You can double click a field to set it's properties (ie. word wrap / right adjustment / format)"})
        all->addWidget(new QLabel(QString::fromUtf8(note), tsAllFields));
    pg->addTab(tsAllFields, QStringLiteral("All Fields"));

    tsSelectField = new QWidget(pg);
    tsSelectField->setObjectName(QStringLiteral("tsSelectField"));
    auto* form = new QFormLayout(tsSelectField);
    cbField = new QComboBox(tsSelectField);
    cbField->setObjectName(QStringLiteral("cbField"));
    cbFieldBand = new QComboBox(tsSelectField);
    cbFieldBand->setObjectName(QStringLiteral("cbFieldBand"));
    cbFieldBand->addItems(BandNames());
    // The range cuts off what is shown: a stored 25000 appears as 20000. The row keeps 25000 until
    // the number is changed, because filling the form writes nothing back.
    auto spin = [&](const char* name) {
        auto* s = new QSpinBox(tsSelectField);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 20000);
        return s;
    };
    edLeft = spin("edLeft");
    edTop = spin("edTop");
    edDisplayFormat = new QLineEdit(tsSelectField);
    edDisplayFormat->setObjectName(QStringLiteral("edDisplayFormat"));
    cbWordWrap = new QCheckBox(QStringLiteral("Wrap Words"), tsSelectField);
    cbWordWrap->setObjectName(QStringLiteral("cbWordWrap"));
    cbRightAdj = new QCheckBox(QStringLiteral("Right Adjustment"), tsSelectField);
    cbRightAdj->setObjectName(QStringLiteral("cbRightAdj"));
    cbVisible = new QCheckBox(QStringLiteral("Visible"), tsSelectField);
    cbVisible->setObjectName(QStringLiteral("cbVisible"));
    form->addRow(QStringLiteral("Field"), cbField);
    form->addRow(QStringLiteral("Band"), cbFieldBand);
    form->addRow(QStringLiteral("Left Position"), edLeft);
    form->addRow(QStringLiteral("Top Position"), edTop);
    form->addRow(QStringLiteral("Display Format"), edDisplayFormat);
    form->addRow(cbWordWrap);
    form->addRow(cbRightAdj);
    form->addRow(cbVisible);
    pg->addTab(tsSelectField, QStringLiteral("Select Field"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    // reject is virtual, so this connection runs the override below and the edits are dropped
    // before the dialog closes.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(cbField, &QComboBox::currentTextChanged, this, Guarded([this](const QString& t) { SelectTitle(t); }));
    // From here on the handlers write one column each through SetValue. It returns at once while
    // FAllFields is true, which is also the starting value, so they do nothing in the list mode.
    connect(cbFieldBand, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString& s) { SetValue(QStringLiteral("GROUPNAME"), s); }));
    connect(edLeft, &QSpinBox::valueChanged, this, Guarded([this](int v) { SetValue(QStringLiteral("LEFT"), v); }));
    connect(edTop, &QSpinBox::valueChanged, this, Guarded([this](int v) { SetValue(QStringLiteral("TOP"), v); }));
    connect(edDisplayFormat, &QLineEdit::textChanged, this,
            Guarded([this](const QString& s) { SetValue(QStringLiteral("FORMATSTR"), s); }));
    connect(cbWordWrap, &QCheckBox::toggled, this, Guarded([this](bool on) { SetValue(QStringLiteral("WORDWRAP"), on ? 1 : 0); }));
    connect(cbRightAdj, &QCheckBox::toggled, this, Guarded([this](bool on) { SetValue(QStringLiteral("RIGHTADJ"), on ? 1 : 0); }));
    connect(cbVisible, &QCheckBox::toggled, this, Guarded([this](bool on) { SetValue(QStringLiteral("VISIBLE"), on ? 1 : 0); }));
    resize(680, 600);  // room for a band's whole catalogue
}

// The match is exact and case-sensitive. Other names give null, which the caller must test.
TFieldList* TfmDoTemplateField::ListOf(const QString& band) const {
    if (band == QLatin1String("Header")) return lstHeader;
    if (band == QLatin1String("Detail")) return lstDetail;
    if (band == QLatin1String("Footer")) return lstFooter;
    return nullptr;
}

void TfmDoTemplateField::ShowAllFields(const QString& templateName) {
    FAllFields = true;
    for (TFieldList* l : {lstHeader, lstDetail, lstFooter}) l->clear();
    // The loop leaves the dataset at its end, so the current row is remembered here and restored
    // afterwards.
    const TBookmark at = FFields.Bookmark();
    for (FFields.First(); !FFields.Eof(); FFields.Next()) {
        TFieldList* list = ListOf(FFields.Value(QStringLiteral("GROUPNAME")).toString());
        // A row whose band has no list is left out, and so save doesn't touch its VISIBLE either.
        if (!list) continue;
        // Giving the list to the constructor appends the item and makes the list its owner. The
        // text must stay the plain title, since LocateField later finds the row by band and title.
        auto* item = new QListWidgetItem(FFields.Value(QStringLiteral("TITLE")).toString(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        // Values other than 1 show as unticked, an empty one included, since toInt makes it 0. A
        // tick changes just the item; btnSaveClick carries it to the row.
        item->setCheckState(FFields.Value(QStringLiteral("VISIBLE")).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
    }
    FFields.GotoBookmark(at);
    // The wanted page is shown before the other is hidden, so the tab widget has a visible page
    // throughout.
    pg->setTabVisible(0, true);
    pg->setTabVisible(1, false);
    pg->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Fields of template: ") + templateName);
}

// Adding starts at the first title and lets the user choose; editing locks the combo on the
// current one. The form is filled through SelectTitle, set off by the index change at the end.
void TfmDoTemplateField::ShowSelectField(bool addOne, const QString& templateName, const QStringList& titles,
                                         const QString& current) {
    FAllFields = false;
    FAddOne = addOne;
    pg->setTabVisible(1, true);
    pg->setTabVisible(0, false);
    pg->setCurrentIndex(1);
    setWindowTitle((addOne ? QStringLiteral("Add field to template: ") : QStringLiteral("Fields of template: ")) + templateName);
    // The tick is hidden when adding because btnSaveClick then sets VISIBLE to 1 itself.
    cbVisible->setVisible(!addOne);
    cbField->setEnabled(addOne);
    // clear and addItems change the combo's text, which would call SelectTitle while the list is
    // half built.
    FFilling = true;
    cbField->clear();
    cbField->addItems(titles);
    FFilling = false;
    // indexOf gives -1 for an unknown title and max lifts it to 0. With titles A, B and C, editing
    // B gives 1 and editing X gives 0.
    const int at = addOne ? 0 : std::max(0, int(titles.indexOf(current)));
    // addItems has already chosen entry 0 with the signal held back, and choosing 0 again would
    // emit nothing. Passing through -1 makes the next line a real change; SelectTitle ignores the
    // empty text of -1.
    cbField->setCurrentIndex(-1);
    cbField->setCurrentIndex(at);
}

// Makes the row of this title in this band current, or returns false, in which case callers must
// not edit. An open edit is posted first, so that it stays with the row it was made in.
bool TfmDoTemplateField::LocateField(const QString& band, const QString& title) {
    if (FFields.State() != TDataSetState::Browse) FFields.Post();
    return FFields.Locate({QStringLiteral("GROUPNAME"), QStringLiteral("TITLE")}, {band, title});
}

void TfmDoTemplateField::SelectTitle(const QString& title) {
    if (FFilling || title.isEmpty()) return;
    // One field at a time: what was typed for the field left is dropped.
    if (FFields.State() != TDataSetState::Browse) FFields.Cancel();
    // Cancel ends an edit that is still open. A row that was posted but not applied is back in
    // Browse state, so it is recognised by its Modified status and reverted separately.
    if (FFields.UpdateStatus() == TUpdateStatus::Modified) FFields.RevertRecord();
    if (!FFields.Locate(QStringLiteral("TITLE"), title)) return;
    FillSelectField();
}

// Copies the current row into the widgets. Without FFilling each setter would fire its signal and
// send the value back through SetValue. A band that BandNames lacks gives index -1, an empty
// combo.
void TfmDoTemplateField::FillSelectField() {
    FFilling = true;
    auto v = [this](const char* c) { return FFields.Value(QLatin1String(c)); };
    cbFieldBand->setCurrentIndex(BandNames().indexOf(v("GROUPNAME").toString()));
    edLeft->setValue(v("LEFT").toInt());
    edTop->setValue(v("TOP").toInt());
    edDisplayFormat->setText(v("FORMATSTR").toString());
    cbWordWrap->setChecked(v("WORDWRAP").toInt() == 1);
    cbRightAdj->setChecked(v("RIGHTADJ").toInt() == 1);
    cbVisible->setChecked(v("VISIBLE").toInt() == 1);
    FFilling = false;
}

void TfmDoTemplateField::SetValue(const QString& column, const QVariant& value) {
    if (FFilling || FAllFields || FFields.IsEmpty()) return;
    // An unchanged value must not open an edit, or the row would count as modified.
    if (FFields.Value(column) == value) return;
    // With LEFT at 120, a step to 121 opens the edit and writes 121; a step to 122 finds it open
    // and just writes. Posting waits for save.
    if (FFields.State() == TDataSetState::Browse) FFields.Edit();
    FFields.SetValue(column, value);
}

// Changes the row first and the lists last, so a refusal or a missing row leaves both as they
// were.
void TfmDoTemplateField::ListDragDrop(TFieldList* from, TFieldList* to, int row) {
    if (!from || !to || from == to) return;
    if (from->count() == 0) {
        Prompt::current().information(QStringLiteral("No items to move"));
        return;
    }
    // Without a usable row the first title is offered: with three items, -1 or 3 becomes 0. The
    // question names the title, so the user sees which one it is.
    if (row < 0 || row >= from->count()) row = 0;
    const QString title = from->item(row)->text();
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to move: %1?").arg(title))) return;
    if (!LocateField(from->Band(), title)) {
        Prompt::current().error(QStringLiteral("Cannot find %1 in group %2").arg(title, from->Band()));
        return;
    }
    FFields.Edit();
    FFields.SetValue(QStringLiteral("GROUPNAME"), to->Band());
    FFields.Post();
    // takeItem gives up ownership and addItem passes it to the other list. It is the same item, so
    // its tick goes along and is saved under the new band.
    to->addItem(from->takeItem(row));
    FChanged = true;
}

void TfmDoTemplateField::ListDoubleClick(TFieldList* list, QListWidgetItem* item) {
    if (!item || !LocateField(list->Band(), item->text())) return;
    // The property dialog reads and writes the current row, so LocateField has to succeed first.
    // Its Ok posts the values, but they are still dropped if this dialog is cancelled.
    TfmDoTemplateFieldProperty dlg(FFields, this);
    if (dlg.exec() == QDialog::Accepted) FChanged = true;
}

void TfmDoTemplateField::btnSaveClick() {
    if (FAllFields) {
        // The template's own dataset is applied before its field rows.
        TClientDataSet& tmpl = FOwner.Child_CDS;
        if (tmpl.Active()) {
            if (tmpl.State() != TDataSetState::Browse) tmpl.Post();
            if (tmpl.ChangeCount() > 0) tmpl.ApplyUpdates();
        }
        for (TFieldList* list : {lstHeader, lstDetail, lstFooter})
            for (int i = 0; i < list->count(); ++i) {
                const QListWidgetItem* item = list->item(i);
                if (!LocateField(list->Band(), item->text())) continue;
                const int visible = item->checkState() == Qt::Checked ? 1 : 0;
                // Rows that already agree are skipped, so that they don't add to the change count.
                // An unticked item over a stored 1 goes on and writes 0.
                if (FFields.Value(QStringLiteral("VISIBLE")).toInt() == visible) continue;
                FFields.Edit();
                FFields.SetValue(QStringLiteral("VISIBLE"), visible);
                FFields.Post();
            }
        // One call applies the ticks together with the moves and property edits posted earlier.
        if (FFields.ChangeCount() > 0) FFields.ApplyUpdates();
        accept();
        return;
    }
    // With no row to save the dialog stays open.
    if (FFields.IsEmpty()) return;
    if (FAddOne) {
        auto v = [this](const char* c) { return FFields.Value(QLatin1String(c)); };
        Prompt::current().information(QStringLiteral("%1 has been added to %2 band at position: (Left=%3,Top=%4)")
                                          .arg(v("TITLE").toString(), v("GROUPNAME").toString())
                                          .arg(v("LEFT").toInt())
                                          .arg(v("TOP").toInt()));
        // The form may have opened an edit already; a new one is started just when it has not.
        if (FFields.State() == TDataSetState::Browse) FFields.Edit();
        FFields.SetValue(QStringLiteral("VISIBLE"), 1);
    }
    if (FFields.State() != TDataSetState::Browse) FFields.Post();
    // FChanged is set when something was applied, so saving an untouched field doesn't report a
    // change.
    if (FFields.ChangeCount() > 0) {
        FFields.ApplyUpdates();
        FChanged = true;
    }
    accept();
}

// Cancel, Esc and the window's close button all end here.
void TfmDoTemplateField::reject() {
    GuardCall([this] {
        if (FFields.Active()) {
            if (FFields.State() != TDataSetState::Browse) FFields.Cancel();
            // The list mode may have changed many rows, so all unsaved changes go. The form
            // touches one row, and other rows' pending changes are kept.
            if (FAllFields) FFields.CancelUpdates();
            else if (!FFields.IsEmpty() && FFields.UpdateStatus() == TUpdateStatus::Modified) FFields.RevertRecord();
        }
        if (FAllFields && FOwner.Child_CDS.Active()) {
            if (FOwner.Child_CDS.State() != TDataSetState::Browse) FOwner.Child_CDS.Cancel();
            FOwner.Child_CDS.CancelUpdates();
        }
    });
    QDialog::reject();
}
