/*
 * Shows the current row of the dataset in widgets and copies them back on Ok. The values are read
 * once, in the constructor, and the row is written in btnOkClick, so the caller must place the
 * dataset on the right row first and leave it there while the dialog is open. Closing it in
 * another way leaves the row as it was.
 */
#include "templates/ui/uDoTemplateFieldProperty.h"
#include "core/uGuard.h"
#include "data/uClientDataSet.h"
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmDoTemplateFieldProperty::TfmDoTemplateFieldProperty(TClientDataSet& fields, QWidget* parent)
    : QDialog(parent), FFields(fields) {
    setObjectName(QStringLiteral("fmDoTemplateFieldProperty"));
    setWindowTitle(QStringLiteral("Field Property"));
    auto* lay = new QVBoxLayout(this);
    lbTitle = new QLabel(FFields.Value(QStringLiteral("TITLE")).toString(), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lay->addWidget(lbTitle);
    auto* form = new QFormLayout;
    edDisplayFormat = new QLineEdit(FFields.Value(QStringLiteral("FORMATSTR")).toString(), this);
    edDisplayFormat->setObjectName(QStringLiteral("edDisplayFormat"));
    edLeft = new QSpinBox(this);
    edLeft->setObjectName(QStringLiteral("edLeft"));
    // The range must come before the value: a new spin box ends at 99 and would cut a stored 150
    // down to 99.
    edLeft->setRange(0, 20000);
    edLeft->setValue(FFields.Value(QStringLiteral("LEFT")).toInt());
    edTop = new QSpinBox(this);
    edTop->setObjectName(QStringLiteral("edTop"));
    edTop->setRange(0, 20000);
    edTop->setValue(FFields.Value(QStringLiteral("TOP")).toInt());
    form->addRow(QStringLiteral("Display Format"), edDisplayFormat);
    form->addRow(QStringLiteral("Left"), edLeft);
    form->addRow(QStringLiteral("Top"), edTop);
    lay->addLayout(form);
    cbRightAdj = new QCheckBox(QStringLiteral("Right Adjustment"), this);
    cbRightAdj->setObjectName(QStringLiteral("cbRightAdj"));
    // Just 1 counts as set; an empty column reads as 0 and shows unticked.
    cbRightAdj->setChecked(FFields.Value(QStringLiteral("RIGHTADJ")).toInt() == 1);
    cbWordWrap = new QCheckBox(QStringLiteral("Wrap Words"), this);
    cbWordWrap->setObjectName(QStringLiteral("cbWordWrap"));
    cbWordWrap->setChecked(FFields.Value(QStringLiteral("WORDWRAP")).toInt() == 1);
    lay->addWidget(cbRightAdj);
    lay->addWidget(cbWordWrap);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, Ok is also pressed by Enter in the format field.
    btnOk->setDefault(true);
    lay->addWidget(btnOk, 0, Qt::AlignRight);
    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
}

void TfmDoTemplateFieldProperty::btnOkClick() {
    // A row already being edited is used as it is.
    if (FFields.State() == TDataSetState::Browse) FFields.Edit();
    FFields.SetValue(QStringLiteral("FORMATSTR"), edDisplayFormat->text());
    FFields.SetValue(QStringLiteral("LEFT"), edLeft->value());
    FFields.SetValue(QStringLiteral("TOP"), edTop->value());
    FFields.SetValue(QStringLiteral("RIGHTADJ"), cbRightAdj->isChecked() ? 1 : 0);
    FFields.SetValue(QStringLiteral("WORDWRAP"), cbWordWrap->isChecked() ? 1 : 0);
    // Post ends the edit but doesn't apply it to the database; that is left to the caller. accept
    // comes after it, so an exception in Post doesn't report the dialog as accepted.
    FFields.Post();
    accept();
}
