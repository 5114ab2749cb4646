#pragma once
// "Field Property": the display format, position, alignment and wrapping of one field row (the
// current row of the dataset given); "Ok" keeps the edits in the row, unsaved.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TClientDataSet;

class TfmDoTemplateFieldProperty : public QDialog {
    Q_OBJECT
public:
    explicit TfmDoTemplateFieldProperty(TClientDataSet& fields, QWidget* parent = nullptr);

    QLabel* lbTitle;
    QLineEdit* edDisplayFormat;
    QSpinBox *edLeft, *edTop;
    QCheckBox *cbRightAdj, *cbWordWrap;
    QPushButton* btnOk;

    // Writes the edits into the row and closes.
    void btnOkClick();

private:
    TClientDataSet& FFields;
};
