/*
 * Runs the template designer: a tree of templates, a page with one label per field, and panels for
 * the page and the field. Selecting a template loads FJob, and BuildSurface lays the page out from
 * it. Drags and fonts are written to the database at once, while panel values wait in Child_CDS
 * and Sub_CDS until Apply or the save question. ReloadTemplate then reads the template again and
 * rebuilds the page. FFilling, FTreeBusy and FRevertingFolder silence handlers while code changes
 * controls or the tree.
 */
#include "templates/ui/uDoTemplate.h"
#include "core/ui/uDialogs.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uShellOpen.h"
#include "core/uTransaction.h"
#include "templates/ui/uDesignSurface.h"
#include "templates/ui/uDoTemplateField.h"
#include "templates/ui/uPreview.h"
#include <QDate>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const QString EditingText = QStringLiteral("Template in editing mode, save now?");
const QString SelectFieldFirstText = QStringLiteral("Please select a field (click on it) first.");
const QString CustomPaper = QStringLiteral("Custom");

// Counts the steps up to the top: a top node is 0, a node with two ancestors is 2, and no node at
// all gives -1.
int LevelOf(const TFolderTree& tree, TFolderTree::Node n) {
    int level = -1;
    for (; n; n = tree.ParentOf(n)) ++level;
    return level;
}

// Changes that were posted but not yet applied count as editing too, so a row back in the Browse
// state can still have something to save.
bool Editing(const TClientDataSet& ds) {
    return ds.Active() && (ds.State() == TDataSetState::Edit || ds.State() == TDataSetState::Insert || ds.ChangeCount() > 0);
}

// Post comes first because ChangeCount is read after it: the record still open must be among the
// changes that are applied.
void Save(TClientDataSet& ds) {
    if (!ds.Active()) return;
    if (ds.State() != TDataSetState::Browse) ds.Post();
    if (ds.ChangeCount() > 0) ds.ApplyUpdates();
}

// Cancel drops the values of the open record, CancelUpdates the changes posted earlier. Both are
// needed to get back to the rows as read.
void Discard(TClientDataSet& ds) {
    if (!ds.Active()) return;
    if (ds.State() != TDataSetState::Browse) ds.Cancel();
    ds.CancelUpdates();
}

// The range starts at 0, so the box shows a stored negative number as 0. The fill methods set
// FFilling so that such a clamped value is not taken for something the user typed.
QSpinBox* Spin(QWidget* parent, const char* name, int max, const QString& hint = QString()) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setToolTip(hint);
    return s;
}

// The platform's font dialog has no colour: this one has the colour names beside it.
class TfmFontColor : public QDialog {
public:
    TfmFontColor(const TFontChoice& current, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("fmFontColor"));
        setWindowTitle(QStringLiteral("Font"));
        auto* lay = new QVBoxLayout(this);
        Fonts = new QFontDialog(current.Font, this);
        // The font dialog is embedded as an ordinary child: a native dialog could not be placed in
        // the layout, and its own buttons would stand beside the OK and Cancel added below.
        Fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        Fonts->setWindowFlags(Qt::Widget);
        lay->addWidget(Fonts);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Color"), this));
        Colors = new QComboBox(this);
        Colors->setObjectName(QStringLiteral("cbFontColor"));
        for (const QString& name : ColorNames()) {
            QPixmap swatch(14, 14);
            swatch.fill(ColorOfName(name));
            Colors->addItem(QIcon(swatch), name);
        }
        // The stored name as it reads: an unknown or empty name is the window text's colour.
        QString shown = ColorName(ColorOfName(current.ColorName));
        // A colour that has no name is listed as None. A name the list does not hold falls back to
        // Black.
        if (shown.isEmpty()) shown = QStringLiteral("None");
        const int at = Colors->findText(shown);
        Colors->setCurrentIndex(at >= 0 ? at : Colors->findText(QStringLiteral("Black")));
        row->addWidget(Colors, 1);
        // Taken from the controls after both are filled, not from the choice passed in: the dialog
        // may show a close match for a missing font, and that alone must not count as a change.
        FShownFont = Fonts->currentFont();
        FShownColor = Colors->currentText();
        lay->addLayout(row);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        lay->addWidget(buttons);
    }
    QFontDialog* Fonts;
    QComboBox* Colors;
    // Whether the user chose anything else than the dialog first showed.
    bool Changed() const {
        // Compares single attributes rather than whole QFont objects, so a difference in other
        // font settings does not count as a choice.
        const QFont f = Fonts->currentFont();
        return f.family() != FShownFont.family() || f.pointSizeF() != FShownFont.pointSizeF() || f.bold() != FShownFont.bold() ||
               f.italic() != FShownFont.italic() || f.underline() != FShownFont.underline() ||
               f.strikeOut() != FShownFont.strikeOut() || Colors->currentText() != FShownColor;
    }

private:
    QFont FShownFont;
    QString FShownColor;
};

// Writing the choice would store what the row holds already.
bool SameFont(const TDoTemplateField& f, const TFontChoice& c) {
    // Sizes are compared in whole points, as ApplyFont stores them: 9.4 and 9 are the same. The
    // new colour is brought to its stored name first, so a row holding an unknown colour name
    // counts as different.
    const QFont now = FieldFont(f);
    return c.Font.family() == now.family() && std::lround(c.Font.pointSizeF()) == std::lround(now.pointSizeF()) &&
           FontStyleName(c.Font) == FontStyleName(now) && ColorName(ColorOfName(c.ColorName)) == f.FontColor.trimmed();
}
}  // namespace

TfmDoTemplate::TfmDoTemplate(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent), FJob(dm) {
    Configure({.Name = "fmDoTemplate", .Caption = "Templates", .Mode = 6, .Table = "SO_DOTEMPLATE", .NameField = "NAME",
               .FilterField = "NOT APPLICABLE", .TreeCountField = "", .TreeShowCount = false});
    TreeView1.Tag = 1;
    // Only the tree and the template: no list, no record buttons.
    for (QToolButton* b : {btnSave, btnCancel, btnDel, btnFilter, btnFind}) SetToolButtonVisible(b, false);
    StatusBar1->hide();
    pnBottom->hide();
    DBGrid1->hide();
    btnNew->setText(QStringLiteral("Copy"));
    btnNew->setToolTip(QStringLiteral("Copy Selected Template To New"));

    N12->setText(QStringLiteral("Copy Selected Template To New"));
    N15->setText(QStringLiteral("Delete Selected Template"));
    connect(PopupTreeView, &QMenu::aboutToShow, this, Guarded([this] {
        // Worked out each time the menu opens, since the selection may have moved since the last
        // time. Copy, rename and delete are offered on template nodes only.
        const bool onTemplate = TemplateNodeSelected();
        for (QAction* a : {N12, N13, N15}) a->setEnabled(onTemplate);
    }));
    BuildDesigner();
    InitControls();
    // Esc drops the panels' edits; the record form's own Esc (its hidden Cancel) is not ours.
    for (QShortcut* sc : findChildren<QShortcut*>())
        if (sc->key() == QKeySequence(Qt::Key_Escape)) sc->setEnabled(false);
    // Qt reports two enabled shortcuts with the same key as ambiguous and activates neither, which
    // is why the others are switched off. This one is created after that loop, which would
    // otherwise disable it as well. Its context covers the children, so Esc also works while a box
    // in a panel has the focus.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, Guarded([this] { EscapeEdit(); }));
}

TfmDoTemplate::~TfmDoTemplate() {
    // The panels go with the window's children, after this object's own part is gone.
    pnFieldProperty->removeEventFilter(this);
    pnPageProperty->removeEventFilter(this);
}

void TfmDoTemplate::BuildDesigner() {
    // Toolbar: Preview, Set Fonts, Set Fields, Show Property after "Copy".
    QAction* before = ToolBar2->actions().value(1);
    // Each button goes in before the same action, so the buttons stand in the order of the calls.
    // With fewer than two actions on the toolbar, before is null and the button is added at the
    // end.
    auto toolButton = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(ToolBar2);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ToolBar2->insertWidget(before, b);
        return b;
    };
    btnPreview = toolButton("btnPreview", QStringLiteral("Preview"));
    btnSetFonts = toolButton("btnSetFonts", QStringLiteral("Set Fonts"));
    btnSetFields = toolButton("btnSetFields", QStringLiteral("Set Fields"));
    btnShowProperty = toolButton("btnShowProperty", QStringLiteral("Show Property"));
    mnuSetFonts = new QMenu(btnSetFonts);
    mnuSetFonts->setObjectName(QStringLiteral("mnuSetFonts"));
    actFontsSelected = mnuSetFonts->addAction(QStringLiteral("Set Fonts for Selected Field"));
    actFontsAll = mnuSetFonts->addAction(QStringLiteral("Set Fonts for All Fields"));
    btnSetFonts->setMenu(mnuSetFonts);
    // The button has no action of its own; a click opens the menu at once.
    btnSetFonts->setPopupMode(QToolButton::InstantPopup);
    mnuSetFields = new QMenu(btnSetFields);
    mnuSetFields->setObjectName(QStringLiteral("mnuSetFields"));
    actAllFields = mnuSetFields->addAction(QStringLiteral("All Fields"));
    actAddField = mnuSetFields->addAction(QStringLiteral("Add One Field"));
    actEditField = mnuSetFields->addAction(QStringLiteral("Edit Field"));
    btnSetFields->setMenu(mnuSetFields);
    btnSetFields->setPopupMode(QToolButton::InstantPopup);
    connect(btnPreview, &QToolButton::clicked, this, Guarded([this] { btnPreviewClick(); }));
    connect(btnShowProperty, &QToolButton::clicked, this, Guarded([this] { ShowPageProperty(); }));
    connect(actFontsSelected, &QAction::triggered, this, Guarded([this] { SetFontsForSelectedField(); }));
    connect(actFontsAll, &QAction::triggered, this, Guarded([this] { SetFontsForAllFields(); }));
    connect(actAllFields, &QAction::triggered, this, Guarded([this] { btnSetupClick(); }));
    connect(actAddField, &QAction::triggered, this, Guarded([this] { editField(true); }));
    connect(actEditField, &QAction::triggered, this, Guarded([this] { editField(false); }));

    // The page in a scroller, the property panels beside it.
    pnPage = new QWidget(PanelRight);
    pnPage->setObjectName(QStringLiteral("pnPage"));
    auto* lay = new QHBoxLayout(pnPage);
    lay->setContentsMargins(0, 0, 0, 0);
    sbPage = new QScrollArea(pnPage);
    sbPage->setObjectName(QStringLiteral("sbPage"));
    sbPage->setBackgroundRole(QPalette::Dark);
    sbPage->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // a panel appearing beside it never moves the page
    // Bands, splitters and handles all start as children of the surface. ShowNodes later moves the
    // handles into the band of the selected label, so that both use the same coordinates.
    pnSurface = new TDesignSurface(this, sbPage);
    pnHeader = new TDesignBand(QStringLiteral("Header"), pnSurface);
    pnDetail = new TDesignBand(QStringLiteral("Detail"), pnSurface);
    pnFooter = new TDesignBand(QStringLiteral("Footer"), pnSurface);
    splHeader = new TBandSplitter(this, true, pnSurface);
    splFooter = new TBandSplitter(this, false, pnSurface);
    // The index given here is the one NodePoint and ResizeByNode understand, so the position in
    // FNodes and the handle's index must stay the same.
    for (int i = 0; i < NodeCount; ++i) FNodes[i] = new TDesignNode(this, i, pnSurface);
    sbPage->setWidget(pnSurface);
    // The page keeps its size in pixels and is scrolled; a resizable widget would be stretched to
    // the view.
    sbPage->setWidgetResizable(false);
    lay->addWidget(sbPage, 1);

    auto* side = sbProperty = new QScrollArea(pnPage);
    side->setObjectName(QStringLiteral("sbProperty"));
    side->setWidgetResizable(true);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(side);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(4, 0, 4, 0);
    col->addWidget(BuildFieldProperty());
    col->addWidget(BuildPageProperty());
    col->addStretch(1);
    side->setWidget(column);
    // As wide as the panels want, with room for the scroll bar: never cut at the right.
    col->setSpacing(4);
    // Measured before the panels are hidden below: a layout gives hidden widgets no room, and the
    // column would come out too narrow. The horizontal scroll bar is off, so the width has to fit.
    side->setFixedWidth(column->sizeHint().width() + side->verticalScrollBar()->sizeHint().width() + 2);
    lay->addWidget(side);
    pnFieldProperty->hide();
    pnPageProperty->hide();
    sbProperty->hide();
    // The page takes the room the panels leave.
    for (QWidget* panel : {static_cast<QWidget*>(pnFieldProperty), static_cast<QWidget*>(pnPageProperty)})
        panel->installEventFilter(this);

    if (auto* right = qobject_cast<QVBoxLayout*>(PanelRight->layout())) right->addWidget(pnPage, 1);
    pnPage->hide();
    connect(Splitter1, &QSplitter::splitterMoved, this, Guarded([this](int, int) { HideNodes(); }));
}

// Builds the controls first and connects them at the end, so adding the paper sizes does not reach
// PageValueChanged. Each control is tied to one column of the template row; the buttons work on
// the row as a whole.
QWidget* TfmDoTemplate::BuildPageProperty() {
    pnPageProperty = new QGroupBox(QStringLiteral("Page"), this);
    pnPageProperty->setObjectName(QStringLiteral("pnPageProperty"));
    auto* lay = new QVBoxLayout(pnPageProperty);
    auto* form = new QFormLayout;
    cbPaperSize = new QComboBox(pnPageProperty);
    cbPaperSize->setObjectName(QStringLiteral("cbPaperSize"));
    cbPaperSize->addItems(PaperSizeNames());
    // UpdatePagePanelState compares the chosen text with this name to show the width and height
    // boxes, so the entry has to exist.
    if (!PaperSizeNames().contains(CustomPaper)) cbPaperSize->addItem(CustomPaper);
    form->addRow(QStringLiteral("Paper Size"), cbPaperSize);
    lay->addLayout(form);
    gbCustomSize = new QGroupBox(pnPageProperty);
    gbCustomSize->setObjectName(QStringLiteral("gbCustomSize"));
    auto* custom = new QFormLayout(gbCustomSize);
    edPageWidth = Spin(gbCustomSize, "edPageWidth", 20000, QStringLiteral("In Pixels"));
    edPageHeight = Spin(gbCustomSize, "edPageHeight", 20000, QStringLiteral("In Pixels"));
    custom->addRow(QStringLiteral("Width"), edPageWidth);
    custom->addRow(QStringLiteral("Height"), edPageHeight);
    lay->addWidget(gbCustomSize);
    auto* form2 = new QFormLayout;
    edHeaderHeight = Spin(pnPageProperty, "edHeaderHeight", 20000, QStringLiteral("In Pixels"));
    edFooterHeight = Spin(pnPageProperty, "edFooterHeight", 20000, QStringLiteral("In Pixels"));
    edLineCount = Spin(pnPageProperty, "edLineCount", 1000, QStringLiteral("How many item lines to print within the Detail area"));
    form2->addRow(QStringLiteral("Header Height"), edHeaderHeight);
    form2->addRow(QStringLiteral("Footer Height"), edFooterHeight);
    form2->addRow(QStringLiteral("Items per Page"), edLineCount);
    lay->addLayout(form2);
    lbNoDetail = new QLabel(QStringLiteral("Header and footer leave no room for the Detail area: this template cannot print."),
                            pnPageProperty);
    lbNoDetail->setObjectName(QStringLiteral("lbNoDetail"));
    lbNoDetail->setWordWrap(true);
    lbNoDetail->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbNoDetail->hide();
    lay->addWidget(lbNoDetail);
    // Both radio buttons have the same parent, so Qt keeps exactly one of them checked once one
    // has been chosen. That is why only Portrait is connected below: choosing Landscape switches
    // it off and writes 0.
    rbPortrait = new QRadioButton(QStringLiteral("Portrait Orientation"), pnPageProperty);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("Landscape Orientation"), pnPageProperty);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    lay->addWidget(rbPortrait);
    lay->addWidget(rbLandscape);
    btnPageApply1 = new QPushButton(QStringLiteral("Apply"), pnPageProperty);
    btnPageApply1->setObjectName(QStringLiteral("btnPageApply1"));
    lay->addWidget(btnPageApply1);
    cbPrintImg = new QCheckBox(QStringLiteral("Backgroud Image"), pnPageProperty);
    cbPrintImg->setObjectName(QStringLiteral("cbPrintImg"));
    lay->addWidget(cbPrintImg);
    gbImage = new QGroupBox(pnPageProperty);
    gbImage->setObjectName(QStringLiteral("gbImage"));
    auto* img = new QVBoxLayout(gbImage);
    auto* fileRow = new QHBoxLayout;
    edFileName = new QLineEdit(gbImage);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setToolTip(QStringLiteral("Image file name"));
    btnBrowseImage = new QPushButton(QStringLiteral("..."), gbImage);
    btnBrowseImage->setObjectName(QStringLiteral("btnBrowseImage"));
    btnBrowseImage->setToolTip(QStringLiteral("Browse Image File"));
    btnBrowseImage->setFixedWidth(28);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btnBrowseImage);
    img->addLayout(fileRow);
    auto* imgButtons = new QHBoxLayout;
    btnEditImage = new QPushButton(QStringLiteral("Edit"), gbImage);
    btnEditImage->setObjectName(QStringLiteral("btnEditImage"));
    btnViewImage = new QPushButton(QStringLiteral("View"), gbImage);
    btnViewImage->setObjectName(QStringLiteral("btnViewImage"));
    btnViewImage->setToolTip(QStringLiteral("System will open the image file using your computer's default image editor"));
    imgButtons->addWidget(btnEditImage);
    imgButtons->addWidget(btnViewImage);
    img->addLayout(imgButtons);
    lay->addWidget(gbImage);
    auto* bottom = new QHBoxLayout;
    btnPageApply2 = new QPushButton(QStringLiteral("Apply"), pnPageProperty);
    btnPageApply2->setObjectName(QStringLiteral("btnPageApply2"));
    btnHideProperty = new QPushButton(QStringLiteral("Hide"), pnPageProperty);
    btnHideProperty->setObjectName(QStringLiteral("btnHideProperty"));
    bottom->addWidget(btnPageApply2);
    bottom->addWidget(btnHideProperty);
    lay->addLayout(bottom);

    connect(cbPaperSize, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString& s) { PageValueChanged(QStringLiteral("PAPERSIZE"), s); }));
    // Captures the column name as a bare pointer. That holds because the calls below pass string
    // literals, which last as long as the program; a temporary string would not.
    auto spin = [this](QSpinBox* s, const char* column) {
        connect(s, &QSpinBox::valueChanged, this,
                Guarded([this, column](int v) { PageValueChanged(QLatin1String(column), v); }));
    };
    spin(edPageWidth, "PAGE_WIDTH");
    spin(edPageHeight, "PAGE_HEIGHT");
    spin(edHeaderHeight, "HEADER_HEIGHT");
    spin(edFooterHeight, "FOOTER_HEIGHT");
    spin(edLineCount, "LINECOUNT");
    connect(rbPortrait, &QRadioButton::toggled, this,
            Guarded([this](bool on) { PageValueChanged(QStringLiteral("ORIENTATION"), on ? 1 : 0); }));
    connect(cbPrintImg, &QCheckBox::toggled, this,
            Guarded([this](bool on) { PageValueChanged(QStringLiteral("PRINTIMG"), on ? 1 : 0); }));
    connect(edFileName, &QLineEdit::textChanged, this,
            Guarded([this](const QString& s) { PageValueChanged(QStringLiteral("FILENAME"), s); }));
    // Both Apply buttons, above and below the image part, do the same: they save the whole row,
    // not only the values next to them.
    connect(btnPageApply1, &QPushButton::clicked, this, Guarded([this] { btnPageApplyClick(); }));
    connect(btnPageApply2, &QPushButton::clicked, this, Guarded([this] { btnPageApplyClick(); }));
    connect(btnHideProperty, &QPushButton::clicked, this, Guarded([this] { HidePageProperty(); }));
    connect(btnBrowseImage, &QPushButton::clicked, this, Guarded([this] { btnBrowseImageClick(); }));
    connect(btnEditImage, &QPushButton::clicked, this, Guarded([this] { btnEditImageClick(); }));
    connect(btnViewImage, &QPushButton::clicked, this, Guarded([this] { btnViewImageClick(); }));
    return pnPageProperty;
}

// Built like the page panel, with the signals connected last. Edits go through FieldValueChanged
// into the current row of Sub_CDS, so the dataset must stand on the field whose title the panel
// shows.
QWidget* TfmDoTemplate::BuildFieldProperty() {
    pnFieldProperty = new QGroupBox(this);
    pnFieldProperty->setObjectName(QStringLiteral("pnFieldProperty"));
    auto* lay = new QVBoxLayout(pnFieldProperty);
    btnSetFieldFont = new QPushButton(QStringLiteral("Set Field Font"), pnFieldProperty);
    btnSetFieldFont->setObjectName(QStringLiteral("btnSetFieldFont"));
    lay->addWidget(btnSetFieldFont);
    auto* form = new QFormLayout;
    edFieldTop = Spin(pnFieldProperty, "edFieldTop", 20000);
    edFieldLeft = Spin(pnFieldProperty, "edFieldLeft", 20000);
    edFormat = new QLineEdit(pnFieldProperty);
    edFormat->setObjectName(QStringLiteral("edFormat"));
    cbBand = new QComboBox(pnFieldProperty);
    cbBand->setObjectName(QStringLiteral("cbBand"));
    cbBand->addItems(BandNames());
    form->addRow(QStringLiteral("Top"), edFieldTop);
    form->addRow(QStringLiteral("Left"), edFieldLeft);
    form->addRow(QStringLiteral("Format"), edFormat);
    form->addRow(QStringLiteral("In Band"), cbBand);
    lay->addLayout(form);
    cbWordWrap = new QCheckBox(QStringLiteral("Wrap Words"), pnFieldProperty);
    cbWordWrap->setObjectName(QStringLiteral("cbWordWrap"));
    cbRightAdj = new QCheckBox(QStringLiteral("Right Adjusted"), pnFieldProperty);
    cbRightAdj->setObjectName(QStringLiteral("cbRightAdj"));
    cbVisible = new QCheckBox(QStringLiteral("Visible"), pnFieldProperty);
    cbVisible->setObjectName(QStringLiteral("cbVisible"));
    cbVisible->setToolTip(QStringLiteral("To make a field visible again, click Fields in the menu bar"));
    lay->addWidget(cbWordWrap);
    lay->addWidget(cbRightAdj);
    lay->addWidget(cbVisible);
    btnFieldApply = new QPushButton(QStringLiteral("Apply"), pnFieldProperty);
    btnFieldApply->setObjectName(QStringLiteral("btnFieldApply"));
    lay->addWidget(btnFieldApply);

    connect(btnSetFieldFont, &QPushButton::clicked, this, Guarded([this] { SetFontsForSelectedField(); }));
    connect(edFieldTop, &QSpinBox::valueChanged, this, Guarded([this](int v) { FieldValueChanged(QStringLiteral("TOP"), v); }));
    connect(edFieldLeft, &QSpinBox::valueChanged, this, Guarded([this](int v) { FieldValueChanged(QStringLiteral("LEFT"), v); }));
    connect(edFormat, &QLineEdit::textChanged, this,
            Guarded([this](const QString& s) { FieldValueChanged(QStringLiteral("FORMATSTR"), s); }));
    // Choosing a band changes only the row. The label moves when btnFieldApplyClick sees that the
    // row's band and the label's band differ.
    connect(cbBand, &QComboBox::currentTextChanged, this,
            Guarded([this](const QString& s) { FieldValueChanged(QStringLiteral("GROUPNAME"), s); }));
    connect(cbWordWrap, &QCheckBox::toggled, this, Guarded([this](bool on) { FieldValueChanged(QStringLiteral("WORDWRAP"), on ? 1 : 0); }));
    connect(cbRightAdj, &QCheckBox::toggled, this, Guarded([this](bool on) { FieldValueChanged(QStringLiteral("RIGHTADJ"), on ? 1 : 0); }));
    connect(cbVisible, &QCheckBox::toggled, this, Guarded([this](bool on) { FieldValueChanged(QStringLiteral("VISIBLE"), on ? 1 : 0); }));
    connect(btnFieldApply, &QPushButton::clicked, this, Guarded([this] { btnFieldApplyClick(); }));
    return pnFieldProperty;
}

// Templates are the nodes on the third level, counted from 0. Nodes above them are folders, for
// which no template is loaded and no copy or delete is started.
bool TfmDoTemplate::TemplateNodeSelected() const {
    return LevelOf(TreeView1, TreeView1.Selected()) == 2;
}

// ---------------------------------------------------------------------------------------------
// Selecting a template
// ---------------------------------------------------------------------------------------------
bool TfmDoTemplate::TemplateEditing() const { return Editing(Child_CDS) || Editing(Sub_CDS); }

void TfmDoTemplate::SaveTemplateEdits() {
    Save(Child_CDS);
    Save(Sub_CDS);
}

void TfmDoTemplate::DiscardTemplateEdits() {
    Discard(Child_CDS);
    Discard(Sub_CDS);
}

// Settles pending edits before the template is left or replaced. True means that nothing is
// pending any more and the caller may go on; answering no drops the edits and is true as well.
// False, or an exception from the save, means the caller must stop.
bool TfmDoTemplate::LeaveEdit() {
    if (!TemplateEditing()) return true;
    if (!Prompt::current().confirm(EditingText)) {
        EscapeEdit();
        return true;
    }
    // The result is tested again rather than assumed, so edits that are still pending after the
    // save keep the caller from going on.
    ApplyPendingEdits();
    return !TemplateEditing();
}

void TfmDoTemplate::ApplyPendingEdits() {
    // Saved as the panels' Apply saves them: the label follows, a band move starts at (0, 0).
    if (Editing(Sub_CDS) && !Sub_CDS.IsEmpty() &&
        (Sub_CDS.State() != TDataSetState::Browse || Sub_CDS.UpdateStatus() != TUpdateStatus::Unmodified))
        btnFieldApplyClick();
    if (Editing(Child_CDS) && !Child_CDS.IsEmpty()) btnPageApplyClick();
    // Catches what the two Apply calls leave behind, such as a posted change on a field row other
    // than the current one when the current row is unchanged.
    if (TemplateEditing()) {
        SaveTemplateEdits();
        ReloadTemplate(FCurrentLabel ? FCurrentLabel->FieldId() : 0);
    }
}

void TfmDoTemplate::EscapeEdit() {
    if (!TemplateEditing()) return;
    // Noted before the discard, while the dataset still stands on the field being edited. It is 0
    // when the panel is hidden, so dropping edits does not open a panel that was closed.
    const qint64 fieldId =
        !pnFieldProperty->isHidden() && Sub_CDS.Active() && !Sub_CDS.IsEmpty() ? Sub_CDS.Value(QStringLiteral("ID")).toLongLong() : 0;
    DiscardTemplateEdits();
    // The panels show the rows as stored again.
    FillPageProperty();
    if (fieldId > 0) ShowFieldProperty(fieldId);
}

// The flag starts as false, so a LeaveEdit that does not finish counts as not left.
bool TfmDoTemplate::ConfirmLeave() {
    bool left = false;
    GuardCall([this, &left] { left = LeaveEdit(); });
    return left;
}

// Undoes what the base class does to the areas on a change of state: in this window the page and
// the tree stay usable during an edit. It must therefore run after the base handler. The toolbar
// alone depends on whether a template is loaded.
void TfmDoTemplate::KeepDesignerUsable() {
    SetAreaStatus(true, true, QString());
    ToolBar2->setEnabled(FJob.Loaded());
}

void TfmDoTemplate::Child_DSStateChange() {
    TfmChild::Child_DSStateChange();
    KeepDesignerUsable();
}

void TfmDoTemplate::Sub_DSStateChange() {
    TfmChild::Sub_DSStateChange();
    KeepDesignerUsable();
}

// The tree and Copy stay enabled while a row is being edited, because TreeView1Change and
// CopySelectedTemplate ask about the pending edits themselves.
void TfmDoTemplate::SetTopBtnStatus() {
    TfmChild::SetTopBtnStatus();
    PanelLeft->setEnabled(true);
    btnNew->setEnabled(true);
    btnHelp->setEnabled(true);
}

// Only remembers the choice. The type is kept with the IDs because invoice, receipt and customer
// IDs are plain numbers that could be mistaken for one another; PreviewIds compares it with the
// loaded template.
void TfmDoTemplate::DocumentsChosen(int docType, const QString& ids) {
    OrderInStr = ids;
    FOrderDocType = docType;
}

void TfmDoTemplate::TreeView1Change(QStandardItem* node) {
    // FRevertingFolder is set while a refused move is taken back, FTreeBusy while a copy or delete
    // moves the selection. Handling those steps would ask about the edits again or load a template
    // that is half written.
    if (FRevertingFolder || FTreeBusy) return;
    // The pending changes belong to the template being left: asked about before it goes.
    if (TemplateEditing()) {
        // Both conditions are needed: the call must have finished, and LeaveEdit must have said
        // that nothing is pending.
        bool left = false;
        const bool saved = GuardCall([this, &left] { left = LeaveEdit(); }) && left;
        if (!saved) {
            // The save failed: stay on the template with its changes.
            if (FCurrentFolderId >= 0 && SelectedFolderId() != FCurrentFolderId) {
                // Selecting the old node runs this handler again. The flag makes that inner call
                // return at once.
                FRevertingFolder = true;
                SelectTreeNodeById(TreeView1, FCurrentFolderId);
                FRevertingFolder = false;
            }
            return;
        }
    }
    {
        // The folder's row and the template's rows read in one transaction: each commit is a
        // write to the database file.
        TTransaction tx(DataModule().SQLConn_Main());
        TfmChild::TreeView1Change(node);
        // Starts from an empty job, so a folder node or a failed load leaves nothing loaded and
        // ShowTemplate hides the page instead of keeping the last template.
        FJob = TDoPrintJob(DataModule());
        GuardCall([this] {
            if (Child_CDS.Active() && !Child_CDS.IsEmpty() && TemplateNodeSelected())
                FJob.LoadTemplate(Child_CDS.Value(QStringLiteral("DOCTYPE")).toInt(), Child_CDS.Value(QStringLiteral("ID")).toLongLong());
        });
        // The load and the commit are guarded separately, so the steps below still run and the
        // page matches what FJob holds.
        GuardCall([&] { tx.commit(); });
    }
    // The field rows are read when first edited: selecting a template only draws it.
    Sub_CDS.Close();
    pnFieldProperty->hide();
    ShowTemplate();
}

// Opens the field rows of the loaded template the first time they are needed, and leaves an open
// dataset as it is, with its position and edits. False means that no template is loaded.
// TreeView1Change closes the dataset, so the rows of one template are not taken for those of the
// next.
bool TfmDoTemplate::EnsureFieldRows() {
    if (Sub_CDS.Active()) return true;
    if (!FJob.Loaded()) return false;
    Sub_CDS.SetUpdateTable(QStringLiteral("SO_DOTEMPLATEFIELD"));
    Sub_CDS.SetKeyFields({QStringLiteral("ID")});
    // In this mode the old values of the changed columns are part of the UPDATE's condition.
    // Values written past the dataset must therefore be given to it with RefreshFieldAsRead, as
    // WriteBox and ApplyFont do, or a later save would look for values that are gone.
    Sub_CDS.SetUpdateMode(TUpdateMode::WhereChanged);
    Sub_CDS.SetParams({});
    Sub_CDS.SetCommandText(DoTemplateFieldsQuery(FJob.Template().ID));
    Sub_CDS.Open();
    return true;
}

// Left empty: EnsureFieldRows sets the table, the key and the query itself before it opens the
// dataset.
void TfmDoTemplate::Sub_CDSBeforeOpen() {}
void TfmDoTemplate::Sub_CDSAfterOpen() {}

// The page in whole pixels, from the paper, the orientation and the stored size. Without a
// template the QSize is invalid, so callers check FJob.Loaded() first or run only when a template
// is loaded.
QSize TfmDoTemplate::PageSize() const {
    if (!FJob.Loaded()) return QSize();
    const TDoTemplate& t = FJob.Template();
    return PageSizeOf(t.PaperSize, t.Orientation, t.PageWidth, t.PageHeight).toSize();
}

// Brings the widgets in line with FJob, whatever changed it. With nothing loaded, the handles go
// and the label pointer is cleared together with the labels, so no later mouse or panel step
// reaches a label that is about to be deleted.
void TfmDoTemplate::ShowTemplate() {
    const bool shown = FJob.Loaded();
    pnPage->setVisible(shown);
    ToolBar2->setEnabled(shown);
    if (!shown) {
        HideNodes();
        DropLabels();
        FCurrentLabel = nullptr;
        pnPageProperty->hide();
        return;
    }
    BuildSurface();
    FillPageProperty();
}

// Null for a name that is no band. BuildSurface puts such a field's label on the surface itself
// and keeps it hidden.
TDesignBand* TfmDoTemplate::BandOf(const QString& name) const {
    if (name == QLatin1String("Header")) return pnHeader;
    if (name == QLatin1String("Detail")) return pnDetail;
    if (name == QLatin1String("Footer")) return pnFooter;
    return nullptr;
}

// Lays out the page from FJob: surplus labels go, the bands and splitters get their places, and
// label i is given to field i. A label may stand for another field afterwards, so callers that
// want to keep a selection must remember the field ID, not the pointer.
void TfmDoTemplate::BuildSurface() {
    HideNodes();
    FCurrentLabel = nullptr;
    // Ends a drag that may still be going on; its label is about to get another place or another
    // field.
    inReposition = FNodePositioning = false;
    // The labels of the last layout are used again: creating and destroying hundreds of
    // widgets costs more than drawing them.
    const auto& fields = FJob.Fields();
    while (FLabels.size() > fields.size()) {
        TDesignLabel* extra = FLabels.back();
        FLabels.pop_back();
        extra->hide();
        // The name is cleared because the widget lives on until its deferred deletion, and a
        // search by name should not find it in the meantime.
        extra->setObjectName(QString());
        extra->deleteLater();  // its own mouse handler may be what got here
    }

    const TDoTemplate& t = FJob.Template();
    const QSize page = PageSize();
    const int h = std::max(0, t.HeaderHeight), f = std::max(0, t.FooterHeight);
    // The detail band takes what is left: a page of 1000 with 200 and 150 leaves 650. If header
    // and footer need more than the page, it is 0 and the surface grows to hold both, so they can
    // still be reached.
    const int d = std::max(0, page.height() - h - f);
    pnSurface->setFixedSize(page.width(), std::max(page.height(), h + f));
    pnHeader->setGeometry(0, 0, page.width(), h);
    pnDetail->setGeometry(0, h, page.width(), d);
    pnFooter->setGeometry(0, h + d, page.width(), f);
    std::shared_ptr<const TPicture> picture;
    if (t.PrintImg == 1) picture = TPicture::Load(TemplateImageFile(t.FileName));
    // One full-page picture: its top behind the header, its foot behind the footer.
    pnHeader->SetPicture(picture, 0);
    pnDetail->SetPicture(nullptr, 0);
    // Moves the picture up so that its foot lands in the footer: with a page of 1000 and a footer
    // of 150, it is drawn 850 pixels higher.
    pnFooter->SetPicture(picture, page.height() - f);
    // The header's line covers the last two pixels of the header, the footer's line the first two
    // of the footer. Both lie over the bands, so they are raised once the labels are in place.
    splHeader->setGeometry(0, std::max(0, h - 2), page.width(), 2);
    splFooter->setGeometry(0, h + d, page.width(), 2);

    FLabels.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const TDoTemplateField& field = fields[i];
        TDesignBand* band = BandOf(field.GroupName);
        QWidget* parent = band ? static_cast<QWidget*>(band) : pnSurface;
        TDesignLabel* label;
        if (i < FLabels.size()) {
            label = FLabels[i];
            label->SetFieldId(field.ID);
            // setParent hides a widget, even one that was visible before. The setVisible call at
            // the end of the loop brings it back.
            if (label->parentWidget() != parent) label->setParent(parent);
        } else {
            label = new TDesignLabel(this, field.ID, parent);
            FLabels.push_back(label);
        }
        // Styles and fields run in parallel: the same index belongs to the same field.
        const TTextStyle& style = FJob.Styles()[i];
        const QString text = FieldLabelText(field);
        label->SetContent(text, style);
        // Rows without a size (user-defined fields) are as large as their text.
        const bool sized = !field.Width.isNull() && field.Width.toInt() > 0 && !field.Height.isNull() && field.Height.toInt() > 0;
        // Text is measured only when a size is missing. Width and height fall back one by one: a
        // field with width 80 and no height keeps 80 and takes only its height from the text.
        const QSizeF measured = sized ? QSizeF() : MeasureText(text, style, 0);
        const int w = !field.Width.isNull() && field.Width.toInt() > 0 ? field.Width.toInt() : int(measured.width());
        const int ht = !field.Height.isNull() && field.Height.toInt() > 0 ? field.Height.toInt() : int(measured.height());
        label->setGeometry(field.Left.toInt(), field.Top.toInt(), std::max(1, w), std::max(1, ht));
        label->setVisible(field.Visible == 1 && band);
    }
    splHeader->raise();
    splFooter->raise();
    FBoxWriter.reset();  // prepared with the first movement
}

// Neither FCurrentLabel nor FCurrentNodeControl is touched here, so the caller has to clear both,
// as ShowTemplate does.
void TfmDoTemplate::DropLabels() {
    // A label may be the one whose mouse handler got here: it goes once its event is done.
    for (TDesignLabel* l : FLabels) {
        l->hide();
        l->setObjectName(QString());
        l->deleteLater();
    }
    FLabels.clear();
}

// Looks a field up by its ID after a rebuild, since BuildSurface hands the label widgets out anew.
// Null when the page has no label for it.
TDesignLabel* TfmDoTemplate::LabelOf(qint64 fieldId) const {
    for (TDesignLabel* l : FLabels)
        if (l->FieldId() == fieldId) return l;
    return nullptr;
}

// The index fits both Fields() and Styles(), but only until the next reload. It is -1 when the
// template has no such field.
int TfmDoTemplate::FieldIndexOf(qint64 fieldId) const {
    const auto& fields = FJob.Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].ID == fieldId) return int(i);
    return -1;
}

// Reads the template again after a write and rebuilds the page, then selects the field passed in,
// or none for 0. References into FJob and label pointers taken before this call no longer hold
// afterwards, so callers copy the IDs they still need.
void TfmDoTemplate::ReloadTemplate(qint64 keepFieldId) {
    if (!FJob.Loaded()) return;
    const qint64 id = FJob.Template().ID;
    // The new job starts empty, so the chosen documents are carried over by hand.
    const QString orderIds = FJob.OrderInStr;
    FJob = TDoPrintJob(DataModule());
    FJob.OrderInStr = orderIds;
    if (!FJob.LoadDoTemplateId(id)) {
        ShowTemplate();
        return;
    }
    // Read before the rebuild, because the panel is hidden below in any case and comes back only
    // if the field is still on the page.
    const bool fieldPanel = pnFieldProperty->isVisibleTo(this);
    ShowTemplate();
    pnFieldProperty->hide();
    TDesignLabel* keep = keepFieldId > 0 ? LabelOf(keepFieldId) : nullptr;
    // A field that was just made invisible has a hidden label; handles around it would stand on an
    // empty place.
    if (keep && !keep->isHidden()) {
        FCurrentLabel = keep;
        ShowNodes(keep);
        if (fieldPanel) ShowFieldProperty(keepFieldId);
    }
}

void TfmDoTemplate::RefreshLabels() {
    if (!EnsureFieldRows()) return;
    // The loop moves the dataset from row to row. The bookmark brings it back, so the property
    // panel still belongs to its field.
    const TBookmark at = Sub_CDS.Bookmark();
    for (TDesignLabel* label : FLabels) {
        if (!Sub_CDS.Locate(QStringLiteral("ID"), label->FieldId())) {
            Prompt::current().error(QStringLiteral("SO_DOTEMPLATEFIELD 中找不到 ID:") + QString::number(label->FieldId()));
            continue;
        }
        label->setVisible(Sub_CDS.Value(QStringLiteral("VISIBLE")).toInt() == 1 && BandOf(label->BandName()));
        if (Sub_CDS.Value(QStringLiteral("TITLE")).toString() == QLatin1String("ZIP"))
            label->SetContent(SpreadZip(QStringLiteral("123456"), Sub_CDS.Value(QStringLiteral("SPACE")).toInt()), label->Style());
    }
    Sub_CDS.GotoBookmark(at);
}

// ---------------------------------------------------------------------------------------------
// Dragging and resizing
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::ShowNodes(TDesignLabel* label) {
    // While a label is dragged its handles only follow it.
    const bool following = FCurrentNodeControl == label && !FNodes[0]->isHidden() &&
                           FNodes[0]->parentWidget() == label->parentWidget();
    // When the handles already surround this label they are only moved. Setting the parent,
    // showing and raising them again at each mouse step would be wasted work.
    FCurrentNodeControl = label;
    for (TDesignNode* n : FNodes) {
        if (!following && n->parentWidget() != label->parentWidget()) n->setParent(label->parentWidget());
        n->PlaceSquare(NodeRect(label->geometry(), n->Index()));
        if (following) continue;
        n->show();
        n->raise();
    }
}

// Also forgets the label the handles belonged to, which makes NodeMouseMove do nothing until a
// label is selected again.
void TfmDoTemplate::HideNodes() {
    for (TDesignNode* n : FNodes)
        if (n) n->hide();
    FCurrentNodeControl = nullptr;
}

bool TfmDoTemplate::NodesShown() const { return FCurrentNodeControl && !FNodes[0]->isHidden(); }

// ShowToParent and HideToParent are sent even when an ancestor is hidden. The plain show event
// would not come while sbProperty is hidden, so the first panel could never make its scroller
// appear. The event is only watched and goes on to the base class.
bool TfmDoTemplate::eventFilter(QObject* o, QEvent* e) {
    if ((o == pnFieldProperty || o == pnPageProperty) && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        UpdateSideVisibility();
    return TfmChild::eventFilter(o, e);
}

void TfmDoTemplate::UpdateSideVisibility() {
    // Asks isHidden, not isVisible: a panel inside a hidden scroller is never visible, so the
    // scroller would stay closed.
    sbProperty->setVisible(!pnFieldProperty->isHidden() || !pnPageProperty->isHidden());
}

void TfmDoTemplate::resizeEvent(QResizeEvent* e) {
    TfmChild::resizeEvent(e);
    HideNodes();
}

void TfmDoTemplate::SurfaceClicked() { HideNodes(); }

void TfmDoTemplate::SurfaceMenu(const QPoint& globalPos) { mnuSetFields->popup(globalPos); }

void TfmDoTemplate::ControlMouseDown(TDesignLabel* label, QMouseEvent* e) {
    const qint64 id = label->FieldId();
    // Asks only when the edits belong to another field. Pressing the label of the field being
    // edited keeps the edits and starts a drag.
    if (Editing(Sub_CDS) && !Sub_CDS.IsEmpty() && Sub_CDS.Value(QStringLiteral("ID")).toLongLong() != id) {
        // Another field while this one has edits: asked first; the press went to the question,
        // so no drag follows it.
        inReposition = false;
        if (!LeaveEdit()) return;
        // The save may have rebuilt the page, so the pointer passed in may stand for another field
        // or be waiting for deletion. The ID noted at the start finds the right label, if there
        // still is one.
        label = LabelOf(id);
        if (!label || label->isHidden()) return;
        FCurrentLabel = label;
        ShowNodes(label);
        ShowFieldProperty(id);
        return;
    }
    inReposition = true;
    // Kept in screen coordinates. The label moves under the mouse, so positions relative to it
    // would shift with each step.
    oldPos = e->globalPosition().toPoint();
    FCurrentLabel = label;
    ShowNodes(label);
    ShowFieldProperty(label->FieldId());
}

// Each step adds the distance since the last event and is stored at once, so there is nothing left
// to save on release. Steps without movement are dropped to spare a write.
void TfmDoTemplate::ControlMouseMove(TDesignLabel* label, QMouseEvent* e) {
    if (!inReposition || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint now = e->globalPosition().toPoint();
    const QPoint d = now - oldPos;
    oldPos = now;
    if (d.isNull()) return;
    WriteBox(label, label->geometry().translated(d));
}

void TfmDoTemplate::ControlMouseUp(TDesignLabel*, QMouseEvent*) { inReposition = false; }

void TfmDoTemplate::NodeMouseDown(int, QMouseEvent*) {
    if (!FCurrentNodeControl) return;
    FNodePositioning = true;
    FNodeStartBox = FCurrentNodeControl->geometry();
}

// Unlike a label drag, a resize changes only the screen until the button is released; NodeMouseUp
// then writes the box once. The mouse position is mapped into the band because ResizeByNode
// expects the coordinates of the label's geometry.
void TfmDoTemplate::NodeMouseMove(int index, QMouseEvent* e) {
    if (!FNodePositioning || !FCurrentNodeControl) return;
    TDesignLabel* label = FCurrentNodeControl;
    const QPoint p = label->parentWidget()->mapFromGlobal(e->globalPosition().toPoint());
    // Bounded at each step, so the label never turns inside out: pulling the right edge past the
    // left one leaves a width of 10.
    const QRect box = BoundFieldBox(ResizeByNode(label->geometry(), index, p));
    label->setGeometry(box);
    ShowNodes(label);
}

void TfmDoTemplate::NodeMouseUp(int, QMouseEvent*) {
    if (!FNodePositioning) return;
    FNodePositioning = false;
    if (FCurrentNodeControl) WriteBox(FCurrentNodeControl, FCurrentNodeControl->geometry());
}

void TfmDoTemplate::WriteBox(TDesignLabel* label, const QRect& box) {
    // One prepared statement by key; the row in memory takes the stored values as read, so a
    // later save of other columns finds the row as it now is.
    if (!FBoxWriter) FBoxWriter = std::make_unique<TFieldBoxWriter>(DataModule().SQLConn_Main());
    // The label takes the box as stored, not as dragged: a move to (-5, 12) ends at (0, 12) on
    // screen as in the table.
    const QRect stored = FBoxWriter->Write(label->FieldId(), box);
    label->setGeometry(stored);
    if (FCurrentNodeControl == label) ShowNodes(label);
    if (!Sub_CDS.Active()) return;
    const QVariant id = label->FieldId();
    // Four separate calls because each one sets a single column. The row is found by key, so the
    // dataset need not stand on it, and nothing becomes a pending edit.
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), id, QStringLiteral("LEFT"), stored.left());
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), id, QStringLiteral("TOP"), stored.top());
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), id, QStringLiteral("WIDTH"), stored.width());
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), id, QStringLiteral("HEIGHT"), stored.height());
    if (!pnFieldProperty->isHidden() && !Sub_CDS.IsEmpty() && Sub_CDS.Value(QStringLiteral("ID")).toLongLong() == label->FieldId()) {
        // setValue fires valueChanged. The flag keeps FieldValueChanged from treating these
        // numbers as typed and opening an edit on a row that is already stored.
        FFilling = true;
        edFieldLeft->setValue(Sub_CDS.Value(QStringLiteral("LEFT")).toInt());
        edFieldTop->setValue(Sub_CDS.Value(QStringLiteral("TOP")).toInt());
        FFilling = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Band splitters
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::SplitterMouseDown(TBandSplitter*, QMouseEvent*) {
    HideNodes();
    // Stays false for a click without movement, so the release knows there is no new height to
    // save.
    FSplitMoved = false;
    footSplitSizeStart = footSplitSizeEnd = 0;
}

void TfmDoTemplate::SplitterMouseMove(TBandSplitter* s, QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int y = int(e->globalPosition().y());
    // The start is taken at the first movement. The line's own position is kept as a property of
    // the splitter, so the line is placed from a fixed start and does not add up the steps.
    if (!FSplitMoved) {
        FSplitMoved = true;
        footSplitSizeStart = y;
        s->setProperty("startY", s->y());
    }
    footSplitSizeEnd = y;
    // The line follows the mouse; the band changes when it is released.
    s->move(s->x(), s->property("startY").toInt() + (footSplitSizeEnd - footSplitSizeStart));
}

void TfmDoTemplate::SplitterMouseUp(TBandSplitter* s, QMouseEvent*) {
    if (!FSplitMoved || !FJob.Loaded()) {
        // A click without a drag changes no height; building the page again puts the line back
        // where the stored height has it.
        BuildSurface();
        return;
    }
    FSplitMoved = false;
    // Positive when the band grows: the header's edge moves down, the footer's up.
    const int d = s->IsHeader() ? footSplitSizeEnd - footSplitSizeStart : footSplitSizeStart - footSplitSizeEnd;
    const TDoTemplate& t = FJob.Template();
    const int current = s->IsHeader() ? t.HeaderHeight : t.FooterHeight;
    // The sign rule makes both bands alike: pulling the header's line from 300 to 320, or the
    // footer's from 900 to 880, gives d = 20. The current height comes from the template, not from
    // the place of the line.
    const int height = BandHeightAfterSplit(current, d, PageSize().height());
    const QString column = s->IsHeader() ? QStringLiteral("HEADER_HEIGHT") : QStringLiteral("FOOTER_HEIGHT");
    // Written directly, without an edit on the page row, so no save question follows. All uses of
    // t must come before ReloadTemplate, which replaces the job that t refers to.
    SaveDoTemplateBandHeight(DataModule().SQLConn_Main(), t.ID, s->IsHeader(), height);
    if (Child_CDS.Active()) Child_CDS.RefreshFieldAsRead(QStringLiteral("ID"), t.ID, column, height);
    const qint64 keep = FCurrentLabel ? FCurrentLabel->FieldId() : 0;
    ReloadTemplate(keep);
    // The reload puts handles around the kept label. They are hidden again, while the label stays
    // the current one for the font and field commands.
    HideNodes();
    FillPageProperty();
    // A layout that leaves no detail area is said at once.
    if (!lbNoDetail->isHidden()) ShowPageProperty();
}

// ---------------------------------------------------------------------------------------------
// Page property panel
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::FillPageProperty() {
    if (!Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    // Silences PageValueChanged while the controls are set; otherwise a value that a control
    // cannot show as stored would go back into the row as an edit.
    FFilling = true;
    auto v = [this](const char* c) { return Child_CDS.Value(QLatin1String(c)); };
    QString paper = v("PAPERSIZE").toString().trimmed();
    // An unknown or empty name is shown as A4. The row keeps what it holds until the user picks
    // another size.
    if (!PaperSizeNames().contains(paper)) paper = QStringLiteral("A4");
    cbPaperSize->setCurrentText(paper);
    edPageWidth->setValue(v("PAGE_WIDTH").toInt());
    edPageHeight->setValue(v("PAGE_HEIGHT").toInt());
    edHeaderHeight->setValue(v("HEADER_HEIGHT").toInt());
    edFooterHeight->setValue(v("FOOTER_HEIGHT").toInt());
    edLineCount->setValue(v("LINECOUNT").toInt());
    // A row without an orientation counts as portrait, here as in btnPageApplyClick.
    const bool portrait = v("ORIENTATION").isNull() || v("ORIENTATION").toInt() == 1;
    rbPortrait->setChecked(portrait);
    rbLandscape->setChecked(!portrait);
    cbPrintImg->setChecked(v("PRINTIMG").toInt() == 1);
    edFileName->setText(v("FILENAME").toString());
    FFilling = false;
    btnEditImage->setToolTip(QStringLiteral("Edit the image file with ") + PaintProgramName());
    // Called once more because controls whose value did not change send no signal.
    UpdatePagePanelState();
}

// Works from the controls, not from the row, so the warning follows the typing before anything is
// applied. On a page of 1000, a header of 600 and a footer of 400 already show it, since nothing
// is left for the detail lines.
void TfmDoTemplate::UpdatePagePanelState() {
    gbCustomSize->setVisible(cbPaperSize->currentText() == CustomPaper);
    gbImage->setVisible(cbPrintImg->isChecked());
    const QSizeF page = PageSizeOf(cbPaperSize->currentText(), rbPortrait->isChecked() ? 1 : 0, edPageWidth->value(),
                                   edPageHeight->value());
    lbNoDetail->setVisible(edHeaderHeight->value() + edFooterHeight->value() >= qRound(page.height()));
}

void TfmDoTemplate::PageValueChanged(const QString& column, const QVariant& value) {
    // Comes before the FFilling test, so the parts that depend on the paper and the image box are
    // right while the panel is being filled too.
    UpdatePagePanelState();
    if (FFilling || !Child_CDS.Active() || Child_CDS.IsEmpty()) return;
    // Setting a value the row already has must not open an edit, or leaving the template would ask
    // to save nothing.
    if (Child_CDS.Value(column) == value) return;
    if (Child_CDS.State() == TDataSetState::Browse) Child_CDS.Edit();
    Child_CDS.SetValue(column, value);
}

void TfmDoTemplate::ShowPageProperty() {
    if (!FJob.Loaded()) return;
    FillPageProperty();
    pnPageProperty->show();
}

void TfmDoTemplate::HidePageProperty() { pnPageProperty->hide(); }

void TfmDoTemplate::btnPageApplyClick() {
    if (!Editing(Child_CDS) || Child_CDS.IsEmpty()) return;
    // A row that was posted but not applied is in Browse again; it has to be reopened before the
    // size can be written into it.
    if (Child_CDS.State() == TDataSetState::Browse) Child_CDS.Edit();
    auto v = [this](const char* c) { return Child_CDS.Value(QLatin1String(c)); };
    // The stored width and height are recalculated from the paper and the orientation, so the
    // columns follow a change of either one. They go out in the same save as the other values.
    const QSizeF page = PageSizeOf(v("PAPERSIZE").toString().trimmed(), v("ORIENTATION").isNull() ? 1 : v("ORIENTATION").toInt(),
                                   v("PAGE_WIDTH").toInt(), v("PAGE_HEIGHT").toInt());
    Child_CDS.SetValue(QStringLiteral("PAGE_WIDTH"), qRound(page.width()));
    Child_CDS.SetValue(QStringLiteral("PAGE_HEIGHT"), qRound(page.height()));
    Child_CDS.Post();
    Child_CDS.ApplyUpdates();
    ReloadTemplate(FCurrentLabel ? FCurrentLabel->FieldId() : 0);
}

// Takes the name from the row, so a file name typed but not yet applied is used as well. An empty
// result means the user has already been told, and callers just stop.
QString TfmDoTemplate::ImageFileToOpen() {
    const QString name = Child_CDS.Active() && !Child_CDS.IsEmpty() ? Child_CDS.Value(QStringLiteral("FILENAME")).toString() : QString();
    const QString file = TemplateImageFile(name);
    if (file.isEmpty()) Prompt::current().error(QStringLiteral("Cannot find backgroud image file: ") + name);
    return file;
}

void TfmDoTemplate::btnBrowseImageClick() {
    const QString current = edFileName->text();
    const QString file =
        Dialogs::current().openFile(this, QStringLiteral("Browse Image File"), QFileInfo(current).path(),
                                    QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.svg);;All files (*)"));
    // Setting the text goes through textChanged into the row as a pending edit; the page shows the
    // picture after Apply. Cancelling the dialog leaves the name as it was.
    if (!file.isEmpty()) edFileName->setText(file);
}

void TfmDoTemplate::btnEditImageClick() {
    const QString file = ImageFileToOpen();
    if (file.isEmpty()) return;
    QString error;
    if (!OpenInPaint(file, &error)) Prompt::current().warning(error);
}

void TfmDoTemplate::btnViewImageClick() {
    const QString file = ImageFileToOpen();
    if (file.isEmpty()) return;
    QString error;
    if (!ShellOpenFile(file, &error)) Prompt::current().warning(error);
}

// ---------------------------------------------------------------------------------------------
// Field property panel
// ---------------------------------------------------------------------------------------------
bool TfmDoTemplate::LocateField(qint64 fieldId) {
    if (!EnsureFieldRows()) return false;
    // Already on the row: return before the Post below, so an edit in progress on this field stays
    // open.
    if (!Sub_CDS.IsEmpty() && Sub_CDS.Value(QStringLiteral("ID")).toLongLong() == fieldId) return true;
    // Typed values of the field left stay pending: Apply or the save question settles them.
    if (Sub_CDS.State() != TDataSetState::Browse) Sub_CDS.Post();
    return Sub_CDS.Locate(QStringLiteral("ID"), fieldId);
}

// A field without a row hides the panel, so it does not go on showing the values of the field
// before it.
void TfmDoTemplate::ShowFieldProperty(qint64 fieldId) {
    if (!LocateField(fieldId)) {
        pnFieldProperty->hide();
        return;
    }
    FillFieldProperty();
    pnFieldProperty->show();
}

void TfmDoTemplate::FillFieldProperty() {
    FFilling = true;
    auto v = [this](const char* c) { return Sub_CDS.Value(QLatin1String(c)); };
    pnFieldProperty->setTitle(v("TITLE").toString());
    edFieldTop->setValue(v("TOP").toInt());
    edFieldLeft->setValue(v("LEFT").toInt());
    edFormat->setText(v("FORMATSTR").toString());
    // A band name that is not in the list gives -1, which leaves the box empty; Apply later turns
    // that into the header.
    cbBand->setCurrentIndex(BandNames().indexOf(v("GROUPNAME").toString()));
    cbWordWrap->setChecked(v("WORDWRAP").toInt() == 1);
    cbRightAdj->setChecked(v("RIGHTADJ").toInt() == 1);
    cbVisible->setChecked(v("VISIBLE").toInt() == 1);
    FFilling = false;
}

// The way from the panel into the row, with the same rules as PageValueChanged: filling and
// unchanged values are ignored, and the first real change opens the edit. Nothing reaches the
// database before Apply or the save question.
void TfmDoTemplate::FieldValueChanged(const QString& column, const QVariant& value) {
    if (FFilling || !Sub_CDS.Active() || Sub_CDS.IsEmpty()) return;
    if (Sub_CDS.Value(column) == value) return;
    if (Sub_CDS.State() == TDataSetState::Browse) Sub_CDS.Edit();
    Sub_CDS.SetValue(column, value);
}

void TfmDoTemplate::btnFieldApplyClick() {
    if (!Sub_CDS.Active() || Sub_CDS.IsEmpty()) return;
    // Looks at the current row only, either open for editing or posted with changes. Without
    // either there is nothing to save, and the page is not rebuilt.
    const bool editing = Sub_CDS.State() != TDataSetState::Browse || Sub_CDS.UpdateStatus() != TUpdateStatus::Unmodified;
    if (!editing) return;
    if (Sub_CDS.State() == TDataSetState::Browse) Sub_CDS.Edit();
    // A band box left without an entry chooses the header.
    if (!BandNames().contains(Sub_CDS.Value(QStringLiteral("GROUPNAME")).toString()))
        Sub_CDS.SetValue(QStringLiteral("GROUPNAME"), QStringLiteral("Header"));
    const qint64 id = Sub_CDS.Value(QStringLiteral("ID")).toLongLong();
    const QString title = Sub_CDS.Value(QStringLiteral("TITLE")).toString();
    const QString band = Sub_CDS.Value(QStringLiteral("GROUPNAME")).toString();
    TDesignLabel* label = LabelOf(id);
    // Tells whether the field stays selected after the save. Hiding it or moving it to another
    // band clears the flag, and the page comes back without a selection.
    bool keep = true;
    if (!label) {
        Prompt::current().information(QStringLiteral("not found"));
    } else {
        if (Sub_CDS.Value(QStringLiteral("VISIBLE")).toInt() != 1) {
            label->hide();
            pnFieldProperty->hide();
            HideNodes();
            Prompt::current().information(
                QStringLiteral("%1 has been set to invisible, use \"Add Field\" button to add it back if you need.").arg(title));
            keep = false;
        }
        if (band != label->BandName()) {
            pnFieldProperty->hide();
            // Positions count from the corner of a band, so the old ones mean nothing in the new
            // band. They are set before Post, so band and position are saved together.
            Sub_CDS.SetValue(QStringLiteral("LEFT"), 0);
            Sub_CDS.SetValue(QStringLiteral("TOP"), 0);
            Prompt::current().information(QStringLiteral("%1 has been moved to %2 band at position: (Left=0,Top=0)").arg(title, band));
            HideNodes();
            keep = false;
        }
    }
    Sub_CDS.Post();
    Sub_CDS.ApplyUpdates();
    // Read before the reload, which hides the panel.
    const bool panel = keep && !pnFieldProperty->isHidden();
    ReloadTemplate(keep ? id : 0);
    if (panel) ShowFieldProperty(id);
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------
std::optional<TFontChoice> TfmDoTemplate::AskFont(const TFontChoice& current) {
    // A hook that is set answers in place of the dialog, and its answer is passed on as it is,
    // without the Changed test below.
    if (FontDialogHook) return FontDialogHook(current);
    TfmFontColor dlg(current, this);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Nothing chosen changes nothing: not even into the family the dialog found closest.
    if (!dlg.Changed()) return std::nullopt;
    return TFontChoice{dlg.Fonts->currentFont(), dlg.Colors->currentText()};
}

// Writes one field's font and tells whether it had to, so callers reload only after a real change.
// The write goes past the dataset; if the field rows are open, their values are refreshed as read
// and no edit is left pending.
bool TfmDoTemplate::ApplyFont(const TDoTemplateField& field, const TFontChoice& choice) {
    if (SameFont(field, choice)) return false;
    const qint64 fieldId = field.ID;
    // Written back by the stored names' rules: unknown colours become "Black", the window
    // background empty; styles without a name "Normal".
    const QString style = FontStyleName(choice.Font);
    const QString color = ColorName(ColorOfName(choice.ColorName));
    // Stored as whole points: 9.5 becomes 10. A font sized in pixels reports a point size of -1
    // and is stored as 9, and nothing goes below 1.
    const int size = std::max(1, int(std::lround(choice.Font.pointSizeF() > 0 ? choice.Font.pointSizeF() : 9)));
    SaveDoTemplateFieldFont(DataModule().SQLConn_Main(), fieldId, choice.Font.family(), size, style, color);
    if (!Sub_CDS.Active()) return true;
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), fieldId, QStringLiteral("FONTNAME"), choice.Font.family());
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), fieldId, QStringLiteral("FONTSIZE"), size);
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), fieldId, QStringLiteral("FONTSTYLE"), style);
    Sub_CDS.RefreshFieldAsRead(QStringLiteral("ID"), fieldId, QStringLiteral("FONTCOLOR"), color);
    return true;
}

void TfmDoTemplate::SetFontsForSelectedField() {
    const int index = FCurrentLabel ? FieldIndexOf(FCurrentLabel->FieldId()) : -1;
    if (index < 0) {
        Prompt::current().information(SelectFieldFirstText);
        return;
    }
    const TDoTemplateField& f = FJob.Fields()[size_t(index)];
    const std::optional<TFontChoice> choice = AskFont({FieldFont(f), f.FontColor});
    if (!choice) return;
    // Copied because f refers into FJob, which ReloadTemplate replaces.
    const qint64 id = f.ID;
    if (ApplyFont(f, *choice)) ReloadTemplate(id);
}

void TfmDoTemplate::SetFontsForAllFields() {
    if (!FJob.Loaded()) return;
    // The dialog starts with this font when no field is selected, and with the selected field's
    // font otherwise.
    TFontChoice current{QFont(QStringLiteral("Segoe UI"), 9), QStringLiteral("Black")};
    const int index = FCurrentLabel ? FieldIndexOf(FCurrentLabel->FieldId()) : -1;
    if (index >= 0) current = {FieldFont(FJob.Fields()[size_t(index)]), FJob.Fields()[size_t(index)].FontColor};
    const std::optional<TFontChoice> choice = AskFont(current);
    if (!choice) return;
    bool wrote = false;
    {
        // One transaction around the whole loop, so a template with many fields costs one commit
        // instead of one per field.
        TTransaction tx(DataModule().SQLConn_Main());
        // ApplyFont stands on the left of the || on purpose: the other way round, the first change
        // would stop the calls for the remaining fields.
        for (const TDoTemplateField& f : FJob.Fields()) wrote = ApplyFont(f, *choice) || wrote;
        tx.commit();
    }
    if (wrote) ReloadTemplate(FCurrentLabel ? FCurrentLabel->FieldId() : 0);
}

// ---------------------------------------------------------------------------------------------
// Field dialogs
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::btnSetupClick() {
    // Pending edits are settled first, since the dialog works on the same field rows.
    if (!LeaveEdit()) return;
    if (!EnsureFieldRows()) return;
    HideNodes();
    // The page's current size goes to the row (saved with the dialog's Save).
    const QSize page = PageSize();
    if (Child_CDS.Active() && !Child_CDS.IsEmpty() &&
        (Child_CDS.Value(QStringLiteral("PAGE_WIDTH")).toInt() != page.width() ||
         Child_CDS.Value(QStringLiteral("PAGE_HEIGHT")).toInt() != page.height())) {
        // Only opened when the stored size differs from the page as drawn, so a matching row gets
        // no edit.
        if (Child_CDS.State() == TDataSetState::Browse) Child_CDS.Edit();
        Child_CDS.SetValue(QStringLiteral("PAGE_WIDTH"), page.width());
        Child_CDS.SetValue(QStringLiteral("PAGE_HEIGHT"), page.height());
    }
    if (Sub_CDS.State() != TDataSetState::Browse) Sub_CDS.Post();
    TfmDoTemplateField dlg(*this);
    dlg.ShowAllFields(FJob.Template().Name);
    const bool saved = dlg.exec() == QDialog::Accepted;
    // Without a change in the dialog the page needs no rebuild. After it, RefreshLabels sets
    // visibility and the spacing of the ZIP sample from the rows.
    if (saved && dlg.Changed()) ReloadTemplate();
    if (saved) RefreshLabels();
    RebindFieldPanel();
}

void TfmDoTemplate::RebindFieldPanel() {
    // The dialogs move through the field rows: the panel goes back to its own field.
    if (pnFieldProperty->isHidden()) return;
    // The pointer is looked up in FLabels before it is used, because a rebuild may have dropped
    // the label it points to.
    const bool shown = FCurrentLabel && std::find(FLabels.begin(), FLabels.end(), FCurrentLabel) != FLabels.end() &&
                       !FCurrentLabel->isHidden();
    if (shown) ShowFieldProperty(FCurrentLabel->FieldId());
    else pnFieldProperty->hide();
}

// Serves both menu entries: adding offers the fields that are not visible, editing offers all of
// them. Like the full dialog, it needs the edits settled and the field rows open, and gives the
// panel back its own row at the end.
void TfmDoTemplate::editField(bool addOne) {
    if (!LeaveEdit()) return;
    if (!EnsureFieldRows()) return;
    if (addOne) HideNodes();
    if (Sub_CDS.State() != TDataSetState::Browse) Sub_CDS.Post();
    QStringList titles;
    // Collecting the titles runs through all rows; the bookmark restores the row the panel belongs
    // to.
    const TBookmark at = Sub_CDS.Bookmark();
    for (Sub_CDS.First(); !Sub_CDS.Eof(); Sub_CDS.Next())
        if (!addOne || Sub_CDS.Value(QStringLiteral("VISIBLE")).toInt() != 1) titles << Sub_CDS.Value(QStringLiteral("TITLE")).toString();
    Sub_CDS.GotoBookmark(at);
    if (addOne && titles.isEmpty()) {
        Prompt::current().information(QStringLiteral("All available fields have been used, no more field to add."));
        return;
    }
    QString current;
    // Preselects the field marked on the page, if there is one; otherwise the dialog gets an empty
    // title.
    if (!addOne && FCurrentLabel) {
        const int index = FieldIndexOf(FCurrentLabel->FieldId());
        if (index >= 0) current = FJob.Fields()[size_t(index)].Title;
    }
    TfmDoTemplateField dlg(*this);
    dlg.ShowSelectField(addOne, FJob.Template().Name, titles, current);
    // After adding, no field is selected again; after editing, the selection stays where it was.
    if (dlg.exec() == QDialog::Accepted && dlg.Changed()) ReloadTemplate(FCurrentLabel && !addOne ? FCurrentLabel->FieldId() : 0);
    RebindFieldPanel();
}

// ---------------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::PreviewTemplate(TDoPrintJob& job, bool withOrder, bool saveToFile, const QString& fileName) {
    // Shared by the designer and by the other windows' print command, so the job is checked here
    // and not only by the callers.
    if (!job.Loaded()) throw DbError(QStringLiteral("No template is loaded"));
    if (withOrder &&
        (job.Template().DocType == DocTypeInvoice || job.Template().DocType == DocTypeReceipt ||
         job.Template().DocType == DocTypeStatement) &&
        ParseOrderInStr(job.OrderInStr).isEmpty()) {
        Prompt::current().information(NoDocumentsText);
        return;
    }
    TPageJob pages = job.BuildPages(withOrder);
    if (saveToFile) {
        QString error;
        // The reason for a failed write travels as an exception, so the caller sees it in the same
        // way as a database error.
        if (!WritePdf(pages, fileName, &error)) throw DbError(error);
        return;
    }
    // Copied before the pages are moved into the preview, since the title is still needed
    // afterwards.
    const QString title = pages.Title;
    TfmPreview preview(std::move(pages), this);
    SetupReportPreview(preview, title);
    preview.exec();
}

// Works on a job of its own, so the template open in the designer and its edits stay as they are.
void TfmDoTemplate::PrintDocuments(qint64 templateId, const QString& ids) {
    TDoPrintJob job(DataModule());
    if (!job.LoadDoTemplateId(templateId)) throw DbError(QStringLiteral("Cannot find template ID:%1").arg(templateId));
    // The designer's preview shows what a window chose last, for templates of the same kind.
    OrderInStr = ids;
    FOrderDocType = job.Template().DocType;
    job.OrderInStr = ids;
    if (job.Template().DocType == DocTypeStatement) {
        // A statement is of a day: today unless the user says otherwise.
        if (ParseOrderInStr(ids).isEmpty()) {
            // Said before the date is asked for, so nobody enters a date for a statement that has
            // no customer.
            Prompt::current().information(NoDocumentsText);
            return;
        }
        const std::optional<QString> day = Prompt::current().input(job.Template().Name, StatementDateLabel,
                                                                   QDate::currentDate().toString(Qt::ISODate), false);
        if (!day) return;
        // Only the ISO form yyyy-MM-dd is read, the same as the default offered. Any other text
        // gives an invalid date and is refused below.
        job.StatementDate = QDate::fromString(day->trimmed(), Qt::ISODate);
        if (!job.StatementDate.isValid()) {
            Prompt::current().error(QStringLiteral("Not a date: ") + day->trimmed());
            return;
        }
    }
    PreviewTemplate(job, true, false, QString());
}

// Chooses what the preview prints: the documents chosen last if they suit this template, otherwise
// the record with the highest ID of the matching kind as a sample. An empty table or a template
// without a document type gives an empty string.
QString TfmDoTemplate::PreviewIds() {
    if (!FJob.Loaded()) return QString();
    const int docType = FJob.Template().DocType;
    // Documents chosen for another kind of template are not this template's documents.
    QString ids = FOrderDocType == docType ? OrderInStr : QString();
    if (ids.isEmpty()) {
        qint64 sample = 0;
        switch (docType) {
        case DocTypeInvoice:
            sample = DataModule().SelectMinOrMaxInteger(QStringLiteral("ID"), QStringLiteral("AR_TRAN"), QStringLiteral("MAX"));
            break;
        case DocTypeReceipt:
            // The sample receipt is sought only among rows whose CB_TRANTYPE_ID is 1, since
            // CB_TRAN is asked with a condition here and not as a whole.
            sample = DataModule().SelectMinOrMaxIntegerWhere(QStringLiteral("ID"), QStringLiteral("CB_TRAN"), QStringLiteral("MAX"),
                                                             {QStringLiteral("CB_TRANTYPE_ID"), QStringLiteral("1")});
            break;
        case DocTypeStatement:
            sample = DataModule().SelectMinOrMaxInteger(QStringLiteral("ID"), QStringLiteral("AR_ACCT"), QStringLiteral("MAX"));
            break;
        case DocTypeNone: break;
        default: Prompt::current().error(InvalidDocTypeText); break;
        }
        if (sample > 0) ids = QString::number(sample);
    }
    return ids;
}

void TfmDoTemplate::btnPreviewClick() {
    HideNodes();
    if (!FJob.Loaded()) return;
    if (!LeaveEdit()) return;
    // Prints what is stored now, drags and applied panels included.
    const qint64 id = FJob.Template().ID;
    // Loaded into the same job again. If that fails, the command ends without a preview.
    if (!FJob.LoadDoTemplateId(id)) return;
    const QString ids = PreviewIds();
    FJob.OrderInStr = ids;
    // With no documents at all the flag is false, so the template is previewed by itself instead
    // of stopping at the message about missing documents.
    PreviewTemplate(FJob, !ids.isEmpty(), false, QString());
}

// ---------------------------------------------------------------------------------------------
// Tree commands
// ---------------------------------------------------------------------------------------------
void TfmDoTemplate::Child_NewExecute() { CopySelectedTemplate(); }
void TfmDoTemplate::N12Click() { CopySelectedTemplate(); }
void TfmDoTemplate::N13Click() { RenameSelectedTemplate(); }
void TfmDoTemplate::N15Click() { DeleteSelectedTemplate(); }

void TfmDoTemplate::CopySelectedTemplate() {
    if (!TemplateNodeSelected()) return;
    // The copy takes the template as stored: its edits are saved or dropped first.
    if (!LeaveEdit()) return;
    TFolderTree::Node from = TreeView1.Selected();
    // Read before the selection moves to the parent; afterwards the selected node is no longer the
    // template to copy.
    const int fromId = TreeView1.Data(from).ID;
    QString name;
    int newId = 0;
    bool copied = false;
    {
        // The tree's selection moves to the parent and to the new node before the template is
        // there: the page follows once the copy is done.
        FTreeBusy = true;
        // Resets the flag on each way out of the block, exceptions included. If it stayed set, the
        // tree would no longer load templates.
        const auto busy = qScopeGuard([this] { FTreeBusy = false; });
        // TreeViewNewFolder is given no parent as an argument, so the selection is put on the
        // source's parent before the call.
        TreeView1.Select(TreeView1.ParentOf(from));
        // The new node and the copied template go in together or not at all.
        TTransaction tx(DataModule().SQLConn_Main());
        try {
            if (TreeViewNewFolder(DataModule(), TreeView1, FTableName, FTVCountField, QStringLiteral("Template Name"), false,
                                  name, newId)) {
                CopyDoTemplate(DataModule(), fromId, newId, name);
                tx.commit();
                // Set only after the commit, so the steps that show the new template do not run
                // for a copy that was not stored.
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
    // Reached only when the copy is stored, since the menus are to list the new template.
    MarkTemplateMenusForRebuild();
    SelectTreeNodeById(TreeView1, newId);
    // The new template's page at once.
    TreeView1Change(TreeView1.Selected());
}

void TfmDoTemplate::RenameSelectedTemplate() {
    TFolderTree::Node n = TreeView1.Selected();
    if (!n) return;
    // Nodes with children are refused, so a folder holding templates keeps its name.
    if (TreeView1.HasChildren(n)) {
        Prompt::current().error(QStringLiteral("Selected folder is system folder, cannot modify."));
        return;
    }
    // The tree node and the template each keep the name. Both are written in one transaction, so
    // they do not drift apart.
    TTransaction tx(DataModule().SQLConn_Main());
    TreeViewRenameFolder(DataModule(), TreeView1, FTableName, FTVCountField, FTVShowCount);
    // Read again after the rename, when the node carries the new caption; that caption is what the
    // template row gets.
    const TTreeNodeData d = TreeView1.Data(n);
    RenameDoTemplate(DataModule().SQLConn_Main(), d.ID, d.Caption);
    tx.commit();
    MarkTemplateMenusForRebuild();
    TreeView1Change(n);
}

void TfmDoTemplate::DeleteSelectedTemplate() {
    if (!TemplateNodeSelected()) return;
    int id = 0;
    bool deleted = false;
    {
        // Removing the node selects a neighbour before the template is gone: the page follows
        // once the delete is done.
        FTreeBusy = true;
        // Cleared at the end of the block, before the explicit TreeView1Change below, which would
        // otherwise return at once.
        const auto busy = qScopeGuard([this] { FTreeBusy = false; });
        TTransaction tx(DataModule().SQLConn_Main());
        try {
            // Fills id with the node that was removed, and DeleteDoTemplate uses it. False means
            // that nothing was deleted, and the page and its edits stay as they are.
            if (TreeViewDeleteFolder(DataModule(), TreeView1, FTableName, true, id)) {
                DeleteDoTemplate(DataModule(), id);
                tx.commit();
                deleted = true;
            }
        } catch (...) {
            tx.rollback();
            // The tree has already dropped the node, so it is loaded again to show the template
            // that is still stored.
            LoadTree();
            throw;
        }
    }
    if (!deleted) return;
    MarkTemplateMenusForRebuild();
    // The edits of the deleted template go with it.
    DiscardTemplateEdits();
    // Emptied before the next node is handled: the edits are gone and nothing is loaded, so
    // TreeView1Change asks no question about the deleted template.
    FJob = TDoPrintJob(DataModule());
    Sub_CDS.Close();
    ShowTemplate();
    // The page of the node the tree selected instead, at once.
    TreeView1Change(TreeView1.Selected());
}

// Connects the other windows' print and choice events to this one. The subscriptions are static
// and outlast the call, and the handlers hold a reference to fm, so fm must exist for as long as
// the hooks can fire.
void InstallPrintHooks(TfmDoTemplate& fm) {
    static TSubscription print, chosen;
    print = ChildFormHooks().PrintTemplate.Subscribe(
        {}, [&fm](TfmChild&, qint64 templateId, const QString& ids) { fm.PrintDocuments(templateId, ids); });
    chosen = ChildFormHooks().DocumentsChosen.Subscribe(
        {}, [&fm](TfmChild&, int docType, const QString& ids) { fm.DocumentsChosen(docType, ids); });
}
