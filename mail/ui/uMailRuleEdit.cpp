/*
 * Edits the mail assistant's rules as rows in memory. ShowRow copies one row into the editors, and
 * a change by the user makes EditorChanged copy the editors back into that row; SaveRows hands the
 * rows to the database. Both directions share FShowing: while it is set, signals raised by filling
 * the editors are ignored, so showing a row never alters it. The constructor must build and fill
 * the editors before it calls SetRows. Dry run works on the same rows in memory.
 */
#include "mail/ui/uMailRuleEdit.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "mail/uMailFilterEdit.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

const QString TfmMailRules::PendingText = QStringLiteral("The mail assistant rules have changes that are not saved. Save them?");

namespace {
// Selects the entry holding value, adding it first when the program does not offer it (a
// stored value the check will then name).
void SelectData(QComboBox* c, const QVariant& value, const QString& missingCaption) {
    // An entry added for a missing value stays in the list, so the next row with the same value
    // finds it here and no second one is added.
    int i = c->findData(value);
    if (i < 0) {
        c->addItem(missingCaption, value);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}
}  // namespace

// Builds the page, connects the editors, and only then loads the rows, because ShowRow and
// EditorChanged use every editor created here.
TfmMailRules::TfmMailRules(TdmMain& dm, QWidget* parent)
    : TMailListEditor(dm, parent, "lbRules", PendingText, QStringLiteral("The rules were not saved:")) {
    setObjectName(QStringLiteral("fmMailRules"));
    setWindowTitle(QStringLiteral("邮件助理设置"));
    const QSqlDatabase db = FDm.SQLConn_Main();

    lbRules = FList;
    btnDryRun = new QPushButton(QStringLiteral("Dry run"), this);
    btnDryRun->setObjectName(QStringLiteral("btnDryRun"));
    btnDryRun->setToolTip(QStringLiteral("Lists the orders each rule would mail today; nothing is written"));
    setTabOrder(btnDown, btnDryRun);  // Tab goes from the list's buttons to Dry run, then Save and Close
    QVBoxLayout* left = ListColumn(QStringLiteral("Rules run from the top (ticked: in use). Each mails the shop orders in the "
                                                  "chosen status once the days after the date have passed, once per order."));

    auto* box = new QGroupBox(QStringLiteral("Rule"), this);
    edName = new QLineEdit(box);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    lbStatus = new QListWidget(box);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setMaximumHeight(110);
    // The tree of order folders is flattened into one list: four spaces per level, so a folder at
    // depth 2 is indented by eight. The ID kept in UserRole is what the rule stores, not the
    // caption.
    for (const TFolderChoice& f : FolderChoices(db, QStringLiteral("SO_ORDER"))) {
        QListWidgetItem* item = CheckItem(lbStatus, QString(f.Depth * 4, QLatin1Char(' ')) + f.Caption, false);
        item->setData(Qt::UserRole, f.Id);
    }
    cbSign = new QComboBox(box);
    cbSign->setObjectName(QStringLiteral("cbSign"));
    cbSign->addItems(MailRuleSigns());
    cbIsForDo = new QCheckBox(QStringLiteral("The date is the delivery's"), box);
    cbIsForDo->setObjectName(QStringLiteral("cbIsForDo"));
    cbDateField = new QComboBox(box);
    cbDateField->setObjectName(QStringLiteral("cbDateField"));
    seDays = new QSpinBox(box);
    seDays->setObjectName(QStringLiteral("seDays"));
    seDays->setRange(-100000, 100000);
    seDays->setSuffix(QStringLiteral(" day(s) after"));
    cbFlagField = new QComboBox(box);
    cbFlagField->setObjectName(QStringLiteral("cbFlagField"));
    for (const QString& c : MailRuleFlagColumns(db)) cbFlagField->addItem(c, c);
    cbDoType = new QComboBox(box);
    cbDoType->setObjectName(QStringLiteral("cbDoType"));
    // The value 0 stands for no restriction on the delivery type. The IDs are stored as int here
    // because EditorChanged reads them back with toInt.
    cbDoType->addItem(QStringLiteral("(any)"), 0);
    for (const TMailRuleChoice& c : DeliveryTypeChoices(db)) cbDoType->addItem(c.Caption, int(c.Id));
    cbTemplate = new QComboBox(box);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    for (const TMailRuleChoice& c : MailTemplateChoices(db)) cbTemplate->addItem(c.Caption, c.Id);

    auto* when = new QHBoxLayout;
    when->addWidget(seDays);
    when->addWidget(cbDateField, 1);
    when->addWidget(cbIsForDo);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("Name"), edName);
    form->addRow(QStringLiteral("Order status"), cbSign);
    form->addRow(QString(), lbStatus);
    form->addRow(QStringLiteral("Due"), when);
    form->addRow(QStringLiteral("Mailed flag"), cbFlagField);
    form->addRow(QStringLiteral("Delivery type"), cbDoType);
    form->addRow(QStringLiteral("Mail template"), cbTemplate);

    mmDryRun = new QPlainTextEdit(this);
    mmDryRun->setObjectName(QStringLiteral("mmDryRun"));
    mmDryRun->setReadOnly(true);
    mmDryRun->setPlaceholderText(QStringLiteral("\"Dry run\" lists here the orders each rule would mail today."));

    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addWidget(box, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnDryRun);
    bottom->addStretch();
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top, 3);
    lay->addWidget(mmDryRun, 1);
    lay->addLayout(bottom);
    resize(940, 620);

    // itemChanged, valueChanged and toggled also fire when code sets a value, so they depend on
    // the FShowing test. textEdited and activated fire on the user's action alone.
    connect(lbStatus, &QListWidget::itemChanged, this, Guarded([this](QListWidgetItem*) { EditorChanged(); }));
    connect(edName, &QLineEdit::textEdited, this, Guarded([this](const QString&) { EditorChanged(); }));
    for (QComboBox* c : {cbSign, cbDateField, cbFlagField, cbDoType, cbTemplate})
        connect(c, &QComboBox::activated, this, Guarded([this](int) { EditorChanged(); }));
    connect(seDays, &QSpinBox::valueChanged, this, Guarded([this](int) { EditorChanged(); }));
    connect(cbIsForDo, &QCheckBox::toggled, this, Guarded([this](bool on) {
        if (FShowing) return;
        // The choice of date columns depends on this box, so the list is rebuilt first;
        // EditorChanged then reads the date field from the new list.
        FillDateFields(on, cbDateField->currentData().toString());
        EditorChanged();
    }));
    connect(btnDryRun, &QPushButton::clicked, this, Guarded(this, &TfmMailRules::btnDryRunClick));
    SetRows(LoadMailRuleRows(db));
}

// Refills the date columns for orders or deliveries and keeps current selected. A name missing
// from the new list is added with a remark instead of being silently replaced by another column.
// With an empty current, the first column stays selected.
void TfmMailRules::FillDateFields(bool forDo, const QString& current) {
    // ShowRow calls this with FShowing already set. Restoring the old value instead of clearing it
    // keeps the guard up for the editors that ShowRow fills afterwards.
    const bool was = FShowing;
    FShowing = true;
    cbDateField->clear();
    for (const QString& c : MailRuleDateColumns(FDm.SQLConn_Main(), forDo)) cbDateField->addItem(c, c);
    if (!current.isEmpty()) {
        // MatchFixedString ignores case, so a column stored in another case still finds its entry.
        const int i = cbDateField->findData(current, Qt::UserRole, Qt::MatchFixedString);
        if (i >= 0) cbDateField->setCurrentIndex(i);
        else SelectData(cbDateField, current, current + QStringLiteral(" (not a date column)"));
    }
    FShowing = was;
}

// Shows row r; with an index outside the rows, such as -1 for no selection, it shows a default row
// and disables the editors.
void TfmMailRules::ShowRow(int r) {
    FShowing = true;
    const bool has = r >= 0 && r < int(FRows.size());
    const TMailRuleRow row = has ? FRows[size_t(r)] : TMailRuleRow{};
    edName->setText(row.Name);
    // The stored sign is normalised before the search: "not  in" with two spaces becomes "NOT IN".
    // A sign still not found is added as it is stored.
    const int sign = cbSign->findText(row.Sign.simplified().toUpper());
    if (sign >= 0) cbSign->setCurrentIndex(sign);
    else SelectData(cbSign, row.Sign, row.Sign);
    const QList<int> ids = RuleStatusIds(row.OrderStatus);
    for (int i = 0; i < lbStatus->count(); ++i)
        lbStatus->item(i)->setCheckState(ids.contains(lbStatus->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    cbIsForDo->setChecked(row.IsForDo);
    // The toggled handler returns early while FShowing is set, so the date columns have to be
    // filled here explicitly.
    FillDateFields(row.IsForDo, row.DateField);
    // The days are stored as text: " 14 " gives 14, and text that is not a whole number shows as
    // 0. The row keeps its old text until the user edits something.
    seDays->setValue(row.Days.trimmed().toInt());
    SelectData(cbFlagField, row.FlagField, row.FlagField + QStringLiteral(" (not a flag column)"));
    SelectData(cbDoType, row.DoTypeId, QStringLiteral("(type %1)").arg(row.DoTypeId));
    SelectData(cbTemplate, row.TemplateId, QStringLiteral("(template %1 missing)").arg(row.TemplateId));
    for (QWidget* w : std::initializer_list<QWidget*>{edName, lbStatus, cbSign, cbIsForDo, cbDateField, seDays, cbFlagField,
                                                      cbDoType, cbTemplate})
        w->setEnabled(has);
    FShowing = false;
    SetButtons();
}

// Writes all editors back, not just the changed one, so a single edit also stores the other fields
// in the form the editors show.
void TfmMailRules::EditorChanged() {
    const int r = lbRules->currentRow();
    if (FShowing || !HasRow(r)) return;
    TMailRuleRow& row = FRows[size_t(r)];
    row.Name = edName->text();
    row.Sign = cbSign->currentText();
    QList<int> ids;
    for (int i = 0; i < lbStatus->count(); ++i)
        if (lbStatus->item(i)->checkState() == Qt::Checked) ids << lbStatus->item(i)->data(Qt::UserRole).toInt();
    // The status text depends on the sign as well as on the ticked IDs, so it is rebuilt here
    // after row.Sign has been set.
    row.OrderStatus = RuleStatusText(row.Sign, ids);
    row.IsForDo = cbIsForDo->isChecked();
    row.DateField = cbDateField->currentData().toString();
    row.Days = QString::number(seDays->value());
    row.FlagField = cbFlagField->currentData().toString();
    row.DoTypeId = cbDoType->currentData().toInt();
    row.TemplateId = cbTemplate->currentData().toLongLong();
    ShowName(r, row.Name);
}

// Starts a rule with the first date column, flag column and template on offer. SelectData appends
// its extra entries at the end, so entry 0 is still the first one the program offered, if it
// offered any. Empty lists give an empty name or 0.
TMailRuleRow TfmMailRules::NewRow() {
    TMailRuleRow row;
    row.Name = QStringLiteral("New rule");
    const QStringList dates = MailRuleDateColumns(FDm.SQLConn_Main(), false);
    row.DateField = dates.value(0);
    row.FlagField = cbFlagField->itemData(0).toString();
    row.TemplateId = cbTemplate->itemData(0).toLongLong();
    return row;
}

QStringList TfmMailRules::SaveRows() { return SaveMailRuleRows(FDm.SQLConn_Main(), FRows, FRemoved); }

void TfmMailRules::btnDryRunClick() {
    // Passes the rows as they stand in the editor, so changes not yet saved are part of the
    // result.
    const QStringList lines = DryRunMailRules(FDm.SQLConn_Main(), FRows);
    mmDryRun->setPlainText(lines.isEmpty() ? QStringLiteral("No rule.") : lines.join(QLatin1Char('\n')));
}
