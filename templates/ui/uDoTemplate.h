#pragma once
// The templates window: print templates in their folder tree (a folder per document type, a
// node per template), copied, renamed and deleted there; previewing a template; and the print
// service every record window's template menu reaches.
#include "records/ui/uChild.h"
#include "templates/uDoPrint.h"

class QLabel;

class TfmDoTemplate : public TfmChild {
    Q_OBJECT
public:
    explicit TfmDoTemplate(TdmMain& dm, QWidget* parent = nullptr);

    QToolButton* btnPreview;
    QWidget* pnPage;      // the loaded template; shown only when the folder holds one
    QLabel* lbTemplate;
    QLabel* lbPageImage;  // the page as it prints, small

    // The template of the selected node (the designer's own job; prints from record windows
    // use jobs of their own and never change it).
    TDoPrintJob& Job() { return FJob; }
    int CurrentTemplateId() const { return FJob.Loaded() ? int(FJob.Template().ID) : 0; }

    // Prints with job: with withOrder the documents of its OrderInStr, else the business-data
    // page; to the preview, or with saveToFile straight to fileName.
    void PreviewTemplate(TDoPrintJob& job, bool withOrder, bool saveToFile, const QString& fileName);
    // A record window's template entry: its own job, these documents.
    void PrintDocuments(qint64 templateId, const QString& ids);
    // "Preview" of the toolbar: the documents chosen last, or a sample document of the type.
    void btnPreviewClick();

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

private:
    void ShowTemplate();
    TDoPrintJob FJob;
};

// Record windows' template entries print through the templates window.
void InstallPrintHooks(TfmDoTemplate& fm);
