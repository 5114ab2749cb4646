#pragma once
// The five-step wizard that defines a user-defined field and creates it: name and caption, kind,
// the kind's attributes, grid visibility and printing, then the closing page.
#include "core/ui/uWizard.h"
#include "data/uClientDataSet.h"
#include "records/uUdf.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TdmMain;

class TfmWizardUdf : public TfmWizard {
    Q_OBJECT
public:
    TfmWizardUdf(TdmMain& dm, const QString& caption, const QString& tbName, const QString& tbDesc,
                 const QString& dropDownDesc, QWidget* parent = nullptr);

    QString FWizardTbName, FWizardTbDesc, FWizardDropDownDesc;
    bool FWizardNeedRefresh = false;
    // The new SYS_OBJECT row (NewUdfRow opens and inserts it before the wizard shows).
    TClientDataSet CDS;

    bool UdfFieldValidate(const QString& fldName, QString& Err);
    void btnNextClick() override;
    void cbTableChange();
    // Whether the table is in a print template; the first band found.
    bool udfDataTableValidInSoDoTemplateField(QString& dataTable, QString& dataSetName, QString& bandName);

    // Step 1
    QLineEdit *edFieldName, *edCaption;
    // Step 2
    QRadioButton* rbType[UdfTypeCount];
    // Step 3: text, numeric, lookup and other pages
    QStackedWidget* pgAttr;
    QLabel* lbAttrTitle;
    QSpinBox *edTextSize, *edTextTab;
    QCheckBox* cbTextRequired;
    QSpinBox *edNumSize, *edNumDecimal, *edNumTab;
    QLineEdit *edNumFormat, *edNumDefault;
    QCheckBox* cbNumRequired;
    QComboBox *cbTable, *cbLookupField;
    QSpinBox* edLookupTab;
    QCheckBox* cbLookupRequired;
    QSpinBox* edOtherTab;
    // Step 4
    QCheckBox *cbVisible, *cbNeedPrint;
    QLabel* lbBand;
    // Step 5
    QLabel* lbComplete;

private:
    void SetField(const QString& name, const QVariant& v);
    int Step() const;
    int ChosenType() const;
    void ShowAttributes();
    bool LeaveAttributes();
    bool CreateField();
    TdmMain& FDm;
    std::vector<TUdfBand> FBands;
};
