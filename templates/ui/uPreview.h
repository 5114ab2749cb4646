#pragma once
// The print preview: the pages of a job, fitted to the window, zoomable, printed through the
// printer dialog or saved as PDF. The pages are built once; preview, printer and PDF paint the
// same items.
#include "core/uPage.h"
#include <QDialog>
#include <functional>
#include <vector>

class QPrintPreviewWidget;
class QPrinter;
class QLabel;
class QToolBar;

class TfmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreview(TPageJob job, QWidget* parent = nullptr);

    QPrintPreviewWidget* Preview;
    QToolBar* ToolBar;
    QAction *actFit, *actZoomIn, *actZoomOut, *actPrev, *actNext, *actPrint, *actSavePdf, *actClose;
    QLabel* lbPage;

    const TPageJob& Job() const { return FJob; }
    int PageCount() const { return std::max<int>(1, FJob.PageCount()); }
    void Print();
    // Asks where (the UserData folder first) and writes the PDF, or another kind the caller
    // offers, by the name's extension (an alias such as "xls" is written under the kind's own
    // extension); a name without extension gets the chosen kind's. The path written, or empty.
    QString SaveAsPdf() { return SaveAs(-1); }
    // The same with kind (an index of SaveKinds; -1 PDF) offered first.
    QString SaveAs(int kind);
    // Further kinds the save offers (a report's spreadsheet and CSV): extension -> writer.
    struct TSaveKind {
        QString Filter;     // "Excel (*.xlsx)"
        QString Extension;  // "xlsx"
        std::function<bool(const QString& file, QString* error)> Write;
        QStringList Aliases = {};  // "xls": names the user may type for this kind
    };
    std::vector<TSaveKind> SaveKinds;
    // Offers a kind, with a toolbar action of its own ("Save as Excel...") beside "Save as PDF...".
    QAction* AddSaveKind(TSaveKind kind, const QString& actionText);

    // Tests answer the file and printer dialogs: the path to save to (empty: cancel), and
    // whether to print on the printer given.

private:
    void PaintRequested(QPrinter* printer);
    void UpdatePageLabel();
    TPageJob FJob;
};

// The shared report set-up: the standard font, staying on top, maximised, the job's title.
void SetupReportPreview(TfmPreview& preview, const QString& title);
