/*
 * Runs a five-page wizard that gathers the definition of one user-defined field in the row held by
 * CDS and then creates the field from it. The constructor builds the pages; btnNextClick acts on
 * the page being left, and a check that fails returns before the base class moves on. Values go
 * from the controls to the row through SetField, so the row must be open before the first Next.
 * FBands is filled on leaving page 3 and passed to createUDF on leaving page 4. The row outlives a
 * failed create, which lets the user go back, change a value and try again.
 */
#include "records/ui/uWizardUdf.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QSpinBox* spin(QWidget* parent, const char* name, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    return s;
}
QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
}  // namespace

TfmWizardUdf::TfmWizardUdf(TdmMain& dm, const QString& caption, const QString& tbName, const QString& tbDesc,
                           const QString& dropDownDesc, QWidget* parent)
    : TfmWizard(parent), FWizardTbName(tbName), FWizardTbDesc(tbDesc), FWizardDropDownDesc(dropDownDesc), FDm(dm) {
    setObjectName(QStringLiteral("fmWizardUdf"));
    setWindowTitle(caption);
    FStepList = {QStringLiteral("Create Field Name"), QStringLiteral("Chose Data Type"),
                 QStringLiteral("Set Specific Attribute"), QStringLiteral("Set Field Attribute"), QStringLiteral("Complete")};

    // 1: name and caption
    QWidget* p1 = AddPage(1, QStringLiteral("Enter the name of the new column and the caption shown beside its control."));
    auto* l1 = new QFormLayout(p1);
    edFieldName = new QLineEdit(p1);
    edFieldName->setObjectName(QStringLiteral("edFieldName"));
    edFieldName->setMaxLength(31);
    edCaption = new QLineEdit(p1);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    edCaption->setMaxLength(100);
    l1->addRow(note(QStringLiteral("Field name is the column's name in the database table: upper case \"A\"~\"Z\", "
                                   "\"0\"~\"9\" and \"_\" only, starting with a letter, unique in the whole database."),
                    p1));
    l1->addRow(QStringLiteral("Field Name"), edFieldName);
    l1->addRow(note(QStringLiteral("Caption is the text shown on the form, in lists, print templates and mail merge."), p1));
    l1->addRow(QStringLiteral("Caption"), edCaption);

    // 2: kind
    QWidget* p2 = AddPage(2, QStringLiteral("Choose the kind of data the field holds and how it is edited."));
    auto* l2 = new QVBoxLayout(p2);
    // The loop index is the kind itself: ChosenType returns it, the row stores it as UDFTYPE and
    // the udf constants are compared with it. The buttons therefore have to be made in that
    // numbering.
    for (int i = 0; i < UdfTypeCount; ++i) {
        rbType[i] = new QRadioButton(GetUdfChoiceText(i), p2);
        rbType[i]->setObjectName(QStringLiteral("rbType%1").arg(i));
        l2->addWidget(rbType[i]);
    }
    rbType[0]->setChecked(true);
    l2->addStretch();

    // 3: attributes of the kind
    QWidget* p3 = AddPage(3, QStringLiteral("Set the attributes of the chosen kind."));
    auto* l3 = new QVBoxLayout(p3);
    lbAttrTitle = new QLabel(p3);
    lbAttrTitle->setObjectName(QStringLiteral("lbAttrTitle"));
    QFont bold = lbAttrTitle->font();
    bold.setBold(true);
    lbAttrTitle->setFont(bold);
    l3->addWidget(lbAttrTitle);
    // ShowAttributes reaches the four pages by position: 0 text, 1 numeric, 2 lookup, 3 the rest.
    // A page inserted between them shifts those numbers.
    pgAttr = new QStackedWidget(p3);
    pgAttr->setObjectName(QStringLiteral("pgAttr"));
    l3->addWidget(pgAttr, 1);
    {
        auto* w = new QWidget(pgAttr);
        w->setObjectName(QStringLiteral("tsText"));
        auto* f = new QFormLayout(w);
        edTextSize = spin(w, "edTextSize", 32765);
        edTextTab = spin(w, "edTextTab", 9999);
        cbTextRequired = new QCheckBox(QStringLiteral("Required"), w);
        f->addRow(QStringLiteral("Field Size"), edTextSize);
        f->addRow(QStringLiteral("Tab Order"), edTextTab);
        f->addRow(cbTextRequired);
        pgAttr->addWidget(w);
    }
    {
        auto* w = new QWidget(pgAttr);
        w->setObjectName(QStringLiteral("tsNumeric"));
        auto* f = new QFormLayout(w);
        edNumSize = spin(w, "edNumSize", 18);
        edNumDecimal = spin(w, "edNumDecimal", 18);
        edNumFormat = new QLineEdit(w);
        edNumFormat->setObjectName(QStringLiteral("edNumFormat"));
        edNumDefault = new QLineEdit(w);
        edNumDefault->setObjectName(QStringLiteral("edNumDefault"));
        edNumTab = spin(w, "edNumTab", 9999);
        cbNumRequired = new QCheckBox(QStringLiteral("Required"), w);
        f->addRow(QStringLiteral("Field Size"), edNumSize);
        f->addRow(QStringLiteral("Decimal Points"), edNumDecimal);
        f->addRow(QStringLiteral("Display Format"), edNumFormat);
        f->addRow(QStringLiteral("Default Value"), edNumDefault);
        f->addRow(QStringLiteral("Tab Order"), edNumTab);
        f->addRow(cbNumRequired);
        pgAttr->addWidget(w);
    }
    {
        auto* w = new QWidget(pgAttr);
        w->setObjectName(QStringLiteral("tsLookup"));
        auto* f = new QFormLayout(w);
        cbTable = new QComboBox(w);
        cbTable->setObjectName(QStringLiteral("cbTable"));
        // The blank first entry stands for no table chosen, and ShowAttributes goes back to it as
        // index 0.
        cbTable->addItem(QString());
        cbTable->addItems(UdfLookupTables());
        cbLookupField = new QComboBox(w);
        cbLookupField->setObjectName(QStringLiteral("cbLookupField"));
        edLookupTab = spin(w, "edLookupTab", 9999);
        cbLookupRequired = new QCheckBox(QStringLiteral("Required"), w);
        f->addRow(QStringLiteral("Lookup Table"), cbTable);
        f->addRow(QStringLiteral("Lookup Field"), cbLookupField);
        f->addRow(QStringLiteral("Tab Order"), edLookupTab);
        f->addRow(cbLookupRequired);
        pgAttr->addWidget(w);
        // The connection comes after both boxes exist and the table list is filled. Adding the
        // first item to an empty combo box changes its current index, so an earlier connection
        // would run cbTableChange while cbLookupField is not yet set.
        connect(cbTable, &QComboBox::currentIndexChanged, this, Guarded([this] { cbTableChange(); }));
    }
    {
        auto* w = new QWidget(pgAttr);
        w->setObjectName(QStringLiteral("tsOther"));
        auto* f = new QFormLayout(w);
        edOtherTab = spin(w, "edOtherTab", 9999);
        f->addRow(QStringLiteral("Tab Order"), edOtherTab);
        pgAttr->addWidget(w);
    }

    // 4: grid and print
    QWidget* p4 = AddPage(4, QStringLiteral("Choose where else the field shows; the field is created when you go on."));
    auto* l4 = new QVBoxLayout(p4);
    cbVisible = new QCheckBox(QStringLiteral("Visible in Grid"), p4);
    cbVisible->setObjectName(QStringLiteral("cbVisible"));
    cbNeedPrint = new QCheckBox(QStringLiteral("Need Print"), p4);
    cbNeedPrint->setObjectName(QStringLiteral("cbNeedPrint"));
    lbBand = new QLabel(p4);
    lbBand->setObjectName(QStringLiteral("lbBand"));
    lbBand->setWordWrap(true);
    l4->addWidget(cbVisible);
    l4->addWidget(cbNeedPrint);
    l4->addWidget(lbBand);
    l4->addStretch();

    // 5: done
    QWidget* p5 = AddPage(5, QStringLiteral("Complete"));
    auto* l5 = new QVBoxLayout(p5);
    lbComplete = note(QStringLiteral("Field has been created successfully, you can use your mouse drag and drop to change its position."), p5);
    lbComplete->setObjectName(QStringLiteral("lbComplete"));
    l5->addWidget(lbComplete);
    l5->addStretch();

    constructFlow();
    SetButtons();
    resize(760, 440);
}

// The row stays pending after a failed create: a change goes back into editing it.
void TfmWizardUdf::SetField(const QString& name, const QVariant& v) {
    if (CDS.State() == TDataSetState::Browse) CDS.Edit();
    CDS.SetValue(name, v);
}

int TfmWizardUdf::Step() const { return pgMain->currentIndex() + 1; }

int TfmWizardUdf::ChosenType() const {
    for (int i = 0; i < UdfTypeCount; ++i)
        if (rbType[i]->isChecked()) return i;
    return 0;
}

bool TfmWizardUdf::UdfFieldValidate(const QString& fldName, QString& Err) {
    // The leading :: is needed: inside the class the plain name finds this two-argument member,
    // which hides the free function.
    return ::UdfFieldValidate(FDm, FWizardTbName, fldName, Err);
}

void TfmWizardUdf::cbTableChange() {
    // Cleared before the table is looked at, so fields of the previous table cannot stay in the
    // list; with the blank entry chosen the list is left empty.
    cbLookupField->clear();
    const QString table = cbTable->currentText();
    if (!table.isEmpty()) cbLookupField->addItems(UdfLookupFieldChoices(FDm.SQLConn_Main(), table));
}

bool TfmWizardUdf::udfDataTableValidInSoDoTemplateField(QString& dataTable, QString& dataSetName, QString& bandName) {
    // The full list is kept in FBands for CreateField, while the three out parameters describe
    // just its first entry. They are left untouched when the result is false.
    FBands = UdfTemplateBands(FDm.SQLConn_Main(), FWizardTbName);
    if (FBands.empty()) return false;
    dataTable = FBands.front().DataTable;
    dataSetName = FBands.front().DataSet;
    bandName = FBands.front().GroupName;
    return true;
}

// The kind's page with its defaults, after the previous kind's values were reset.
void TfmWizardUdf::ShowAttributes() {
    // Runs on each move from step 2 to step 3, also after Back. Tab order and required come back
    // from the row, but the other attributes return to their defaults: a text field passed with
    // size 50 and tab 7, then revisited through step 2, shows size 30 and tab 7.
    const int type = ChosenType();
    // A kind writes only the attributes on its own page, so what an earlier choice left must go
    // first. Switching from numeric with 2 decimals to text would otherwise keep UDFSIZEDECIMAL at
    // 2.
    for (const char* f : {"UDFSIZE", "UDFSIZEDECIMAL"}) SetField(QLatin1String(f), 0);
    for (const char* f : {"FORMATSTR", "DEFAULTVAL", "LOOKUPTABLE", "RESULTFIELD"}) SetField(QLatin1String(f), QString());
    SetField(QStringLiteral("UDFTYPE"), type);
    lbAttrTitle->setText(GetUdfChoiceText(type));
    const int tab = CDS.Value(QStringLiteral("UDFTABNO")).toInt();
    const bool required = CDS.Value(QStringLiteral("REQUIRED")).toInt() == 1;
    switch (type) {
    case udfText:
    case udfMemo:
    case udfDropDown:
        edTextSize->setValue(type == udfMemo ? 300 : 30);
        edTextTab->setValue(tab);
        cbTextRequired->setChecked(required);
        pgAttr->setCurrentIndex(0);
        break;
    case udfNumeric:
        edNumSize->setValue(10);
        edNumDecimal->setValue(2);
        edNumFormat->setText(QStringLiteral("#,##0.00"));
        edNumDefault->setText(QStringLiteral("0"));
        edNumTab->setValue(tab);
        cbNumRequired->setChecked(required);
        pgAttr->setCurrentIndex(1);
        break;
    case udfLookup:
        cbTable->setCurrentIndex(0);
        // Setting index 0 emits no change signal when the box is already there, so the field list
        // is cleared here as well.
        cbLookupField->clear();
        edLookupTab->setValue(tab);
        cbLookupRequired->setChecked(required);
        pgAttr->setCurrentIndex(2);
        break;
    default:
        edOtherTab->setValue(tab);
        pgAttr->setCurrentIndex(3);
        break;
    }
}

// The page's values into the row, the rules, then the print offer.
bool TfmWizardUdf::LeaveAttributes() {
    // The values go into the row before they are checked, because UdfAttributesValid is given the
    // row and not the controls. After a failure they stay there; the page stays open, and the next
    // press of Next writes them again.
    const int type = ChosenType();
    auto set = [this](const char* f, const QVariant& v) { SetField(QLatin1String(f), v); };
    switch (type) {
    case udfText:
    case udfMemo:
    case udfDropDown:
        set("UDFSIZE", edTextSize->value());
        set("UDFTABNO", edTextTab->value());
        set("REQUIRED", BoolToInt(cbTextRequired->isChecked()));
        break;
    case udfNumeric:
        set("UDFSIZE", edNumSize->value());
        set("UDFSIZEDECIMAL", edNumDecimal->value());
        set("FORMATSTR", edNumFormat->text());
        set("DEFAULTVAL", edNumDefault->text().trimmed());
        set("UDFTABNO", edNumTab->value());
        set("REQUIRED", BoolToInt(cbNumRequired->isChecked()));
        break;
    case udfLookup:
        set("LOOKUPTABLE", cbTable->currentText());
        set("RESULTFIELD", cbLookupField->currentText());
        set("UDFTABNO", edLookupTab->value());
        set("REQUIRED", BoolToInt(cbLookupRequired->isChecked()));
        break;
    default: set("UDFTABNO", edOtherTab->value()); break;
    }
    QString err;
    if (!UdfAttributesValid(FDm, CDS, err)) {
        Prompt::current().error(err);
        return false;
    }
    QString dataTable, dataSet, band;
    // The print offer depends on the table having a band in a print template; the check also
    // refreshes FBands on each pass.
    if (udfDataTableValidInSoDoTemplateField(dataTable, dataSet, band)) {
        cbNeedPrint->setVisible(true);
        cbNeedPrint->setChecked(CDS.Value(QStringLiteral("UDFPRINT")).toInt() == 1);
        lbBand->setText(QStringLiteral("Data Table: %1, Data Set: %2, Band: %3").arg(dataTable, dataSet, band));
        lbBand->setVisible(true);
    } else {
        // Hiding is not enough: CreateField reads the checked state whether or not the box is
        // visible, so it has to be cleared too.
        cbNeedPrint->setChecked(false);
        cbNeedPrint->setVisible(false);
        lbBand->setVisible(false);
    }
    cbVisible->setChecked(CDS.Value(QStringLiteral("VISIBLE")).toInt() == 1);
    return true;
}

bool TfmWizardUdf::CreateField() {
    // Both choices go into the row before createUDF receives it. On failure the wizard stays on
    // step 4 and the row is still there for a second try, with SetField returning it to editing if
    // needed.
    SetField(QStringLiteral("VISIBLE"), cbVisible->isChecked() ? 1 : 0);
    SetField(QStringLiteral("UDFPRINT"), cbNeedPrint->isChecked() ? 1 : 0);
    QString err;
    if (!createUDF(FDm, CDS, err, FWizardDropDownDesc, FWizardTbDesc, cbNeedPrint->isChecked(), FBands)) {
        Prompt::current().error(QStringLiteral("Failed creating field, error: %1, please click the \"Back\" button to fix "
                                               "your settings and re-try again.")
                                    .arg(err));
        return false;
    }
    FWizardNeedRefresh = true;
    return true;
}

void TfmWizardUdf::btnNextClick() {
    // The step is read before the base class moves, so each case handles the page being left. A
    // return without calling the base handler keeps the user on that page.
    switch (Step()) {
    case 1: {
        const QString name = edFieldName->text();
        QString err;
        if (!UdfFieldValidate(name, err)) {
            Prompt::current().error(UdfInvalidNameText(name, err));
            return;
        }
        if (edCaption->text().trimmed().isEmpty()) {
            Prompt::current().error(UdfCaptionEmptyText);
            return;
        }
        // Both inputs have passed by now, so a rejected name or caption changes nothing in the
        // row. The name is checked as typed and stored trimmed.
        SetField(QStringLiteral("FIELD"), name.trimmed());
        SetField(QStringLiteral("TITLE"), edCaption->text().trimmed());
        break;
    }
    case 2: ShowAttributes(); break;
    case 3:
        if (!LeaveAttributes()) return;
        break;
    case 4:
        if (!CreateField()) return;
        // The field exists from here on, so there is nothing left to go back to or cancel. The
        // buttons are changed after the base handler has run, so its own handling of them for the
        // new page cannot undo this.
        TfmWizard::btnNextClick();
        btnBack->hide();
        btnCancel->setEnabled(false);
        return;
    default: break;
    }
    TfmWizard::btnNextClick();
}
