/*
 * Edits the ordered list of mail filters in memory and can test them on mails already stored.
 * Reload loads the boxes and filters; ShowRow copies the current filter into the panel, and
 * EditorChanged copies the panel back into FRows after a user's change. The base class owns the
 * list, the rows and the buttons, and finds unsaved changes by comparing FRows with its saved
 * copy. FShowing marks the time a panel or list is being filled, so that this is not taken for an
 * edit. Nothing reaches the database before SaveRows, and Try works on the unsaved rows too.
 */
#include "mail/ui/uMailFilterEdit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "mail/uMailDownload.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

const QString TfmMailFilters::PendingText = QStringLiteral("The mail filters have changes that are not saved. Save them?");

namespace {
// The item texts are also the stored values: EditorChanged writes the current text into the row,
// and ShowRow finds the index by that text. Changing a text therefore changes what is saved.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}
}  // namespace

TfmMailFilters::TfmMailFilters(TdmMain& dm, QWidget* parent)
    : TMailListEditor(dm, parent, "lbFilters", PendingText, QStringLiteral("The filters were not saved:")) {
    setObjectName(QStringLiteral("fmMailFilters"));
    setWindowTitle(QStringLiteral("邮件过滤器设置"));

    // Another name for the base class's list, not a second widget.
    lbFilters = FList;
    lbFilters->setMinimumWidth(220);
    btnTry = new QPushButton(QStringLiteral("Try"), this);
    btnTry->setObjectName(QStringLiteral("btnTry"));
    btnTry->setToolTip(QStringLiteral("Shows where the last 100 downloaded mails would go with these filters; nothing is changed"));
    setTabOrder(btnDown, btnTry);  // Tab goes from the list's buttons to Try, then Save and Close
    QVBoxLayout* left = ListColumn(QStringLiteral("Filters, tested from the top; the first that matches files the mail "
                                                  "(ticked: in use). A mail no filter matches is not stored."));

    auto* rule = new QGroupBox(QStringLiteral("Filter"), this);
    // edName is declared in the base class, which focuses it and selects its text after New.
    edName = new QLineEdit(rule);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    cbField1 = Combo(rule, "cbField1", MailFilterText::Fields);
    cbSign1 = Combo(rule, "cbSign1", MailFilterText::Signs);
    edValue1 = new QLineEdit(rule);
    edValue1->setObjectName(QStringLiteral("edValue1"));
    edValue1->setMaxLength(500);
    cbAndOr = Combo(rule, "cbAndOr", MailFilterText::Combinations);
    cbField2 = Combo(rule, "cbField2", MailFilterText::Fields);
    cbSign2 = Combo(rule, "cbSign2", MailFilterText::Signs);
    edValue2 = new QLineEdit(rule);
    edValue2->setObjectName(QStringLiteral("edValue2"));
    edValue2->setMaxLength(500);
    cbBox = new QComboBox(rule);
    cbBox->setObjectName(QStringLiteral("cbBox"));
    auto row = [](QComboBox* f, QComboBox* s, QLineEdit* v) {
        auto* h = new QHBoxLayout;
        h->addWidget(f);
        h->addWidget(s);
        h->addWidget(v, 1);
        return h;
    };
    auto* form = new QFormLayout(rule);
    form->addRow(QStringLiteral("Name"), edName);
    form->addRow(QStringLiteral("First condition"), row(cbField1, cbSign1, edValue1));
    form->addRow(QStringLiteral("Second condition"), cbAndOr);
    form->addRow(QString(), row(cbField2, cbSign2, edValue2));
    form->addRow(QStringLiteral("Mail box"), cbBox);
    auto* hint = new QLabel(QStringLiteral("LIKE: the text occurs in the field (exact case); NOT LIKE: it "
                                           "does not. SENDER is the name and <address>, RECEIVER all To addresses."),
                            rule);
    hint->setTextFormat(Qt::PlainText);  // "<address>" is text, not a tag
    hint->setWordWrap(true);
    form->addRow(QString(), hint);

    tblTry = new QTableWidget(0, 5, this);
    tblTry->setObjectName(QStringLiteral("tblTry"));
    tblTry->setHorizontalHeaderLabels({QStringLiteral("Received"), QStringLiteral("Sender"), QStringLiteral("Subject"),
                                       QStringLiteral("Now in"), QStringLiteral("Would go to")});
    tblTry->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTry->verticalHeader()->hide();
    tblTry->horizontalHeader()->setStretchLastSection(true);
    lbTry = new QLabel(QStringLiteral("\"Try\" shows here where the last 100 downloaded mails would go."), this);
    lbTry->setObjectName(QStringLiteral("lbTry"));

    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addWidget(rule, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnTry);
    bottom->addWidget(lbTry, 1);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top, 3);
    lay->addWidget(tblTry, 2);
    lay->addLayout(bottom);
    resize(980, 640);

    // textEdited and, below, activated are emitted for user input only, so filling the panel from
    // code does not write back into the row.
    for (QLineEdit* e : {edName, edValue1, edValue2})
        connect(e, &QLineEdit::textEdited, this, Guarded([this](const QString&) { EditorChanged(); }));
    for (QComboBox* c : {cbField1, cbSign1, cbAndOr, cbField2, cbSign2, cbBox})
        connect(c, &QComboBox::activated, this, Guarded([this](int) { EditorChanged(); }));
    connect(btnTry, &QPushButton::clicked, this, Guarded(this, &TfmMailFilters::btnTryClick));
    // Has to be last: it ends in ShowRow, which uses the panel's widgets. Here, in the derived
    // constructor, the call already reaches this class's overrides, which it could not do from the
    // base constructor.
    Reload();
}

// The boxes come first, because SetRows shows the first filter at once and looks up its box in
// cbBox and FBoxes. Replacing the rows also drops unsaved changes and the list of removed ids.
void TfmMailFilters::Reload() {
    FBoxes = FolderChoices(FDm.SQLConn_Main(), QStringLiteral("SYS_MAIL"));
    cbBox->clear();
    // Shows the tree by indentation, four spaces a level, so depth 2 gives eight. The id travels
    // as item data and the caption in FBoxes stays without the spaces.
    for (const TFolderChoice& f : FBoxes) cbBox->addItem(QString(f.Depth * 4, QLatin1Char(' ')) + f.Caption, f.Id);
    SetRows(LoadMailFilterRows(FDm.SQLConn_Main()));
}

// An id with no box gives a placeholder, such as "(box 77 missing)" for 77, so a filter or mail
// pointing there can still be shown.
QString TfmMailFilters::BoxCaption(int id) const {
    for (const TFolderChoice& f : FBoxes)
        if (f.Id == id) return f.Caption;
    return QStringLiteral("(box %1 missing)").arg(id);
}

// Fills the panel from row r. For -1 or another index outside the list it shows a default row and
// disables the inputs.
void TfmMailFilters::ShowRow(int r) {
    FShowing = true;
    const bool has = r >= 0 && r < int(FRows.size());
    const TMailFilterRow row = has ? FRows[size_t(r)] : TMailFilterRow{};
    edName->setText(has ? row.Name : QString());
    // indexOf gives -1 for a text not in the list; max turns that into the first entry. The row
    // itself keeps its stored text until the user edits something in the panel.
    cbField1->setCurrentIndex(std::max(0, int(MailFilterText::Fields.indexOf(row.Field1))));
    cbSign1->setCurrentIndex(std::max(0, int(MailFilterText::Signs.indexOf(row.Sign1))));
    edValue1->setText(row.Value1);
    // An ANDOR other than AND with a second condition tests either (as the download does): OR.
    const bool second = row.Field2 != QLatin1String("IGNORE");
    // Index 0 means no second condition, 1 AND, 2 OR. A row with Field2 "IGNORE" gets 0 whatever
    // its AndOr says.
    cbAndOr->setCurrentIndex(!second ? 0 : row.AndOr == QLatin1String("AND") ? 1 : 2);
    cbField2->setCurrentIndex(std::max(0, int(MailFilterText::Fields.indexOf(row.Field2))));
    cbSign2->setCurrentIndex(std::max(0, int(MailFilterText::Signs.indexOf(row.Sign2))));
    edValue2->setText(second ? row.Value2 : QString());
    const int box = cbBox->findData(row.BoxId);
    // Adds an entry for a box that no longer exists, so that editing, say, the name does not
    // silently give the filter another box. With five entries the new one lands at index 5, which
    // count() - 1 selects below. It stays until the next Reload, and findData finds it for later
    // rows.
    if (box < 0 && has) cbBox->addItem(BoxCaption(row.BoxId), row.BoxId);
    cbBox->setCurrentIndex(box >= 0 ? box : cbBox->count() - 1);
    for (QWidget* w : std::initializer_list<QWidget*>{edName, cbField1, cbSign1, edValue1, cbAndOr, cbBox}) w->setEnabled(has);
    // Cleared before SetButtons, which reads cbAndOr and so must follow the filling of the panel.
    FShowing = false;
    SetButtons();
}

// Adds the second condition to the base class's button states: its three inputs are enabled only
// while a row is current and cbAndOr is past index 0.
void TfmMailFilters::SetButtons() {
    TMailListEditor::SetButtons();
    const bool second = HasRow(lbFilters->currentRow()) && cbAndOr->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cbField2, cbSign2, edValue2}) w->setEnabled(second);
}

// Copies the whole panel into the current row, not just the changed input, so a value ShowRow
// replaced by a list entry is stored in that form at the first edit.
void TfmMailFilters::EditorChanged() {
    const int r = lbFilters->currentRow();
    if (FShowing || !HasRow(r)) return;
    TMailFilterRow& row = FRows[size_t(r)];
    row.Name = edName->text();
    row.Field1 = cbField1->currentText();
    row.Sign1 = cbSign1->currentText();
    row.Value1 = edValue1->text();
    row.AndOr = cbAndOr->currentText();
    // Without a second condition the row gets "IGNORE" and empty texts, but the widgets keep
    // theirs. Switching to none and back to AND while the same filter is shown therefore restores
    // the typed value.
    const bool second = cbAndOr->currentIndex() > 0;
    row.Field2 = second ? cbField2->currentText() : QStringLiteral("IGNORE");
    row.Sign2 = second ? cbSign2->currentText() : QString();
    row.Value2 = second ? edValue2->text() : QString();
    row.BoxId = cbBox->currentData().toInt();
    // ShowName raises FShowing around the change, as setting the text makes the list report a
    // changed item.
    ShowName(r, row.Name);
    SetButtons();
}

// The other values are the defaults of TMailFilterRow. The base class appends the row and makes it
// current, which shows it in the panel.
TMailFilterRow TfmMailFilters::NewRow() {
    TMailFilterRow row;
    row.Name = QStringLiteral("New filter");
    return row;
}

// Deleted filters are no longer in FRows, so their ids are passed separately. An empty result
// means saved; otherwise the base class shows the reasons and keeps the edits.
QStringList TfmMailFilters::SaveRows() { return SaveMailFilterRows(FDm.SQLConn_Main(), FRows, FRemoved); }

// Runs the filters as they stand in the editor, including unsaved changes, and lists where each
// mail would go.
void TfmMailFilters::btnTryClick() {
    const std::vector<TMailTryRow> tried = TryMailFilters(FDm.SQLConn_Main(), FRows);
    // The rows must exist before setItem can fill them. The table owns its items and deletes the
    // earlier one when a cell is set again.
    tblTry->setRowCount(int(tried.size()));
    int moved = 0, dropped = 0;
    for (int i = 0; i < int(tried.size()); ++i) {
        const TMailTryRow& t = tried[size_t(i)];
        QString to = !t.Route.Matched ? QStringLiteral("(not stored: no filter matches)") : BoxCaption(t.Route.BoxId);
        // A mail is counted once at most: unmatched as dropped, matched to a different box as
        // moved, and not at all if it would stay. Of 10 mails with 2 unmatched and 3 sent
        // elsewhere, the text reports 10, 3 and 2.
        if (!t.Route.Matched) ++dropped;
        else if (t.Route.BoxId != t.CurrentBox) ++moved;
        const QStringList cells = {MailLogTime(t.Received), t.Sender, t.Subject, BoxCaption(t.CurrentBox), to};
        for (int c = 0; c < cells.size(); ++c) tblTry->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    tblTry->resizeColumnsToContents();
    lbTry->setText(tried.empty() ? QStringLiteral("No downloaded mail is stored yet.")
                                 : QStringLiteral("%1 mail(s): %2 would go to another box, %3 would not be stored. Nothing was changed.")
                                       .arg(tried.size())
                                       .arg(moved)
                                       .arg(dropped));
}
