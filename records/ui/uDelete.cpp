/*
 * Asks the user before a record is deleted, showing the dependent records as a stack of captioned
 * grids, one for each section that Core finds. DeleteRecordWithDependencies is the way in: it
 * fills the dialog, skips it when there is no need to ask, and returns the answer. The OK button
 * and its handler both depend on Core.DeleteAllowed. InstallDeleteDependencyHooks connects this
 * question, and the separate step that deletes the dependents, to the program's shared hooks.
 */
#include "records/ui/uDelete.h"
#include "core/uDmMain.h"
#include "records/uChildCore.h"
#include "records/ui/uDbGrid.h"
#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TfmDelete::TfmDelete(TdmMain& dm, const QString& table, const QString& name, qint64 id, QWidget* parent)
    : TfmDialog(parent), Core(dm, table, id) {
    setObjectName(QStringLiteral("fmDelete"));
    setWindowTitle(QStringLiteral("Delete Record") + QStringLiteral(":") + name);
    setModal(true);
    lbNotes->setText(QStringLiteral("Deleting this record will have the following effects"));
    BitBtn1->setText(QStringLiteral("Ok"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    pnSections = new QSplitter(Qt::Vertical, pnClient);
    pnSections->setObjectName(QStringLiteral("pnSections"));
    // Keeps the user from dragging a section's height down to nothing and losing sight of it.
    pnSections->setChildrenCollapsible(false);
    ClientLayout->addWidget(pnSections);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmDelete::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfmDelete::BitBtn2Click);
    SetFormSize(640, 480);
}

// Any value outside 0 to 2, negative ones included, comes out red.
QColor TfmDelete::GetDelTypeColor(int aType) {
    switch (aType) {
    case 0: return QColor(0, 128, 0);    // green
    case 1: return QColor(128, 128, 0);  // olive
    case 2: return QColor(128, 0, 128);  // purple
    default: return QColor(255, 0, 0);   // red
    }
}

// Call once before exec. The sections are built even when the result is false, and the result only
// says whether the dialog has to be shown.
bool TfmDelete::PopulateSubDependenciesNeedToShowForm() {
    const bool show = Core.PopulateSubDependenciesNeedToShowForm();
    for (const TDependencySection& s : Core.Sections) AddSection(s);
    BitBtn1->setEnabled(Core.DeleteAllowed());
    LayoutSections();
    return show;
}

void TfmDelete::AddSection(const TDependencySection& s) {
    const QColor colour = GetDelTypeColor(s.Dep.DelType);
    auto* box = new QWidget(pnSections);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    auto* caption = new QLabel(s.Caption, box);
    // Captions and grids are added in pairs, so the same index in both lists belongs to one
    // section; LayoutSections counts on that.
    caption->setObjectName(QStringLiteral("lbSection%1").arg(SectionCaptions.size()));
    caption->setWordWrap(true);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::WindowText, colour);
    caption->setPalette(pal);
    lay->addWidget(caption);

    auto* grid = new TDBGrid(box);
    grid->setObjectName(QStringLiteral("gridSection%1").arg(SectionGrids.size()));
    // The grid only borrows the dataset; the section in Core goes on owning it, so Core.Sections
    // must not be emptied while the grids are in use.
    grid->SetDataSet(s.CDS.get());
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette gp = grid->palette();
    gp.setColor(QPalette::Text, colour);
    grid->setPalette(gp);
    QPalette hp = grid->horizontalHeader()->palette();
    hp.setColor(QPalette::ButtonText, colour);
    hp.setColor(QPalette::WindowText, colour);
    grid->horizontalHeader()->setPalette(hp);
    // Widths are in characters.
    const int ch = grid->fontMetrics().averageCharWidth();
    TGridLayout layout{{QStringLiteral("ID"), QString(), 40, false}};
    const TClientDataSet& cds = *s.CDS;
    // Fields are taken by position: field 1 and field 2 get the two configured titles and widths.
    // A width of 30 at 7 pixels a character gives 210, and a width of 0 still gets one character.
    if (cds.FieldCount() > 1)
        layout.push_back({cds.Fields(1)->FieldName(), s.Dep.FNameTitle1, std::max(1, s.Dep.FNameWidth1) * ch, true});
    if (cds.FieldCount() > 2)
        layout.push_back({cds.Fields(2)->FieldName(), s.Dep.FNameTitle2, std::max(1, s.Dep.FNameWidth2) * ch, true});
    grid->ApplyLayout(layout);
    // The stored widths are a minimum: a title or a value is never shown cut.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int stored = grid->columnWidth(c);
        grid->resizeColumnToContents(c);
        // Fitting to contents may also shrink a column. With 210 stored, contents of 150 go back
        // to 210, while contents of 260 stay at 260.
        if (grid->columnWidth(c) < stored) grid->setColumnWidth(c, stored);
    }
    lay->addWidget(grid, 1);

    pnSections->addWidget(box);
    SectionCaptions.push_back(caption);
    SectionGrids.push_back(grid);
}

void TfmDelete::LayoutSections() {
    const int n = static_cast<int>(SectionGrids.size());
    if (n == 0) return;
    const int panel = pnSections->height();
    const int gridHeight = std::max(0, DeleteSectionGridHeight(panel, n));
    // Caption over grid, top to bottom; the last section takes what is left.
    QList<int> sizes;
    int used = 0;
    for (int i = 0; i < n - 1; ++i) {
        const QLabel* caption = SectionCaptions[static_cast<size_t>(i)];
        // Captions wrap, so their height depends on the panel's width.
        const int captionHeight = caption->hasHeightForWidth() ? caption->heightForWidth(pnSections->width())
                                                               : caption->sizeHint().height();
        const int h = captionHeight + caption->parentWidget()->layout()->spacing() + gridHeight;
        sizes << h;
        // The handle between two sections takes room too. With a panel of 400, a caption of 20,
        // spacing 2, grid height 150 and handle 5, the first of two sections gets 172, used
        // becomes 177 and the last gets 223.
        used += h + pnSections->handleWidth();
    }
    sizes << std::max(0, panel - used);
    pnSections->setSizes(sizes);
}

void TfmDelete::showEvent(QShowEvent* e) {
    TfmDialog::showEvent(e);
    // The splitter's height from before showing is not the final one, so the sizes are worked out
    // again here.
    LayoutSections();
}

void TfmDelete::BitBtn1Click() {
    if (!Core.DeleteAllowed()) return;
    Confirmed = true;
    accept();
}

void TfmDelete::BitBtn2Click() {
    Confirmed = false;
    reject();
}

// True means the deletion may go ahead, either because no question was needed or because the user
// confirmed. Without a parent the active window is used, which is how the hook below calls it.
bool DeleteRecordWithDependencies(TdmMain& dm, const QString& table, const QString& name, qint64 id, QWidget* parent) {
    TfmDelete dlg(dm, table, name, id, parent ? parent : QApplication::activeWindow());
    if (!dlg.PopulateSubDependenciesNeedToShowForm()) return true;
    dlg.exec();
    return dlg.Confirmed;
}

void InstallDeleteDependencyHooks() {
    // Held for the program's life; a second install replaces them.
    static TSubscription confirm, dependents;
    TDeleteDependencyHooks& hooks = DeleteDependencyHooks();
    confirm = hooks.Confirm.Subscribe({}, [](TdmMain& dm, const QString& table, const QString& name, qint64 id) {
        return DeleteRecordWithDependencies(dm, table, name, id);
    });
    // Kept apart from the question above: this one shows no dialog and works on the main
    // connection.
    dependents = hooks.DeleteDependents.Subscribe({}, [](TdmMain& dm, const QString& table, qint64 id) {
        DeleteSubDependencies(dm.SQLConn_Main(), table, id);
    });
}
