/*
 * Shows the pages of a job in a preview widget and sends that same job to a printer or a file.
 * Screen and paper both go through PaintRequested, the widget by its signal and Print by a direct
 * call, so a change there affects both. The save actions meet in SaveAs, which settles path and
 * format before it writes. Failures are thrown as DbError, and the slots that can throw are
 * connected through Guarded.
 */
#include "templates/ui/uPreview.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPainter>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>


TfmPreview::TfmPreview(TPageJob job, QWidget* parent) : QDialog(parent), FJob(std::move(job)) {
    setObjectName(QStringLiteral("fmPreview"));
    // Reads FJob and not job, which was moved from in the initialiser list and no longer holds the
    // title.
    setWindowTitle(FJob.Title.isEmpty() ? QStringLiteral("Preview") : FJob.Title);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Appends to the toolbar, so the order of the calls below is the order of the buttons.
    auto add = [this](const char* icon, const QString& text, const QString& tip) {
        QAction* a = ToolBar->addAction(QIcon::fromTheme(QLatin1String(icon)), text);
        a->setToolTip(tip);
        return a;
    };
    actFit = add("zoom-fit-best", QStringLiteral("Fit Page"), QStringLiteral("Show the whole page"));
    actZoomIn = add("zoom-in", QStringLiteral("Zoom In"), QStringLiteral("Zoom In (Ctrl++)"));
    actZoomOut = add("zoom-out", QStringLiteral("Zoom Out"), QStringLiteral("Zoom Out (Ctrl+-)"));
    ToolBar->addSeparator();
    actPrev = add("go-previous", QStringLiteral("Previous"), QStringLiteral("Previous page (Page Up)"));
    lbPage = new QLabel(ToolBar);
    lbPage->setObjectName(QStringLiteral("lbPage"));
    ToolBar->addWidget(lbPage);
    actNext = add("go-next", QStringLiteral("Next"), QStringLiteral("Next page (Page Down)"));
    ToolBar->addSeparator();
    actPrint = add("document-print", QStringLiteral("Print..."), QStringLiteral("Print (Ctrl+P)"));
    actSavePdf = add("document-save-as", QStringLiteral("Save as PDF..."), QStringLiteral("Save as PDF (Ctrl+S)"));
    ToolBar->addSeparator();
    actClose = add("window-close", QStringLiteral("Close"), QStringLiteral("Close (Esc)"));
    // The tooltips above spell these keys out as fixed text, so a changed shortcut needs its
    // tooltip changed too. Close gets none because QDialog itself rejects on Esc.
    actZoomIn->setShortcut(QKeySequence::ZoomIn);
    actZoomOut->setShortcut(QKeySequence::ZoomOut);
    actPrint->setShortcut(QKeySequence::Print);
    actSavePdf->setShortcut(QKeySequence::Save);
    actPrev->setShortcut(QKeySequence::MoveToPreviousPage);
    actNext->setShortcut(QKeySequence::MoveToNextPage);

    Preview = new QPrintPreviewWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    // The widget emits this when it needs the pages generated; until the slot has painted them
    // there is nothing to show or count.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, Guarded([this](QPrinter* p) { PaintRequested(p); }));
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, Guarded([this] { UpdatePageLabel(); }));
    connect(actFit, &QAction::triggered, this, Guarded([this] { Preview->fitInView(); }));
    connect(actZoomIn, &QAction::triggered, this, Guarded([this] { Preview->zoomIn(); }));
    connect(actZoomOut, &QAction::triggered, this, Guarded([this] { Preview->zoomOut(); }));
    // Pages count from 1. On the first page this asks for page 0, which the widget ignores, so the
    // action needs no check of its own; Next past the last page is the same.
    connect(actPrev, &QAction::triggered, this, Guarded([this] { Preview->setCurrentPage(Preview->currentPage() - 1); UpdatePageLabel(); }));
    connect(actNext, &QAction::triggered, this, Guarded([this] { Preview->setCurrentPage(Preview->currentPage() + 1); UpdatePageLabel(); }));
    connect(actPrint, &QAction::triggered, this, Guarded([this] { Print(); }));
    connect(actSavePdf, &QAction::triggered, this, Guarded([this] { SaveAsPdf(); }));
    connect(actClose, &QAction::triggered, this, &QDialog::reject);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(ToolBar);
    lay->addWidget(Preview, 1);
    Preview->setZoomMode(QPrintPreviewWidget::FitInView);
    resize(900, 700);
}

// Paints the job on whatever printer it is given. The full-page setting must come first, as it
// moves the origin from the margin to the corner of the sheet.
void TfmPreview::PaintRequested(QPrinter* printer) {
    printer->setFullPage(true);  // the layout covers the whole sheet, margins included
    QString error;
    if (!FJob.PaintTo(*printer, &error)) throw DbError(error);
}

void TfmPreview::UpdatePageLabel() {
    lbPage->setText(QStringLiteral(" Page %1 of %2 ").arg(Preview->currentPage()).arg(Preview->pageCount()));
}

// Uses a printer object of its own, so the choices made in the dialog do not touch the preview. A
// cancelled dialog paints nothing.
void TfmPreview::Print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(FJob.Title);
    if (Dialogs::current().print(this, printer)) PaintRequested(&printer);
}

// The action remembers the kind's index, not a pointer, because the vector may move its elements
// when it grows. Entries of SaveKinds must therefore not be removed or reordered once added.
QAction* TfmPreview::AddSaveKind(TSaveKind kind, const QString& actionText) {
    SaveKinds.push_back(std::move(kind));
    const int index = int(SaveKinds.size()) - 1;
    QAction* a = new QAction(QIcon::fromTheme(QStringLiteral("document-save-as")), actionText, this);
    a->setToolTip(actionText);
    // Inserted before Close, so kinds appear in the order they were added.
    ToolBar->insertAction(actClose, a);
    connect(a, &QAction::triggered, this, Guarded([this, index] { SaveAs(index); }));
    return a;
}

// Returns the path written, or an empty string on cancel; a failed write throws. An index outside
// SaveKinds counts as PDF.
QString TfmPreview::SaveAs(int kind) {
    const bool other = kind >= 0 && kind < int(SaveKinds.size());
    QString name = FJob.Title.isEmpty() ? QStringLiteral("document") : FJob.Title;
    // Characters that Windows forbids in file names become underscores, and a slash could
    // otherwise be taken for a folder: "Offer 12/3" is suggested as "Offer 12_3".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString ext0 = other ? SaveKinds[size_t(kind)].Extension : QStringLiteral("pdf");
    const QString suggested = QDir(GetExePath() + QStringLiteral("UserData")).filePath(name + QLatin1Char('.') + ext0);
    // The kind asked for first, then the others.
    QStringList filters{QStringLiteral("PDF (*.pdf)")};
    for (const TSaveKind& k : SaveKinds) filters << k.Filter;
    // PDF holds place 0, so kind i sits at i + 1: kind 1 moves from place 2 to the front.
    if (other) filters.move(kind + 1, 0);
    // Preset to the first filter, so a dialog that leaves it alone counts as choosing the kind
    // asked for.
    QString selected = filters.first();
    QString path = Dialogs::current().saveFile(this, other ? QStringLiteral("Save as") : QStringLiteral("Save as PDF"),
                                               suggested, filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty()) return QString();
    // Which kind: the name's extension, else the filter chosen.
    int chosen = -2;
    const QFileInfo fi(path);
    const QString ext = fi.suffix().toLower();
    // In chosen, -2 means undecided, -1 PDF, and 0 or more an index of SaveKinds.
    if (ext == QLatin1String("pdf")) chosen = -1;
    for (int i = 0; i < int(SaveKinds.size()) && chosen == -2; ++i) {
        // The typed extension was lowered above, so Extension and Aliases must be given in lower
        // case to match.
        if (ext == SaveKinds[size_t(i)].Extension) chosen = i;
        else if (SaveKinds[size_t(i)].Aliases.contains(ext)) {
            chosen = i;
            // completeBaseName cuts off just the last suffix: with alias "xls", "list.v2.xls"
            // becomes "list.v2.xlsx".
            path = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + SaveKinds[size_t(i)].Extension;
        }
    }
    if (chosen == -2) {
        // The size of SaveKinds serves as a marker for "filter not matched yet". With two kinds
        // and PDF asked for, picking the second kind's filter starts at 2 and the loop sets 1;
        // picking PDF when another kind was asked for leaves the marker, which then becomes -1.
        chosen = selected == filters.first() ? (other ? kind : -1) : int(SaveKinds.size());
        for (int i = 0; i < int(SaveKinds.size()); ++i)
            if (selected == SaveKinds[size_t(i)].Filter) chosen = i;
        if (chosen == int(SaveKinds.size())) chosen = -1;
        // An unknown extension stays as typed: "list.txt" keeps its name and receives the chosen
        // kind's content.
        if (ext.isEmpty()) path += QLatin1Char('.') + (chosen >= 0 ? SaveKinds[size_t(chosen)].Extension : QStringLiteral("pdf"));
    }
    QString error;
    if (chosen >= 0) {
        if (!SaveKinds[size_t(chosen)].Write(path, &error)) throw DbError(error);
        return path;
    }
    if (!WritePdf(FJob, path, &error)) throw DbError(error);
    return path;
}

// Call it before the window is shown, since changing window flags hides a visible window in Qt.
// The title replaces the one the constructor took from the job, even when it is empty.
void SetupReportPreview(TfmPreview& preview, const QString& title) {
    QFont f(QStringLiteral("Segoe UI"), 9);
    preview.setFont(f);
    preview.setWindowTitle(title.isEmpty() ? QStringLiteral("Preview") : title);
    preview.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    preview.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
}
