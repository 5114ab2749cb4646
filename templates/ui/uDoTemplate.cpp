#include "templates/ui/uDoTemplate.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uTransaction.h"
#include "templates/ui/uPreview.h"
#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
int LevelOf(const TFolderTree& tree, TFolderTree::Node n) {
    int level = -1;
    for (; n; n = tree.ParentOf(n)) ++level;
    return level;
}
}  // namespace

TfmDoTemplate::TfmDoTemplate(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent), FJob(dm) {
    Configure({.Name = "fmDoTemplate", .Caption = "Templates", .Mode = 6, .Table = "SO_DOTEMPLATE", .NameField = "NAME",
               .FilterField = "NOT APPLICABLE", .TreeCountField = "", .TreeShowCount = false});
    TreeView1.Tag = 1;
    // Only the tree and the template: no list, no record buttons.
    for (QAction* a : ToolBar2->actions())
        for (QToolButton* b : {btnSave, btnCancel, btnDel, btnFilter, btnFind})
            if (ToolBar2->widgetForAction(a) == b) a->setVisible(false);
    StatusBar1->hide();
    pnBottom->hide();
    btnNew->setText(QStringLiteral("Copy"));
    btnNew->setToolTip(QStringLiteral("Copy Selected Template To New"));
    btnPreview = new QToolButton(ToolBar2);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setText(QStringLiteral("Preview"));
    btnPreview->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->insertWidget(ToolBar2->actions().value(1), btnPreview);
    connect(btnPreview, &QToolButton::clicked, this, Guarded([this] { btnPreviewClick(); }));

    N12->setText(QStringLiteral("Copy Selected Template To New"));
    N15->setText(QStringLiteral("Delete Selected Template"));
    connect(PopupTreeView, &QMenu::aboutToShow, this, Guarded([this] {
        const bool onTemplate = TemplateNodeSelected();
        for (QAction* a : {N12, N13, N15}) a->setEnabled(onTemplate);
    }));

    // The loaded template; the design surface takes this place.
    pnPage = new QWidget(PanelRight);
    pnPage->setObjectName(QStringLiteral("pnPage"));
    auto* lay = new QVBoxLayout(pnPage);
    lbTemplate = new QLabel(pnPage);
    lbTemplate->setObjectName(QStringLiteral("lbTemplate"));
    lbTemplate->setTextFormat(Qt::PlainText);
    lbTemplate->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lbPageImage = new QLabel(pnPage);
    lbPageImage->setObjectName(QStringLiteral("lbPageImage"));
    lbPageImage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    row->addWidget(lbPageImage, 0, Qt::AlignTop);
    row->addWidget(lbTemplate, 1);
    lay->addLayout(row, 1);
    if (auto* right = qobject_cast<QVBoxLayout*>(PanelRight->layout())) right->addWidget(pnPage, 1);
    pnPage->hide();
    InitControls();
}

bool TfmDoTemplate::TemplateNodeSelected() const {
    return LevelOf(TreeView1, TreeView1.Selected()) == 2;
}

void TfmDoTemplate::TreeView1Change(QStandardItem* node) {
    TfmChild::TreeView1Change(node);
    FJob = TDoPrintJob(DataModule());
    if (Child_CDS.Active() && !Child_CDS.IsEmpty() && TemplateNodeSelected())
        FJob.LoadTemplate(Child_CDS.Value(QStringLiteral("DOCTYPE")).toInt(), Child_CDS.Value(QStringLiteral("ID")).toLongLong());
    ShowTemplate();
}

void TfmDoTemplate::ShowTemplate() {
    const bool shown = FJob.Loaded();
    pnPage->setVisible(shown);
    ToolBar2->setEnabled(shown);
    if (!shown) return;
    const TDoTemplate& t = FJob.Template();
    const QSizeF page = PageSizeOf(t.PaperSize, t.Orientation, t.PageWidth, t.PageHeight);
    int visible = 0;
    for (const TDoTemplateField& f : FJob.Fields()) visible += f.Visible == 1;
    lbTemplate->setText(QStringLiteral("%1\n\nPaper: %2, %3 (%4 x %5 pixels)\nHeader: %6, footer: %7, items per page: %8\n"
                                       "Fields placed: %9 of %10\nBackground picture: %11")
                            .arg(t.Name, t.PaperSize.isEmpty() ? QStringLiteral("A4") : t.PaperSize,
                                 t.Orientation == 1 ? QStringLiteral("portrait") : QStringLiteral("landscape"))
                            .arg(qRound(page.width()))
                            .arg(qRound(page.height()))
                            .arg(t.HeaderHeight)
                            .arg(t.FooterHeight)
                            .arg(t.LineCount.toString())
                            .arg(visible)
                            .arg(FJob.Fields().size())
                            .arg(t.PrintImg == 1 ? (t.FileName.isEmpty() ? QStringLiteral("(none)") : t.FileName)
                                                 : QStringLiteral("not printed")));
    // The page as it prints with the business data, small: what the layout looks like.
    lbPageImage->clear();
    try {
        const TPageJob one = FJob.BuildPages(false);
        const double scale = 560.0 / std::max(1.0, one.PageSize.height());
        QImage img((one.PageSize * scale).toSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        one.PaintPage(painter, 0);
        painter.end();
        lbPageImage->setPixmap(QPixmap::fromImage(img));
        lbPageImage->setFrameShape(QFrame::Box);
    } catch (const DbError& e) {
        lbTemplate->setText(lbTemplate->text() + QStringLiteral("\n\n") + e.message());
    }
}

void TfmDoTemplate::PreviewTemplate(TDoPrintJob& job, bool withOrder, bool saveToFile, const QString& fileName) {
    if (!job.Loaded()) throw DbError(QStringLiteral("No template is loaded"));
    if (withOrder && (job.Template().DocType == DocTypeInvoice || job.Template().DocType == DocTypeReceipt) &&
        ParseOrderInStr(job.OrderInStr).isEmpty()) {
        Prompt::current().information(NoDocumentsText);
        return;
    }
    TPageJob pages = job.BuildPages(withOrder);
    if (saveToFile) {
        QString error;
        if (!WritePdf(pages, fileName, &error)) throw DbError(error);
        return;
    }
    const QString title = pages.Title;
    TfmPreview preview(std::move(pages), this);
    SetupReportPreview(preview, title);
    preview.exec();
}

void TfmDoTemplate::PrintDocuments(qint64 templateId, const QString& ids) {
    OrderInStr = ids;  // the designer's preview shows what a window chose last
    TDoPrintJob job(DataModule());
    if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    job.OrderInStr = ids;
    PreviewTemplate(job, true, false, QString());
}

void TfmDoTemplate::btnPreviewClick() {
    if (!FJob.Loaded()) return;
    QString ids = OrderInStr;
    if (ids.isEmpty()) {
        qint64 sample = 0;
        switch (FJob.Template().DocType) {
        case DocTypeInvoice:
            sample = DataModule().SelectMinOrMaxInteger(QStringLiteral("ID"), QStringLiteral("AR_TRAN"), QStringLiteral("MAX"));
            break;
        case DocTypeReceipt:
            sample = DataModule().SelectMinOrMaxIntegerWhere(QStringLiteral("ID"), QStringLiteral("CB_TRAN"), QStringLiteral("MAX"),
                                                             {QStringLiteral("CB_TRANTYPE_ID"), QStringLiteral("1")});
            break;
        case DocTypeNone: break;
        default: Prompt::current().error(InvalidDocTypeText); break;
        }
        if (sample > 0) ids = QString::number(sample);
    }
    FJob.OrderInStr = ids;
    PreviewTemplate(FJob, !ids.isEmpty(), false, QString());
}

void TfmDoTemplate::Child_NewExecute() { CopySelectedTemplate(); }
void TfmDoTemplate::N12Click() { CopySelectedTemplate(); }
void TfmDoTemplate::N13Click() { RenameSelectedTemplate(); }
void TfmDoTemplate::N15Click() { DeleteSelectedTemplate(); }

void TfmDoTemplate::CopySelectedTemplate() {
    if (!TemplateNodeSelected()) return;
    TFolderTree::Node from = TreeView1.Selected();
    const int fromId = TreeView1.Data(from).ID;
    TreeView1.Select(TreeView1.ParentOf(from));
    QString name;
    int newId = 0;
    bool copied = false;
    {
        // The new node and the copied template go in together or not at all.
        TTransaction tx(DataModule().SQLConn_Main());
        try {
            if (TreeViewNewFolder(DataModule(), TreeView1, FTableName, FTVCountField, QStringLiteral("Template Name"), false,
                                  name, newId)) {
                CopyDoTemplate(DataModule(), fromId, newId, name);
                tx.commit();
                copied = true;
            }
        } catch (...) {
            tx.rollback();
            LoadTree();  // the node the failed copy added goes from the tree too
            throw;
        }
    }
    if (!copied) {
        // Cancelled: the node after the tree's top node again.
        TreeView1.Select(TreeView1.GetNext(TreeView1.Root()));
        return;
    }
    MarkTemplateMenusForRebuild();
    SelectTreeNodeById(TreeView1, newId);
}

void TfmDoTemplate::RenameSelectedTemplate() {
    TFolderTree::Node n = TreeView1.Selected();
    if (!n) return;
    if (TreeView1.HasChildren(n)) {
        Prompt::current().error(QStringLiteral("Selected folder is system folder, cannot modify."));
        return;
    }
    TTransaction tx(DataModule().SQLConn_Main());
    TreeViewRenameFolder(DataModule(), TreeView1, FTableName, FTVCountField, FTVShowCount);
    const TTreeNodeData d = TreeView1.Data(n);
    ExecSql(DataModule().SQLConn_Main(), QStringLiteral("UPDATE SO_DOTEMPLATE SET NAME=? WHERE SYS_TREEVIEW_ID=?"), {d.Caption, d.ID});
    tx.commit();
    MarkTemplateMenusForRebuild();
    TreeView1Change(n);
}

void TfmDoTemplate::DeleteSelectedTemplate() {
    if (!TemplateNodeSelected()) return;
    int id = 0;
    bool deleted = false;
    {
        TTransaction tx(DataModule().SQLConn_Main());
        try {
            if (TreeViewDeleteFolder(DataModule(), TreeView1, FTableName, true, id)) {
                DeleteDoTemplate(DataModule(), id);
                tx.commit();
                deleted = true;
            }
        } catch (...) {
            tx.rollback();
            LoadTree();
            throw;
        }
    }
    if (!deleted) return;
    MarkTemplateMenusForRebuild();
    FJob = TDoPrintJob(DataModule());
    ShowTemplate();
}

void InstallPrintHooks(TfmDoTemplate& fm) {
    static TSubscription print;
    print = ChildFormHooks().PrintTemplate.Subscribe(
        {}, [&fm](TfmChild&, qint64 templateId, const QString& ids) { fm.PrintDocuments(templateId, ids); });
}
