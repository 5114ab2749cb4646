#pragma once
// "Template Field": the fields of the loaded template by band ("All Fields": ticked to print,
// dragged between bands, double clicked for their properties) or one field by title ("Select
// Field": adding a field to the page, editing one). It edits the templates window's field rows;
// "Save" writes them, "Cancel" or closing drops what it changed.
#include <QDialog>
#include <QListWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TClientDataSet;
class TfmDoTemplate;
class TfmDoTemplateField;

// A band's check list; titles dropped from another list ask the dialog to move them.
class TFieldList : public QListWidget {
    Q_OBJECT
public:
    TFieldList(TfmDoTemplateField* owner, const QString& band, QWidget* parent);
    QString Band() const { return FBand; }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    TfmDoTemplateField* FOwner;
    QString FBand;
};

class TfmDoTemplateField : public QDialog {
    Q_OBJECT
public:
    explicit TfmDoTemplateField(TfmDoTemplate& owner);

    QTabWidget* pg;
    QWidget *tsAllFields, *tsSelectField;
    TFieldList *lstHeader, *lstDetail, *lstFooter;
    QComboBox *cbField, *cbFieldBand;
    QSpinBox *edLeft, *edTop;
    QLineEdit* edDisplayFormat;
    QCheckBox *cbWordWrap, *cbRightAdj, *cbVisible;
    QPushButton *btnSave, *btnCancel;

    void ShowAllFields(const QString& templateName);
    void ShowSelectField(bool addOne, const QString& templateName, const QStringList& titles, const QString& current);
    // A title dragged from one list onto another.
    void ListDragDrop(TFieldList* from, TFieldList* to, int row);
    // "Field Property" for a title of a list.
    void ListDoubleClick(TFieldList* list, QListWidgetItem* item);
    TFieldList* ListOf(const QString& band) const;
    void btnSaveClick();
    // A title was moved or a row's properties were edited: the page must be laid out again.
    bool Changed() const { return FChanged; }

    void reject() override;

private:
    bool LocateField(const QString& band, const QString& title);
    void SelectTitle(const QString& title);
    void FillSelectField();
    void SetValue(const QString& column, const QVariant& value);
    TfmDoTemplate& FOwner;
    TClientDataSet& FFields;
    bool FAllFields = true;
    bool FAddOne = false;
    bool FChanged = false;
    bool FFilling = false;
};
