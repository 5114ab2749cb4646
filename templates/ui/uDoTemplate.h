#pragma once
// The templates window: print templates in their folder tree (a folder per document type, a
// node per template), copied, renamed and deleted there; the designer, where the page of the
// selected template is drawn at 100 % with its bands and its fields as labels that are dragged,
// resized, formatted and moved between bands, every change written to the rows at once; and the
// print service every record window's template menu reaches.
#include "records/ui/uChild.h"
#include "templates/uDoPrint.h"
#include "templates/uDoTemplateDesign.h"
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TDesignBand;
class TDesignLabel;
class TDesignNode;
class TDesignSurface;
class TBandSplitter;

// What the font dialog gives back: the font and the colour's name.
struct TFontChoice {
    QFont Font;
    QString ColorName;
};

inline const QString StatementDateLabel = QStringLiteral("Statement Date (yyyy-mm-dd)");

class TfmDoTemplate : public TfmChild {
    Q_OBJECT
public:
    explicit TfmDoTemplate(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmDoTemplate() override;

    // --- Toolbar ---
    QToolButton *btnPreview, *btnSetFonts, *btnSetFields, *btnShowProperty;
    QMenu *mnuSetFonts, *mnuSetFields;
    QAction *actFontsSelected, *actFontsAll, *actAllFields, *actAddField, *actEditField;

    // --- The page ---
    QWidget* pnPage;  // shown only when the folder holds a template
    QScrollArea* sbPage;
    QScrollArea* sbProperty;  // the property panels beside the page; shown with either of them
    TDesignSurface* pnSurface;
    TDesignBand *pnHeader, *pnDetail, *pnFooter;
    TBandSplitter *splHeader, *splFooter;

    // --- Page property panel (the template row) ---
    QGroupBox* pnPageProperty;
    QComboBox* cbPaperSize;
    QGroupBox* gbCustomSize;
    QSpinBox *edPageWidth, *edPageHeight, *edHeaderHeight, *edFooterHeight, *edLineCount;
    QRadioButton *rbPortrait, *rbLandscape;
    QCheckBox* cbPrintImg;
    QGroupBox* gbImage;
    QLineEdit* edFileName;
    QPushButton *btnBrowseImage, *btnEditImage, *btnViewImage, *btnPageApply1, *btnPageApply2, *btnHideProperty;
    QLabel* lbNoDetail;  // header and footer leave no detail area

    // --- Field property panel (the current field's row) ---
    QGroupBox* pnFieldProperty;
    QPushButton* btnSetFieldFont;
    QSpinBox *edFieldTop, *edFieldLeft;
    QLineEdit* edFormat;
    QComboBox* cbBand;
    QCheckBox *cbWordWrap, *cbRightAdj, *cbVisible;
    QPushButton* btnFieldApply;

    // --- Designer state ---
    TDesignLabel* FCurrentLabel = nullptr;
    TDesignNode* FNodes[NodeCount] = {};
    TDesignLabel* FCurrentNodeControl = nullptr;
    bool inReposition = false;
    QPoint oldPos;
    bool FNodePositioning = false;
    int footSplitSizeStart = 0, footSplitSizeEnd = 0;
    bool FSplitMoved = false;
    // One label per field row of the template, at the same index as Fields().
    std::vector<TDesignLabel*> FLabels;

    // --- Seams (tests script them) ---
    // The font dialog with its colour choice; nothing when cancelled.
    std::function<std::optional<TFontChoice>(const TFontChoice& current)> FontDialogHook;
    // The picture-open dialog; the chosen file or empty.

    // The template of the selected node (the designer's own job; prints from record windows
    // use jobs of their own and never change it).
    TDoPrintJob& Job() { return FJob; }
    int CurrentTemplateId() const { return FJob.Loaded() ? int(FJob.Template().ID) : 0; }
    const std::vector<TDoTemplateField>& Fields() const { return FJob.Fields(); }
    // The label of a field row, or null.
    TDesignLabel* LabelOf(qint64 fieldId) const;
    QSize PageSize() const;

    // Prints with job: with withOrder the documents of its OrderInStr, else the business-data
    // page; to the preview, or with saveToFile straight to fileName.
    void PreviewTemplate(TDoPrintJob& job, bool withOrder, bool saveToFile, const QString& fileName);
    // A record window's template entry: its own job, these documents. A statement template's
    // documents are customers: the statement date is asked first (today offered).
    void PrintDocuments(qint64 templateId, const QString& ids);
    // "Preview" of the toolbar: the documents a window chose last for this template's kind of
    // document, else a sample document of the kind.
    void btnPreviewClick();
    // The IDs btnPreviewClick prints (empty: the business-data page).
    QString PreviewIds();

    // Tree commands on a template node (level 2).
    void CopySelectedTemplate();
    void RenameSelectedTemplate();
    void DeleteSelectedTemplate();
    bool TemplateNodeSelected() const;

    void TreeView1Change(QStandardItem* node) override;
    void Child_NewExecute() override;
    void N12Click() override;
    void N13Click() override;
    void N15Click() override;
    // An edit in a panel never locks the tree or the toolbar: leaving it asks instead.
    void Child_DSStateChange() override;
    void Sub_DSStateChange() override;
    void SetTopBtnStatus() override;

    // --- Designer ---
    void ControlMouseDown(TDesignLabel* label, QMouseEvent* e);
    void ControlMouseMove(TDesignLabel* label, QMouseEvent* e);
    void ControlMouseUp(TDesignLabel* label, QMouseEvent* e);
    void NodeMouseDown(int index, QMouseEvent* e);
    void NodeMouseMove(int index, QMouseEvent* e);
    void NodeMouseUp(int index, QMouseEvent* e);
    void SplitterMouseDown(TBandSplitter* s, QMouseEvent* e);
    void SplitterMouseMove(TBandSplitter* s, QMouseEvent* e);
    void SplitterMouseUp(TBandSplitter* s, QMouseEvent* e);
    void SurfaceClicked();
    void SurfaceMenu(const QPoint& globalPos);
    void ShowNodes(TDesignLabel* label);
    void HideNodes();
    bool NodesShown() const;

    void ShowPageProperty();
    // The page panel shows the template row again.
    void FillPageProperty();
    void HidePageProperty();
    void btnPageApplyClick();
    void ShowFieldProperty(qint64 fieldId);
    void btnFieldApplyClick();
    void SetFontsForSelectedField();
    void SetFontsForAllFields();
    void btnSetupClick();          // "All Fields"
    void editField(bool addOne);   // "Add One Field" / "Edit Field"
    void btnBrowseImageClick();
    void btnEditImageClick();
    void btnViewImageClick();

    // Pending edits of the template row or its field rows.
    bool TemplateEditing() const;
    void SaveTemplateEdits();
    void DiscardTemplateEdits();
    // Leaving an edit (another field, another template, a command, closing): "Template in
    // editing mode, save now?"; Yes applies the edits as the panels' Apply would, No drops them.
    // False when the save failed and the edit stays.
    bool LeaveEdit();
    // Esc: the panels' pending edits are dropped and the panels show the rows again.
    void EscapeEdit();
    // The window's way out asks about pending edits first.
    bool ConfirmLeave() override;
    // The documents a record window chose for templates of docType.
    void DocumentsChosen(int docType, const QString& ids);
    // Reads the template again and draws it; keepFieldId stays the current field when its label
    // is still shown.
    void ReloadTemplate(qint64 keepFieldId = 0);
    // Labels follow their rows (visibility, the "ZIP" sample); "SO_DOTEMPLATEFIELD 中找不到 ID:"
    // for a label whose row is gone.
    void RefreshLabels();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // The field rows are opened by the designer itself, not as the record form's lines.
    void Sub_CDSBeforeOpen() override;
    void Sub_CDSAfterOpen() override;

private:
    void BuildDesigner();
    QWidget* BuildPageProperty();
    QWidget* BuildFieldProperty();
    void ShowTemplate();
    void BuildSurface();
    void DropLabels();
    void FillFieldProperty();
    void RebindFieldPanel();
    void PageValueChanged(const QString& column, const QVariant& value);
    void FieldValueChanged(const QString& column, const QVariant& value);
    void UpdatePagePanelState();
    void UpdateSideVisibility();
    void WriteBox(TDesignLabel* label, const QRect& box);
    bool LocateField(qint64 fieldId);
    // Writes the choice to the field's row unless the row has it already; whether it wrote.
    bool ApplyFont(const TDoTemplateField& field, const TFontChoice& choice);
    // The Apply of each panel with pending edits, then anything else pending.
    void ApplyPendingEdits();
    void KeepDesignerUsable();
    std::optional<TFontChoice> AskFont(const TFontChoice& current);
    QString ImageFileToOpen();
    // Opens the template's field rows unless they are open; false without a template.
    bool EnsureFieldRows();
    TDesignBand* BandOf(const QString& name) const;
    int FieldIndexOf(qint64 fieldId) const;

    TDoPrintJob FJob;
    std::unique_ptr<TFieldBoxWriter> FBoxWriter;
    int FOrderDocType = 0;  // the kind of document OrderInStr was chosen for
    bool FFilling = false;
    bool FTreeBusy = false;  // a copy or delete moves the tree's selection: no folder change meanwhile
    QRect FNodeStartBox;
};

// Record windows' template entries print through the templates window.
void InstallPrintHooks(TfmDoTemplate& fm);
