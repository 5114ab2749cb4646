/*
 * Builds and runs a record window: a navigation pane on the left, a list over tabbed editing pages
 * on the right, and an optional Items page with detail lines and their own editor. TfmChild is the
 * widget half; the rules it calls without a body here (saving, cancelling, button states, pending
 * edits) come from its base TChildCore. The constructor makes the widgets, Configure then gives
 * the table names and layout mode, InitControls loads the data-bound controls, and FirstBringUp
 * loads the folders and user-defined pages. After that, data source state changes drive which
 * areas and buttons are enabled. Features from elsewhere, such as printing, export, search and
 * field design, are reached through the shared ChildFormHooks, which are asked by the window's
 * Kind().
 */
#include "records/ui/uChild.h"
#include "core/uGuard.h"
#include "records/uSearch.h"
#include "records/ui/uSearch.h"
#include "controls/ui/uCtrlRules.h"
#include "controls/ui/uPnDbControl.h"
#include "controls/ui/uPnDbEdit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/uMainWindowIntf.h"
#include "data/uDataSource.h"
#include "records/ui/uDialogGetTreeNode.h"
#include <QAbstractItemModel>
#include <QActionGroup>
#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QIcon>
#include <QPointer>
#include "core/uVisualOrder.h"
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// What the controls placed on a panel cover, with a small margin.
bool InLayout(const QLayout* l, const QWidget* w) {
    // A null layout ends the recursion: item->layout() is null for an item that holds a widget or
    // a spacer, so the recursive call for such an item answers false here.
    if (!l) return false;
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() == w || InLayout(item->layout(), w)) return true;
    }
    return false;
}

// Unites the geometries of the direct children and adds 8 pixels right and below. A single control
// at (10,20) of 100x30 has right() 109 and bottom() 49, which gives 117x57. The layout's minimum
// is then taken where it is larger, width and height separately, so a panel with few placed
// controls still has room for its button row.
QSize ChildrenExtent(const QWidget* panel) {
    // Controls at their places count by where they are; what the panel's layout places (the
    // line editor's button row) spans the panel's width and counts by the layout's minimum,
    // else each fit would widen the panel by the margin again.
    QRect covered;
    // isHidden() is true for a control that was itself hidden, not for one whose page merely is
    // not showing. That lets a tab page in the background be measured before the user has opened
    // it.
    for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden() && !InLayout(panel->layout(), w)) covered |= w->geometry();
    const QSize placed = covered.isEmpty() ? QSize(0, 0) : QSize(covered.right() + 8, covered.bottom() + 8);
    return panel->layout() ? placed.expandedTo(panel->layout()->minimumSize()) : placed;
}

// Panels whose controls sit at their places (a page, the line editor): the minimum size is what
// the controls cover, so the scroll area holding the panel shows them all, scrolling when the
// room is smaller. Its own object: the window's event filter is overridden by windows whose
// controls do not exist yet while these events come.
class TFitToChildren : public QObject {
public:
    // holdWidth: the area keeps the panel's width (the line editor scrolls up and down only).
    TFitToChildren(QWidget* panel, QScrollArea* area, bool holdWidth)
        : QObject(panel), FPanel(panel), FArea(area), FHoldWidth(holdWidth) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // The panel's events are only watched: the filter returns false in the end, so the panel
        // still handles them itself. Events other than these three do not start a new fit.
        if (o == FPanel && (e->type() == QEvent::ChildAdded || e->type() == QEvent::Show ||
                            e->type() == QEvent::LayoutRequest))
            GuardCall([this] { Fit(); });
        return false;
    }

private:
    void Fit() {
        // A panel with few or no controls still gets 220 pixels of width, the same minimum
        // BuildItemsPage gives the line editor before any control exists.
        const QSize need = ChildrenExtent(FPanel).expandedTo(QSize(220, 0));
        // Setting a minimum size can itself bring another layout request. Stopping when the need
        // has not changed lets that exchange settle instead of going round again.
        if (FPanel->minimumSize() == need) return;
        FPanel->setMinimumSize(need);
        // The width of the vertical scroll bar is added because the line editor has its horizontal
        // bar switched off: without that room the vertical bar would cover the right edge of the
        // controls. A need of 260 with a bar of 16 makes the area at least 276 wide.
        if (FHoldWidth) FArea->setMinimumWidth(need.width() + FArea->verticalScrollBar()->sizeHint().width());
    }
    QWidget* FPanel;
    QScrollArea* FArea;
    bool FHoldWidth;
};
const QString TableEditingText = QStringLiteral("Table in editing mode, please save or cancel the edit first ...");
const QString SubEditingText = QStringLiteral("Sub table in editing mode, please save the sub item first ...");

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// One set of hooks serves all windows of the program. It is created at the first call, so code
// that subscribes during start-up does not depend on the order in which the source files' static
// objects are set up.
TChildFormHooks& ChildFormHooks() {
    static TChildFormHooks hooks;
    return hooks;
}

// Lets a caller that knows only QWidget do the first bring-up. A null pointer or a widget that is
// not a TfmChild gives false and nothing happens.
bool ChildFormFirstBringUp(QWidget* form) {
    auto* child = qobject_cast<TfmChild*>(form);
    if (!child) return false;
    child->FirstBringUp();
    return true;
}

// The order of the steps matters. WireWidgets, at the end of BuildWidgets, connects to both data
// sources, so they come first; BuildMenus attaches menus to the grid and toolbar buttons;
// BuildShortcuts uses the buttons and the Refresh action that BuildMenus makes. No table is known
// yet at this point: Configure supplies it later.
TfmChild::TfmChild(TdmMain& dm, QWidget* parent) : QWidget(parent), TChildCore(dm) {
    setObjectName(QStringLiteral("fmChild"));
    // One folder picture for every IMGINDEX unless the program installed its own set.
    if (!TFolderTree::HasIconProvider())
        TFolderTree::SetIconProvider([](int) { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); });
    Child_DS = new TDataSource(this, &Child_CDS);
    Child_DS->setObjectName(QStringLiteral("Child_DS"));
    Sub_DS = new TDataSource(this, &Sub_CDS);
    Sub_DS->setObjectName(QStringLiteral("Sub_DS"));
    BuildWidgets();
    BuildMenus();
    BuildShortcuts();
    FormCreate();
}

TfmChild::~TfmChild() {
    // The datasets outlive the widgets in destruction order: stop their signals reaching us.
    QObject::disconnect(&Child_CDS, nullptr, this, nullptr);
    QObject::disconnect(&Sub_CDS, nullptr, this, nullptr);
    QObject::disconnect(Child_DS, nullptr, this, nullptr);
    QObject::disconnect(Sub_DS, nullptr, this, nullptr);
    // Views and controls go while the datasets and the folder tree they show still exist, and
    // without calling back into this half-destroyed window.
    for (QObject* c : findChildren<QObject*>()) QObject::disconnect(c, nullptr, this, nullptr);
    // The direct children are enough, as each takes its own descendants along. The loop runs over
    // a list made beforehand, so deleting does not disturb it. Left to the QWidget base, the
    // children would be deleted only after this body has finished.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
}

// Grid layouts are saved, loaded and deleted under this name together with the user's name.
// Configure sets it through setObjectName, so it has to run before the first layout is loaded;
// until then the name is "fmChild".
QString TfmChild::FormName() const { return objectName(); }

// Appends a page to pg, so the order of the calls is the order of the tabs. With a box argument
// the page gets a scrolling group box to place controls in; without it the page has just its empty
// layout.
QWidget* TfmChild::MakePage(const QString& caption, QGroupBox** box) {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(2, 2, 2, 2);
    if (box) {
        // The page scrolls when the editing pane is lower or narrower than its controls.
        auto* area = new QScrollArea(page);
        area->setFrameShape(QFrame::NoFrame);
        // A resizable area stretches the box to the visible room but does not shrink it below its
        // minimum size. TFitToChildren keeps that minimum at what the controls cover, and the two
        // together decide when scroll bars appear.
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);  // Tab goes to the boxes, not their scroller
        *box = new QGroupBox;
        area->setWidget(*box);
        (*box)->installEventFilter(new TFitToChildren(*box, area, false));
        lay->addWidget(area);
    }
    pg->addTab(page, caption);
    return page;
}

// Both splitters must hold their two panes before the handles are fetched, since handle(1) is the
// bar between pane 0 and pane 1. WireWidgets comes last because it connects nearly every widget
// made in the steps before it. The stretch factors give extra width to the right side and leave
// the navigation pane as it is when the window grows.
void TfmChild::BuildWidgets() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(BuildTitleBar());
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(true);
    root->addWidget(Splitter1, 1);
    BuildNavigationPane();
    BuildListAndEditingPane();
    root->addWidget(BuildStatusBar());
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The pane starts narrow: a folder tree needs a fifth of a wide window, not a third.
    Splitter1->setSizes({240, 1040});
    // Kept as plain pointers for the filter to compare with: it also sees events while the
    // splitters are being destroyed, when asking them for their handles is no longer allowed.
    FSplitterHandles[0] = Splitter1->handle(1);
    FSplitterHandles[1] = Splitter2->handle(1);
    for (QObject* h : FSplitterHandles) h->installEventFilter(this);
    connect(Splitter1, &QSplitter::splitterMoved, this, Guarded([this] { UpdateSplitterHints(); }));
    connect(Splitter2, &QSplitter::splitterMoved, this, Guarded([this] { UpdateSplitterHints(); }));
    UpdateSplitterHints();
    WireWidgets();
}

// The window's title and its toolbar, with the close buttons on the right.
QHBoxLayout* TfmChild::BuildTitleBar() {
    auto* top = new QHBoxLayout;
    lbChildName = new QLabel(this);
    lbChildName->setObjectName(QStringLiteral("lbChildName"));
    QFont tf = lbChildName->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 2);
    lbChildName->setFont(tf);
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    btnNew = toolButton(ToolBar2, QStringLiteral("btnNew"), QStringLiteral("New"));
    btnSave = toolButton(ToolBar2, QStringLiteral("btnSave"), QStringLiteral("Save"));
    btnCancel = toolButton(ToolBar2, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
    btnDel = toolButton(ToolBar2, QStringLiteral("btnDel"), QStringLiteral("Delete"));
    btnFilter = toolButton(ToolBar2, QStringLiteral("btnFilter"), QStringLiteral("Filter"));
    btnFind = toolButton(ToolBar2, QStringLiteral("btnFind"), QStringLiteral("Actions"));
    btnHelp = toolButton(ToolBar2, QStringLiteral("btnHelp"), QStringLiteral("Help"));
    // These two buttons belong to the window and not to ToolBar2. SetAreaStatus disables that
    // toolbar while a detail line is being edited, and Close and Close All stay usable then.
    ToolButton2 = toolButton(this, QStringLiteral("ToolButton2"), QStringLiteral("Close All"));
    ToolButton3 = toolButton(this, QStringLiteral("ToolButton3"), QStringLiteral("Close"));
    for (QToolButton* b : {btnNew, btnSave, btnCancel, btnDel, btnFilter, btnFind, btnHelp}) ToolBar2->addWidget(b);
    top->addWidget(lbChildName);
    top->addStretch();
    top->addWidget(ToolBar2);
    top->addWidget(ToolButton2);
    top->addWidget(ToolButton3);
    return top;
}

// The navigation pane: folder tree, column chooser and search panel, one shown at a time.
void TfmChild::BuildNavigationPane() {
    PanelLeft = new QWidget(Splitter1);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(2, 2, 2, 2);
    auto* leftTop = new QHBoxLayout;
    lbLeftTitle = new QLabel(PanelLeft);
    btnLeftClose = toolButton(PanelLeft, QStringLiteral("btnLeftClose"), QStringLiteral("X"));
    leftTop->addWidget(lbLeftTitle, 1);
    leftTop->addWidget(btnLeftClose);
    left->addLayout(leftTop);
    // One above the other: side by side they would make the pane a third of the window.
    auto* leftButtons = new QVBoxLayout;
    leftButtons->setSpacing(0);
    btnLeftTree = toolButton(PanelLeft, QStringLiteral("btnLeftTree"), QStringLiteral("System-defined Group Tree"));
    btnGridOption = toolButton(PanelLeft, QStringLiteral("btnGridOption"), QStringLiteral("Data Columns Option"));
    btnLeftFind = toolButton(PanelLeft, QStringLiteral("btnLeftFind"), QStringLiteral("Self-defined Search"));
    auto* group = new QButtonGroup(this);
    // The ids follow the order of the list below: 0 folder tree, 1 column chooser, 2 search panel.
    // btnLeftTreeClick receives them as its argument and FLeftChoice stores them, so a new button
    // has to be added at the end or handled in both places.
    int id = 0;
    for (QToolButton* b : {btnLeftTree, btnGridOption, btnLeftFind}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, id++);
        leftButtons->addWidget(b);
    }
    group->setExclusive(true);
    btnLeftTree->setChecked(true);
    left->addLayout(leftButtons);
    TreeView1View = new QTreeView(PanelLeft);
    TreeView1View->setObjectName(QStringLiteral("TreeView1"));
    TreeView1View->setHeaderHidden(true);
    TreeView1View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1View->setModel(TreeView1.Model());
    // The view shares the selection model of TreeView1, so a folder chosen by code and one chosen
    // with the mouse are the same selection. This must follow setModel, which installs a selection
    // model of its own, and Qt accepts only a selection model that works on the view's current
    // model.
    TreeView1View->setSelectionModel(TreeView1.SelectionModel());
    TreeView1View->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1View->setToolTip(QStringLiteral("Press right mouse button for menus"));
    // The tree is shown fully opened: folders inserted later, or a whole reload, would otherwise
    // appear collapsed. Using the view as context object ends the connection together with the
    // view.
    connect(TreeView1.Model(), &QAbstractItemModel::rowsInserted, TreeView1View, Guarded([this] { TreeView1View->expandAll(); }));
    connect(TreeView1.Model(), &QAbstractItemModel::modelReset, TreeView1View, Guarded([this] { TreeView1View->expandAll(); }));
    CheckListGridOption = new QListWidget(PanelLeft);
    CheckListGridOption->setObjectName(QStringLiteral("CheckListGridOption"));
    CheckListGridOption->setDragDropMode(QAbstractItemView::InternalMove);
    CheckListGridOption->setDefaultDropAction(Qt::MoveAction);
    pnFilter = new QWidget(PanelLeft);
    pnFilter->setObjectName(QStringLiteral("pnFilter"));
    btnAutoAdj = new QPushButton(QStringLiteral("Auto-adjust Data Columns Width"), PanelLeft);
    btnAutoAdj->setObjectName(QStringLiteral("btnAutoAdj"));
    left->addWidget(TreeView1View, 1);
    left->addWidget(CheckListGridOption, 1);
    left->addWidget(pnFilter, 1);
    left->addWidget(btnAutoAdj);
    CheckListGridOption->hide();
    pnFilter->hide();
    // idClicked reports clicks, not setChecked calls. That is why checking btnLeftTree above, or
    // setting the former button back in btnLeftTreeClick, does not run the handler.
    connect(group, &QButtonGroup::idClicked, this, Guarded([this](int which) { btnLeftTreeClick(which); }));
    // Collapsed through the splitter, so its bar ("Open Rightward") always brings it back.
    connect(btnLeftClose, &QToolButton::clicked, this, Guarded([this] { TogglePane(Splitter1, 0); }));
}

// The list above the editing pages; the items page and the design panel go below the pages.
void TfmChild::BuildListAndEditingPane() {
    PanelRight = new QWidget(Splitter1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, PanelRight);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(true);
    right->addWidget(Splitter2);
    // The list with its find box above it.
    auto* pnList = new QWidget(Splitter2);
    pnList->setObjectName(QStringLiteral("pnList"));
    auto* list = new QVBoxLayout(pnList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(new TListFindBar(*this, pnList));
    DBGrid1 = new TDBGrid(pnList);
    list->addWidget(DBGrid1, 1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSet(&Child_CDS);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    DBGrid1->setToolTip(QStringLiteral("Press Ctrl key to select multiple records"));
    pnBottom = new QWidget(Splitter2);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* bottom = new QVBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    pg = new QTabWidget(pnBottom);
    pg->setObjectName(QStringLiteral("pg"));
    FPageTabBar = pg->tabBar();  // compared with in the filter, as the splitter bars are
    FPageTabBar->installEventFilter(this);
    bottom->addWidget(pg, 1);
    pgTs0 = MakePage(QStringLiteral("Particulars"), &gb0);
    // An empty caption marks a page as unused: InitControls hides the tabs that still have none.
    // Configure can give captions to pgTs1 and pgTs2; the user-defined pages are left to the
    // SetUdfTabSheets hook.
    pgTs1 = MakePage(QString(), &gb1);
    pgTs2 = MakePage(QString(), &gb2);
    pgtsUdf1 = MakePage(QString());
    pgTsUdf2 = MakePage(QString());
    pgTsUdf3 = MakePage(QString());
    pgTsUdf4 = MakePage(QString());
    pgTsUdf5 = MakePage(QString());
    // The two arrays run in step: the name at an index belongs to the page at the same index. A
    // new page needs an entry in both and a larger loop bound.
    const char* pageNames[] = {"pgTs0", "pgTs1", "pgTs2", "pgtsUdf1", "pgTsUdf2", "pgTsUdf3", "pgTsUdf4", "pgTsUdf5"};
    QWidget* pages[] = {pgTs0, pgTs1, pgTs2, pgtsUdf1, pgTsUdf2, pgTsUdf3, pgTsUdf4, pgTsUdf5};
    for (int i = 0; i < 8; ++i) pages[i]->setObjectName(QLatin1String(pageNames[i]));
    gb0->setObjectName(QStringLiteral("gb0"));
    gb1->setObjectName(QStringLiteral("gb1"));
    gb2->setObjectName(QStringLiteral("gb2"));
    // The Items page is added for every window, with or without detail rows; InitControls takes
    // its tab out again when HasDetail() says there is no detail.
    pg->addTab(BuildItemsPage(), QStringLiteral("Items"));
    bottom->addWidget(BuildUdfDesignPanel());
}

// The items page: detail grid, its buttons and the detail editing panel.
QWidget* TfmChild::BuildItemsPage() {
    pgTsItems = new QWidget;
    pgTsItems->setObjectName(QStringLiteral("pgTsItems"));
    auto* items = new QVBoxLayout(pgTsItems);
    items->setContentsMargins(2, 2, 2, 2);
    auto* itemBar = new QHBoxLayout;
    SubBtnNew = toolButton(pgTsItems, QStringLiteral("SubBtnNew"), QStringLiteral("New Item"));
    SubBtnDel = toolButton(pgTsItems, QStringLiteral("SubBtnDel"), QStringLiteral("Delete Item"));
    SubBtnSaveSetting = toolButton(pgTsItems, QStringLiteral("SubBtnSaveSetting"), QStringLiteral("Save Columns Width"));
    SubBtnViewGrid = toolButton(pgTsItems, QStringLiteral("SubBtnViewGrid"), QStringLiteral(">"));
    SubBtnViewGrid->setToolTip(QStringLiteral("Hide Item Editing Panel"));
    for (QToolButton* b : {SubBtnNew, SubBtnDel, SubBtnSaveSetting}) itemBar->addWidget(b);
    itemBar->addStretch();
    itemBar->addWidget(SubBtnViewGrid);
    // The grid with its buttons on the left; the line editor beside both, the page's full
    // height, scrolling when the page is lower than its controls.
    auto* itemBody = new QHBoxLayout;
    auto* gridSide = new QVBoxLayout;
    gridSide->addLayout(itemBar);
    DBGridItem = new TDBGrid(pgTsItems);
    DBGridItem->setObjectName(QStringLiteral("DBGridItem"));
    DBGridItem->SetDataSet(&Sub_CDS);
    DBGridItem->SetFitColumns(true);  // a line grid shows every column it can, numbers whole
    gridSide->addWidget(DBGridItem, 1);
    itemBody->addLayout(gridSide, 1);
    sbItemEdit = new QScrollArea(pgTsItems);
    sbItemEdit->setObjectName(QStringLiteral("sbItemEdit"));
    sbItemEdit->setFrameShape(QFrame::NoFrame);
    sbItemEdit->setFocusPolicy(Qt::NoFocus);
    // No horizontal bar is needed because TFitToChildren, installed below with holdWidth set,
    // widens the whole area to the width of the controls. The grid beside it, which has the
    // stretch, gives up the room.
    sbItemEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbItemEdit->setWidgetResizable(true);
    pnItemEdit = new QWidget;
    pnItemEdit->setObjectName(QStringLiteral("pnItemEdit"));
    pnItemEdit->setMinimumWidth(220);
    pnItemEdit->installEventFilter(new TFitToChildren(pnItemEdit, sbItemEdit, true));
    auto* edit = new QVBoxLayout(pnItemEdit);
    edit->setContentsMargins(2, 2, 2, 2);
    auto* editBar = new QHBoxLayout;
    SubBtnNew1 = toolButton(pnItemEdit, QStringLiteral("SubBtnNew1"), QStringLiteral("New"));
    SubBtnSave = toolButton(pnItemEdit, QStringLiteral("SubBtnSave"), QStringLiteral("Save"));
    SubBtnCancel = toolButton(pnItemEdit, QStringLiteral("SubBtnCancel"), QStringLiteral("Cancel"));
    SubBtnDel1 = toolButton(pnItemEdit, QStringLiteral("SubBtnDel1"), QStringLiteral("Delete"));
    ItemBtnPrior = toolButton(pnItemEdit, QStringLiteral("ItemBtnPrior"), QStringLiteral("Prior"));
    ItemBtnNext = toolButton(pnItemEdit, QStringLiteral("ItemBtnNext"), QStringLiteral("Next"));
    for (QToolButton* b : {SubBtnNew1, SubBtnSave, SubBtnCancel, SubBtnDel1, ItemBtnPrior, ItemBtnNext}) editBar->addWidget(b);
    edit->addLayout(editBar);
    // The stretch keeps the button row at the top of the panel. The line's controls are not part
    // of this layout: they sit at their own coordinates, and TFitToChildren reads those.
    edit->addStretch();
    sbItemEdit->setWidget(pnItemEdit);
    itemBody->addWidget(sbItemEdit);
    items->addLayout(itemBody, 1);
    return pgTsItems;
}

// The design panel of the user-defined pages, shown with them.
QWidget* TfmChild::BuildUdfDesignPanel() {
    pnUdf1 = new QWidget(pnBottom);
    pnUdf1->setObjectName(QStringLiteral("pnUdf1"));
    auto* udf = new QHBoxLayout(pnUdf1);
    udf->setContentsMargins(2, 2, 2, 2);
    btnDesignField = new QPushButton(QStringLiteral("Design Fields"), pnUdf1);
    btnDesignField->setObjectName(QStringLiteral("btnDesignField"));
    udf->addWidget(btnDesignField);
    auto* note = new QLabel(QStringLiteral("You can design your own real type controls: Text Edit, Number Edit, Memo Edit, "
                                           "Date Picker, Check Box, Drop Down Box, Lookup Control, Image Link"),
                            pnUdf1);
    note->setObjectName(QStringLiteral("lbUdfNote"));
    note->setEnabled(false);
    udf->addWidget(note);
    udf->addStretch();
    // Starts hidden since the first page is an ordinary one; pgChange shows the panel when one of
    // the five user-defined pages comes to the front.
    pnUdf1->hide();
    return pnUdf1;
}

// Record count and messages.
QStatusBar* TfmChild::BuildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusBar1->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    return StatusBar1;
}

// Buttons, pages, datasets and grids to their handlers.
void TfmChild::WireWidgets() {
    connect(btnNew, &QToolButton::clicked, this, [this] { Guard([this] { Child_NewExecute(); }); });
    connect(btnSave, &QToolButton::clicked, this, [this] { Guard([this] { Child_SaveExecute(); }); });
    connect(btnCancel, &QToolButton::clicked, this, [this] { Guard([this] { Child_CancelExecute(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { Guard([this] { Child_DeleteExecute(); }); });
    connect(ToolButton2, &QToolButton::clicked, this, Guarded([this] { ToolButton2Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, Guarded([this] { ToolButton3Click(); }));
    connect(SubBtnNew, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnNewClick(); }); });
    connect(SubBtnNew1, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnNewClick(); }); });
    connect(SubBtnSave, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnSaveClick(); }); });
    connect(SubBtnCancel, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnCancelClick(); }); });
    connect(SubBtnDel, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnDelClick(); }); });
    connect(SubBtnDel1, &QToolButton::clicked, this, [this] { Guard([this] { SubBtnDelClick(); }); });
    connect(ItemBtnPrior, &QToolButton::clicked, this, [this] { Guard([this] { ItemBtnPriorClick(); }); });
    connect(ItemBtnNext, &QToolButton::clicked, this, [this] { Guard([this] { ItemBtnNextClick(); }); });
    connect(SubBtnViewGrid, &QToolButton::clicked, this, Guarded([this] { SubBtnViewGridClick(); }));
    connect(SubBtnSaveSetting, &QToolButton::clicked, this, Guarded([this] { SubBtnSaveSettingClick(); }));
    connect(btnAutoAdj, &QPushButton::clicked, this, Guarded([this] { btnAutoAdjClick(); }));
    connect(btnDesignField, &QPushButton::clicked, this, [this] { Guard([this] { Child_DesignFieldExecute(); }); });
    // While FInPageRevert is set, a page change is not treated as the user's: neither FPgIndex nor
    // the page logic follows it. Otherwise the new index is recorded first, so it is right even if
    // pgChange does not finish.
    connect(pg, &QTabWidget::currentChanged, this, [this](int i) {
        if (FInPageRevert) return;
        FPgIndex = i;
        Guard([this, i] { pgChange(i); });
    });
    connect(Child_DS, &TDataSource::stateChanged, this, Guarded([this] { Child_DSStateChange(); }));
    connect(Sub_DS, &TDataSource::stateChanged, this, Guarded([this] { Sub_DSStateChange(); }));
    // Button states depend on the rows as well as on the edit state. Opening a dataset again,
    // removing a row or scrolling need not change the edit state, so the state handlers above
    // would not be enough to keep the buttons right.
    connect(&Child_CDS, &TClientDataSet::refreshed, this, Guarded([this] { SetTopBtnStatus(); }));
    connect(&Child_CDS, &TClientDataSet::rowRemoved, this, Guarded([this] { SetTopBtnStatus(); }));
    connect(&Sub_CDS, &TClientDataSet::refreshed, this, Guarded([this] { SetSubButtonStatus(); }));
    connect(&Sub_CDS, &TClientDataSet::scrolled, this, Guarded([this] { SetSubButtonStatus(); }));
    connect(DBGrid1, &TDBGrid::TitleClick, this, [this](const QString& f) { Guard([this, f] { DBGrid1TitleClick(f); }); });
    connect(DBGrid1, &TDBGrid::ColumnMoved, this, Guarded([this](int a, int b) { DBGrid1ColumnMoved(a, b); }));
    connect(DBGrid1, &TDBGrid::TitleMouseUp, this, Guarded([this](bool r) { DBGrid1MouseUp(r); }));
    connect(DBGrid1, &TDBGrid::Exit, this, Guarded([this] { DBGrid1Exit(); }));
    connect(DBGridItem, &TDBGrid::Exit, this, Guarded([this] { SubDBGridExit(); }));
    // Moving to a cell in another column also saves the line grid's columns, not just leaving the
    // grid. The connection is to the selection model the grid has now; a view that is given
    // another model gets another selection model, which this connection would not follow.
    connect(DBGridItem->selectionModel(), &QItemSelectionModel::currentColumnChanged, this, Guarded([this] { SubDBGridExit(); }));
    DBGrid1->DrawColumnCell = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i, const TField& f) {
        return DBGrid1DrawColumnCell(p, o, i, f);
    };
    connect(CheckListGridOption, &QListWidget::itemChanged, this,
            Guarded([this](QListWidgetItem* item) { CheckListGridOptionClickCheck(item); }));
    connect(CheckListGridOption->model(), &QAbstractItemModel::rowsMoved, this,
            Guarded([this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                // Qt reports the row before which the item is dropped, counted while the item is
                // still at its old place. Moving row 1 behind row 3 reports 4, which becomes final
                // index 3; moving row 3 in front of row 1 reports 1, which is already the final
                // index.
                CheckListGridOptionDragDrop(start, row > start ? row - 1 : row);
            }));
}

void TfmChild::BuildMenus() {
    PopupDbGrid = new QMenu(this);
    PopupDbGrid->setObjectName(QStringLiteral("PopupDbGrid"));
    actRefreshRecord = PopupDbGrid->addAction(QStringLiteral("Refresh Record"));
    MenuItem_SelectAll = PopupDbGrid->addAction(QStringLiteral("Select All Records"));
    N17 = PopupDbGrid->addAction(QStringLiteral("Move to Folder"));
    actAutoAdj = PopupDbGrid->addAction(QStringLiteral("Auto-adjust Column Widths"));
    PopupDbGrid->addSeparator();
    mnuSetFlag = PopupDbGrid->addMenu(QStringLiteral("Set Flag"));
    Excel1 = PopupDbGrid->addAction(QStringLiteral("Export to Excel"));
    actDesignField = PopupDbGrid->addAction(QStringLiteral("Design Fields"));
    connect(actRefreshRecord, &QAction::triggered, this, [this] { Guard([this] { Child_RefreshRecordExecute(); }); });
    connect(MenuItem_SelectAll, &QAction::triggered, this, Guarded([this] { MenuItem_SelectAllClick(); }));
    connect(N17, &QAction::triggered, this, [this] { Guard([this] { N17Click(); }); });
    connect(actAutoAdj, &QAction::triggered, this, Guarded([this] { btnAutoAdjClick(); }));
    connect(Excel1, &QAction::triggered, this, [this] { Guard([this] { Excel1Click(); }); });
    connect(actDesignField, &QAction::triggered, this, [this] { Guard([this] { Child_DesignFieldExecute(); }); });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& p) {
        PopupDbGridPopup();
        PopupDbGrid->popup(DBGrid1->viewport()->mapToGlobal(p));
    }));
    btnFind->setMenu(PopupDbGrid);
    btnFind->setPopupMode(QToolButton::InstantPopup);
    // The Actions button opens this menu by itself, so the preparation hangs on aboutToShow too. A
    // right click therefore runs it twice, which requires PopupDbGridPopup to be repeatable;
    // FillMenu is, because it first removes the entries of the run before.
    connect(PopupDbGrid, &QMenu::aboutToShow, this, Guarded([this] { PopupDbGridPopup(); }));

    PopupTreeView = new QMenu(this);
    PopupTreeView->setObjectName(QStringLiteral("PopupTreeView"));
    N12 = PopupTreeView->addAction(QStringLiteral("&Create New Sub Folder Under Selected Folder"));
    N13 = PopupTreeView->addAction(QStringLiteral("&Edit Selected Folder Name"));
    N15 = PopupTreeView->addAction(QStringLiteral("&Delete Selected Folder"));
    PopupTreeView->addSeparator();
    MenuItem_TVRefresh = PopupTreeView->addAction(QStringLiteral("&Refresh"));
    connect(N12, &QAction::triggered, this, [this] { Guard([this] { N12Click(); }); });
    connect(N13, &QAction::triggered, this, [this] { Guard([this] { N13Click(); }); });
    connect(N15, &QAction::triggered, this, [this] { Guard([this] { N15Click(); }); });
    connect(MenuItem_TVRefresh, &QAction::triggered, this, [this] { Guard([this] { MenuItem_TVRefreshClick(); }); });
    connect(TreeView1View, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& p) { PopupTreeView->popup(TreeView1View->viewport()->mapToGlobal(p)); }));

    popFilter = new QMenu(this);
    popFilter->setObjectName(QStringLiteral("popFilter"));
    // The numbers travel as action data to popFilterNoClick and on to the QuickFilter hook.
    // Configure finds the entries by them as well and puts its captions on 501 to 503, while 500
    // keeps "None". The exclusive action group keeps one entry checked at a time.
    const std::pair<int, const char*> filters[] = {{500, "None"}, {501, "Today"}, {502, "This Week"}, {503, "This Month"}};
    auto* filterGroup = new QActionGroup(this);
    for (const auto& [tag, text] : filters) {
        QAction* a = popFilter->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(tag);
        a->setChecked(tag == 500);
        filterGroup->addAction(a);
        // The tag is copied into the lambda by value, since the loop variable is gone by the time
        // the user picks an entry.
        connect(a, &QAction::triggered, this, [this, tag = tag] { Guard([this, tag] { popFilterNoClick(tag); }); });
    }
    btnFilter->setMenu(popFilter);
    btnFilter->setPopupMode(QToolButton::InstantPopup);

    // "Help" drops down the SYS_HELP entries of the table, filled once.
    auto* help = new QMenu(this);
    btnHelp->setMenu(help);
    btnHelp->setPopupMode(QToolButton::InstantPopup);
    connect(help, &QMenu::aboutToShow, this, Guarded([this, help] {
        // A menu that is still empty asks again at the next drop-down, so having no main window
        // yet does not leave it empty for good. addActions shares the actions without taking
        // ownership, so the menu they come from has to live on; it is created with this menu as
        // its parent argument.
        if (!help->isEmpty()) return;
        if (IMainWindow* m = MainWindowOf(this))
            if (QMenu* entries = m->CreateHelpMenu(FTableName, help)) help->addActions(entries->actions());
    }));
}

void TfmChild::FormCreate() {
    FTableDbChanged = false;
    QFont f(QStringLiteral("Segoe UI"), 9);
    setFont(f);
    lbChildName->setText(windowTitle());
    DBGrid1->setToolTip(DBGrid1->toolTip() + QStringLiteral(", ") + QStringLiteral("Press right mouse button for menus"));
    TreeView1View->setToolTip(QStringLiteral("Press right mouse button for menus"));
    FLookupFieldsArray.clear();
    // The folder functions called from N17Click ask for the target folder through this callback,
    // which opens the dialog over this window. Both numbers are handed on by reference, so what
    // the dialog puts there reaches the caller.
    FFolderPicker = [this](const TFolderTree& tree, int& id, int& idx) { return SelectFolderDialog(tree, id, idx, this); };
    // From here on the title label follows setWindowTitle. SetAreaStatus builds its warning from
    // windowTitle() and not from the label, so the warning text does not pile up on repeated
    // edits.
    connect(this, &QWidget::windowTitleChanged, lbChildName, &QLabel::setText);
}

// Must run before InitControls, which builds statements from the table names and field lists set
// here. Nothing is read from the database in this step: it sets names, captions and the layout
// mode.
void TfmChild::Configure(const TChildConfig& c) {
    setObjectName(c.Name);
    setWindowTitle(c.Caption);
    SetChildMode(c.Mode);
    FTableName = c.Table;
    FNameField = c.NameField;
    FSelectList = c.SelectList;
    FFilterField = c.FilterField;
    FTVShow = c.TreeShow;
    FTVCountField = c.TreeCountField;
    FTVShowCount = c.TreeShowCount;
    FTVSelectTwice = c.TreeSelectTwice;
    // The option is passed on through the tree's Tag: 1 when choosing the root is to select the
    // first folder, else 0.
    TreeView1.Tag = c.RootSelectsFirstFolder ? 1 : 0;
    FSubTableName = c.SubTable;
    FSubNameField = c.SubNameField;
    FSubSelectList = c.SubSelectList;
    FSubLinkField = c.SubLinkField;
    FSubLineField = c.SubLineField;
    FSubPgCtrl = pg;
    if (!c.SubTable.isEmpty()) FSubDbGrid = DBGridItem;
    for (QAction* a : popFilter->actions()) {
        // Turns the tag into an index of QuickFilters: 500 gives -1 and is skipped, 502 gives 1,
        // the second caption. A shorter list leaves the remaining entries with their default
        // texts.
        const int i = a->data().toInt() - 501;  // 501 Today ... 503 This Month
        if (i >= 0 && i < c.QuickFilters.size()) a->setText(c.QuickFilters[i]);
    }
    QWidget* const pages[] = {pgTs0, pgTs1, pgTs2};
    // An empty entry leaves the tab text alone, so pgTs0 keeps "Particulars" while pgTs1 or pgTs2
    // stays without a caption and is hidden by InitControls. Entries beyond the third are ignored.
    for (int i = 0; i < c.PageCaptions.size() && i < 3; ++i)
        if (!c.PageCaptions[i].isEmpty()) pg->setTabText(pg->indexOf(pages[i]), c.PageCaptions[i]);
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------
void TfmChild::DisableLeftPanel() { PanelLeft->hide(); }

void TfmChild::DisableRightBottonPanel() { pnBottom->hide(); }

// Keys of the window. Each presses the button it stands for, so rights, enabling and the
// questions of pending edits are exactly the button's. Keys act on the line editor while the
// focus is on the Items page, else on the record.
void TfmChild::BuildShortcuts() {
    // With no focused widget, or with the focus on another page, this is false and the keys go to
    // the record. The test is made at each key press, since the answer changes as the focus moves.
    const auto onItems = [this] {
        QWidget* w = QApplication::focusWidget();
        return w && pgTsItems->isAncestorOf(w) && pgTsItems->isVisible();
    };
    // A disabled or hidden button swallows its key. So when SetDeleteRight hides btnDel, the Del
    // key in the list does nothing either, without a check of its own.
    const auto press = [](QAbstractButton* b) {
        if (b && b->isEnabled() && b->isVisibleTo(b->window())) b->click();
    };
    const auto key = [this](const QKeySequence& k, std::function<void()> f) {
        auto* s = new QShortcut(k, this);
        // The key works while the focus is somewhere inside this window. Several record windows
        // can then be open side by side with the same keys, and the one being worked in answers.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, Guarded(std::move(f)));
        return s;
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [=, this] { press(onItems() ? SubBtnSave : btnSave); });
    key(QKeySequence(Qt::CTRL | Qt::Key_N), [=, this] { press(onItems() ? SubBtnNew1 : btnNew); });
    key(QKeySequence(Qt::Key_Escape), [=, this] { press(onItems() ? SubBtnCancel : btnCancel); });
    key(QKeySequence(Qt::Key_F5), [this] {
        if (MenuItem_TVRefresh->isEnabled() && FTVShow) MenuItem_TVRefresh->trigger();
    });
    // Delete removes a row only from its grid: in a box it deletes a character.
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), DBGrid1);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, Guarded([=, this] { press(btnDel); }));
    auto* delItem = new QShortcut(QKeySequence(Qt::Key_Delete), DBGridItem);
    delItem->setContext(Qt::WidgetShortcut);
    connect(delItem, &QShortcut::activated, this, Guarded([=, this] { press(SubBtnDel); }));
    const std::pair<QAbstractButton*, const char*> tips[] = {
        {btnNew, "New (Ctrl+N)"}, {btnSave, "Save (Ctrl+S)"}, {btnCancel, "Cancel (Esc)"}, {btnDel, "Delete (Del in the list)"},
        {SubBtnNew1, "New (Ctrl+N)"}, {SubBtnSave, "Save (Ctrl+S)"}, {SubBtnCancel, "Cancel (Esc)"},
        {SubBtnDel, "Delete Item (Del in the lines)"}};
    for (const auto& [b, tip] : tips) b->setToolTip(QLatin1String(tip));
    // Set so that the menu shows the key beside its text. If it were active for the whole window
    // next to the F5 shortcut above, Qt would find the key ambiguous and run neither.
    MenuItem_TVRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    MenuItem_TVRefresh->setShortcutContext(Qt::WidgetShortcut);  // the window's key does the work
}

// Pane at index `pane` of the splitter: collapsed when open, opened (to its last or a sensible
// size) when collapsed.
void TfmChild::TogglePane(QSplitter* splitter, int pane) {
    QList<int> sizes = splitter->sizes();
    // The code below handles exactly two panes, since it finds the other one as 1 - pane. With
    // another number of panes the splitter is left alone.
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    const int other = 1 - pane;
    if (sizes[pane] > 0) {
        // The size is remembered per splitter before it becomes 0, so the next toggle can bring
        // the pane back as the user had it.
        FPaneSizes[splitter] = sizes[pane];
        sizes[other] = total;
        sizes[pane] = 0;
    } else {
        const int fallback = splitter == Splitter1 ? 240 : total * 2 / 5;
        // An opened pane takes at most two thirds of the room, but at least 80 pixels. For the
        // editing pane with a total of 600 and nothing remembered, the fallback is 240 and the cap
        // 400, so the sizes become 360 and 240. With a total of 100 the cap is 66, the minimum
        // wins, and they become 20 and 80.
        const int open = std::min(FPaneSizes.value(splitter, fallback), total * 2 / 3);
        sizes[pane] = std::max(open, 80);
        sizes[other] = total - sizes[pane];
    }
    splitter->setSizes(sizes);
    // setSizes does not emit splitterMoved, so the hints have to be brought up to date by hand
    // here.
    UpdateSplitterHints();
}

void TfmChild::UpdateSplitterHints() {
    const QList<int> left = Splitter1->sizes(), bottom = Splitter2->sizes();
    // A pane counts as collapsed when it has size 0 while its neighbour has some. With {0, 0}, as
    // before the first layout, it counts as open, and so it does when the number of panes is not
    // two.
    const bool leftOpen = left.size() != 2 || left[0] > 0 || left[1] == 0;
    const bool bottomOpen = bottom.size() != 2 || bottom[1] > 0 || bottom[0] == 0;
    Splitter1->handle(1)->setToolTip(leftOpen ? QStringLiteral("Leftward Collapse") : QStringLiteral("Open Rightward"));
    Splitter2->handle(1)->setToolTip(bottomOpen ? QStringLiteral("Downward Collapse") : QStringLiteral("Open Upward"));
}

void TfmChild::DisableLeftTopButtons(bool btnAutoAdjVisible) {
    btnLeftTree->hide();
    btnGridOption->hide();
    btnLeftFind->hide();
    btnAutoAdj->setVisible(btnAutoAdjVisible);
}

// The editing pane takes the extra height when the window grows, and the list keeps its own. The
// sizes act as weights when they do not match the real height: 200 and 400 in a room of 900 become
// about 300 and 600.
void TfmChild::SetRightPanelAlighTop() {
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({200, 400});
}

// The reverse of SetRightPanelAlighTop: the list takes the extra height and the editing pane keeps
// its own, starting from 400 to 260.
void TfmChild::SetRightPanelAlighBottom() {
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({400, 260});
}

void TfmChild::SetForNoTreeView() {
    DisableLeftPanel();
    SetRightPanelAlighBottom();
}

void TfmChild::SubPgCtrlSetAlighClient() {
    pnBottom->setMinimumHeight(pg->sizeHint().height());
    pg->setCurrentIndex(0);
}

// 1 leaves just the list; 2 gives the editing pane the extra height and 3 gives it to the list,
// both with the navigation pane; 4 and 5 are 2 and 3 without that pane; 6 has no list and no
// choice buttons on the left. Other values keep the layout as built. The modes hide parts but do
// not show them again, so the mode is meant to be set once on a new window.
void TfmChild::SetChildMode(int cMode) {
    FChildMode = cMode;
    switch (cMode) {
    case 1:
        DisableLeftPanel();
        DisableRightBottonPanel();
        break;
    case 2: SetRightPanelAlighTop(); break;
    case 3: SetRightPanelAlighBottom(); break;
    case 4:
        DisableLeftPanel();
        SetRightPanelAlighTop();
        break;
    case 5: SetForNoTreeView(); break;
    case 6:
        DBGrid1->parentWidget()->hide();  // the list with its find box
        DisableLeftTopButtons(false);
        break;
    default: break;
    }
}

// Needs the names from Configure and the window's controls to exist already. A dataset without a
// statement gets one that names the columns but matches no keyed row, so the controls can find
// their table before a folder is opened. Table names cannot be bound as SQL parameters, so they go
// through CheckSqlName before they become part of the text. A statement already set is kept.
void TfmChild::InitControls() {
    // The controls find their table in the dataset's statement.
    if (Child_CDS.CommandText().isEmpty() && !FTableName.isEmpty())
        Child_CDS.SetCommandText(QStringLiteral("SELECT ") + SafeSelectList(DataModule().SQLConn_Main(), FTableName, FSelectList) +
                                 QStringLiteral(" FROM ") + CheckSqlName(FTableName) + QStringLiteral(" WHERE ID IS NULL"));
    if (Sub_CDS.CommandText().isEmpty() && !FSubTableName.isEmpty())
        Sub_CDS.SetCommandText(QStringLiteral("SELECT ") + SafeSelectList(DataModule().SQLConn_Main(), FSubTableName, FSubSelectList) +
                               QStringLiteral(" FROM ") + CheckSqlName(FSubTableName) + QStringLiteral(" WHERE ID IS NULL"));
    std::vector<TPnDbControl*> controls;
    for (TPnDbControl* c : findChildren<TPnDbControl*>()) controls.push_back(c);
    // findChildren walks the widget tree, so its order depends on which panel holds a control.
    // Sorting by creation number makes the controls load in the order the window created them.
    // Controls bound to other data sources are passed over in the loop below.
    std::sort(controls.begin(), controls.end(), [](auto* a, auto* b) { return a->CreationNo() < b->CreationNo(); });
    for (TPnDbControl* c : controls)
        if (c->DataSource() == Child_DS || c->DataSource() == Sub_DS) c->Loaded();
    // removeTab takes the page out of pg without deleting it. pgTsItems stays a usable pointer for
    // the comparisons in pgChange and BuildShortcuts, which then simply do not match.
    if (!HasDetail()) pg->removeTab(pg->indexOf(pgTsItems));
    // Pages without a caption are not used by this form (user-defined pages show themselves).
    for (QWidget* page : {pgTs1, pgTs2, pgtsUdf1, pgTsUdf2, pgTsUdf3, pgTsUdf4, pgTsUdf5})
        pg->setTabVisible(pg->indexOf(page), !pg->tabText(pg->indexOf(page)).isEmpty());
    if (FSubDbGrid == nullptr && HasDetail()) FSubDbGrid = DBGridItem;
    if (FSubPgCtrl == nullptr) FSubPgCtrl = pg;
    N17->setVisible(FTVShow);
    // Both an empty filter field and the literal text "NOT APPLICABLE" mean that the table has no
    // quick filter.
    SetToolButtonVisible(btnFilter, !FFilterField.isEmpty() && FFilterField != QLatin1String("NOT APPLICABLE"));
    if (!FTVShow) {
        btnLeftTree->hide();
        TreeView1View->hide();
    }
    // The flags are applied here for the first time because no edit state has changed yet;
    // afterwards the two state-change handlers repeat it for their own source.
    ApplyCtrlFlags(this, Child_DS);
    ApplyCtrlFlags(this, Sub_DS);
}

// An already filled tree is not loaded again, so a second call leaves the folders alone. The
// user-defined pages are rebuilt regardless of that.
void TfmChild::FirstBringUp() {
    if (FTVShow && TreeView1.Count() == 0) Guard([this] { LoadTree(); });
    setUdfTabSheets(true);
    FitEditingPane();
}

// MakePage puts the box into a scroll area, so the climb goes from the box past the area's
// viewport to the area itself. Hiding that area frees its space in the page's layout, where hiding
// the box alone would leave an empty scroller. A box outside a scroll area is hidden directly.
void TfmChild::HidePageBox(QGroupBox* box) {
    QWidget* w = box;
    while (w && !qobject_cast<QScrollArea*>(w)) w = w->parentWidget();
    (w ? w : box)->hide();
}

void TfmChild::FitEditingPane() {
    // The editing pane starts tall enough for its fullest page, within 60% of the room.
    QList<int> sizes = Splitter2->sizes();
    // A bottom size of 0 means the pane is collapsed, and it stays so. A pane hidden by the layout
    // mode is not measured either.
    if (sizes.size() != 2 || sizes[1] == 0 || !pnBottom->isVisibleTo(this)) return;
    int need = 0;
    for (QGroupBox* box : {gb0, gb1, gb2})
        if (box) need = std::max(need, ChildrenExtent(box).height());
    if (need == 0) return;
    need += pg->tabBar()->sizeHint().height() + 16;
    const int total = sizes[0] + sizes[1];
    // The pane grows but does not shrink. With sizes {400, 260}, a fullest page of 300 and a tab
    // bar of 30, the need is 346, below the limit of 396 (3/5 of 660), so the result is {314,
    // 346}. A page of 500 would need 546 and be held at 396, giving {264, 396}.
    const int bottom = std::min(need, total * 3 / 5);
    if (bottom <= sizes[1]) return;
    Splitter2->setSizes({total - bottom, bottom});
}

void TfmChild::SetDeleteRight(bool allowed) {
    FDeleteAllowed = allowed;
    SetToolButtonVisible(btnDel, allowed);
}

// A widget placed in a QToolBar is shown and hidden through the action the toolbar made for it;
// the toolbar's layout goes by that action and not by the widget's own visibility. The loop looks
// the action up by its widget. For a button that is not in ToolBar2 nothing matches and nothing
// changes.
void TfmChild::SetToolButtonVisible(QToolButton* button, bool visible) {
    for (QAction* a : ToolBar2->actions())
        if (ToolBar2->widgetForAction(a) == button) a->setVisible(visible);
}

// ---------------------------------------------------------------------------------------------
// Window parts of the rules
// ---------------------------------------------------------------------------------------------
bool TfmChild::ValidateMasterRequired() { return ValidateRequiredFields(this, Child_DS); }

bool TfmChild::ValidateDetailRequired() { return ValidateRequiredFields(this, Sub_DS); }

// The pane can be out of sight in two ways: hidden by the layout mode, or collapsed to width 0 by
// TogglePane, which leaves it visible as far as Qt is concerned. Both have to be tested.
bool TfmChild::NavPaneShowing() const {
    if (!PanelLeft->isVisibleTo(const_cast<TfmChild*>(this))) return false;
    const QList<int> sizes = Splitter1->sizes();
    return sizes.isEmpty() || sizes[0] > 0;
}

// isVisibleTo asks whether the list would show once this window does, so the answer is already
// right before the window appears. In mode 6 it is false because the list's parent is hidden.
bool TfmChild::ListVisible() const { return DBGrid1->isVisibleTo(const_cast<TfmChild*>(this)); }

void TfmChild::ListOpened() {
    // The model learns the new column set now; the reopen's reset then keeps the layout.
    DBGrid1->Model()->RefreshColumns();
    LoadGridColumns(DBGrid1, CheckListGridOption, FormName(), DataModule().Curr_User_Name);
}

// The same steps as ListOpened for the line grid, with null instead of a list widget, since the
// column chooser belongs to the main list. Without a line grid there is nothing to do.
void TfmChild::DetailOpened() {
    if (!FSubDbGrid) return;
    FSubDbGrid->Model()->RefreshColumns();
    LoadGridColumns(FSubDbGrid, nullptr, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::DeleteListGridLayout() { DeleteGridSettingsFile(DBGrid1, FormName(), DataModule().Curr_User_Name); }

void TfmChild::ShowRecordCount() {
    StatusPanels[0]->setText(RecordCountText(Child_CDS));
}

// The core computes the states and the window only applies them. While the dataset is closed the
// buttons keep their last state. The navigation pane is set here as well as in SetAreaStatus, so
// the order in which the two run decides the result.
void TfmChild::SetTopBtnStatus() {
    if (!Child_CDS.Active()) return;
    const TTopBtnStatus s = ComputeTopBtnStatus();
    btnNew->setEnabled(s.New);
    btnSave->setEnabled(s.Save);
    btnCancel->setEnabled(s.Cancel);
    btnDel->setEnabled(s.Delete);
    PanelLeft->setEnabled(s.NavPane);
    for (QToolButton* b : {btnFilter, btnFind, btnHelp}) b->setEnabled(s.Others);
}

// New and Delete exist twice, beside the grid and in the line editor, and each pair has to get the
// same state. Windows without a detail, and closed detail datasets, are left as they are.
void TfmChild::SetSubButtonStatus() {
    if (!HasDetail() || !Sub_CDS.Active()) return;
    const TSubBtnStatus s = ComputeSubButtonStatus();
    SubBtnSave->setEnabled(s.Save);
    SubBtnCancel->setEnabled(s.Cancel);
    SubBtnNew->setEnabled(s.New);
    SubBtnNew1->setEnabled(s.New);
    SubBtnDel->setEnabled(s.Delete);
    SubBtnDel1->setEnabled(s.Delete);
    ItemBtnPrior->setEnabled(s.Prior);
    ItemBtnNext->setEnabled(s.Next);
}

void TfmChild::AfterMasterInsert() {
    // The page is switched before the focus is set: switching pages can move the focus by itself
    // and would take it away from the chosen control.
    if (FSubPgCtrl) FSubPgCtrl->setCurrentIndex(0);
    if (FDefPnCtrlAftInsert) FDefPnCtrlAftInsert->SetFocus();
}

void TfmChild::AfterMasterInsertCancelled() {
    // The controls now show the row the user was on: keys typed next must not edit it unasked.
    if (DBGrid1->isVisible()) DBGrid1->setFocus(Qt::OtherFocusReason);
    else if (QWidget* w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
}

void TfmChild::AfterDetailInsert() {
    // SubBtnViewGridClick toggles the line editor, so it may be called only when the editor is
    // hidden; otherwise it would close the panel the new line is to be typed in.
    if (!sbItemEdit->isVisibleTo(this)) SubBtnViewGridClick();
    if (FSubLinePnCtrl) FSubLinePnCtrl->SetFocus();
}

void TfmChild::AfterDetailSave() { SubBtnNew1->setFocus(); }

void TfmChild::FilterLoad() { ChildFormHooks().FilterLoad.Call(Kind(), *this); }

// ---------------------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------------------
void TfmChild::Guard(const std::function<void()>& f) { GuardCall(f); }

void TfmChild::Child_SaveExecute() {
    // Text typed into a control reaches its field before the checks read it.
    if (MasterEditing()) Child_DS->UpdateRecord();
    TChildCore::Child_SaveExecute();
}

// The same order as for the master: text still in a control is written to its field first, and the
// core's save then works on the complete line.
void TfmChild::SubBtnSaveClick() {
    if (DetailEditing()) Sub_DS->UpdateRecord();
    TChildCore::SubBtnSaveClick();
}

// SetAreaStatus comes last because it has to win over SetTopBtnStatus on the navigation pane while
// a record is being edited. The toolbar is left out of it with false, as it holds the Save and
// Cancel the user needs next.
void TfmChild::Child_DSStateChange() {
    ApplyCtrlFlags(this, Child_DS);
    SetTopBtnStatus();
    SetSubButtonStatus();
    SetAreaStatus(!MasterEditing(), false, TableEditingText);
}

void TfmChild::Sub_DSStateChange() {
    SetSubButtonStatus();
    ApplyCtrlFlags(this, Sub_DS);
    // Here the list and the toolbar are locked too, so the master row cannot change under an
    // unsaved line. The line's own Save and Cancel sit in pnItemEdit, outside the locked areas.
    SetAreaStatus(!DetailEditing(), true, SubEditingText);
}

void TfmChild::SetAreaStatus(bool setEnabled, bool includToolBar2, const QString& warningStr) {
    PanelLeft->setEnabled(setEnabled);
    QPalette pal = PanelLeft->palette();
    pal.setColor(QPalette::WindowText, setEnabled ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText));
    PanelLeft->setPalette(pal);
    if (setEnabled) {
        lbChildName->setText(windowTitle());
        lbChildName->setStyleSheet(QString());
    } else {
        lbChildName->setText(windowTitle() + QStringLiteral(" - ") + warningStr);
        lbChildName->setStyleSheet(QStringLiteral("color: red"));
    }
    // Disabling ToolBar2 disables the buttons in it without touching their own states: after
    // enabling it again, a button that was switched off individually is still off.
    if (includToolBar2) {
        DBGrid1->setEnabled(setEnabled);
        ToolBar2->setEnabled(setEnabled);
    }
    // Enabling a whole area is too coarse, since the buttons and the navigation pane have finer
    // rules of their own. SetTopBtnStatus then has the last word.
    if (setEnabled) SetTopBtnStatus();
}

void TfmChild::PopupDbGridPopup() {
    PreparePopupForGrid(DBGrid1, PopupDbGrid);
    N17->setVisible(FTVShow);
    // The flag menu is filled before its visibility is decided, so it disappears when no
    // subscriber added an entry. In the same way the Excel entry shows only when somebody handles
    // the export for this kind of window.
    FillMenu(FlagMenuId, mnuSetFlag);
    mnuSetFlag->menuAction()->setVisible(!mnuSetFlag->isEmpty());
    Excel1->setVisible(ChildFormHooks().ExportToExcel.Any(Kind()));
    FillMenu(GridMenuId, PopupDbGrid);
}

void TfmChild::FillMenu(const QString& menuId, QMenu* menu) {
    // The subscribers' entries of the last pop-up go; the window's own entries stay.
    static const char* const HookEntry = "hookEntry";
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it.
    for (QAction* a : menu->actions()) {
        if (!a->property(HookEntry).toBool()) continue;
        menu->removeAction(a);
        // A submenu's entry belongs to the submenu, so the submenu is what has to go, and only if
        // this menu is its parent. Entries with another owner are taken out but not deleted.
        // deleteLater is used because this can run while the menu is about to open and Qt may
        // still be working with the objects.
        if (QMenu* sub = a->menu(); sub && sub->parent() == menu) sub->deleteLater();
        else if (a->parent() == menu) a->deleteLater();
    }
    // The entries present before the call are noted, and whatever the subscribers add beyond them
    // is marked. Subscribers therefore need no marking of their own, and the next call knows what
    // to remove.
    const QList<QAction*> own = menu->actions();
    ChildFormHooks().Menu(menuId).Call(Kind(), *this, menu);
    for (QAction* a : menu->actions())
        if (!own.contains(a)) a->setProperty(HookEntry, true);
}

void TfmChild::N12Click() {
    QString caption;
    int id = 0;
    TreeViewNewFolder(DataModule(), TreeView1, FTableName, FTVCountField, QString(), false, caption, id);
}

void TfmChild::N13Click() { TreeViewRenameFolder(DataModule(), TreeView1, FTableName, FTVCountField, FTVShowCount); }

void TfmChild::N15Click() {
    int id = 0;
    TreeViewDeleteFolder(DataModule(), TreeView1, FTableName, false, id);
}

// Pending changes are settled before the selected rows are moved to another folder. If the user
// declines, nothing is moved.
void TfmChild::N17Click() {
    if (!ConfirmPendingChanges()) return;
    MoveRecordsToFolder(DataModule(), TreeView1, FTableName, FTVCountField, FTVShowCount, Child_CDS,
                        DBGrid1->SelectedBookmarks(), FFolderPicker);
}

// Refreshes by handling the selected folder as if it had just been chosen. Without a selected
// folder nothing happens.
void TfmChild::MenuItem_TVRefreshClick() {
    if (QStandardItem* n = TreeView1.Selected()) TreeView1Change(n);
}

void TfmChild::MenuItem_SelectAllClick() { SelectAllGridRows(DBGrid1, true); }

void TfmChild::Excel1Click() { ChildFormHooks().ExportToExcel.Call(Kind(), *this); }

// Makes the grid ask for its column titles again from the first to the last column. With no
// columns the last index would be -1, which is not a valid range, so nothing is sent.
void TfmChild::RefreshGridTitles(TDBGrid* grid) {
    if (grid->Model() && grid->Model()->columnCount() > 0)
        emit grid->Model()->headerDataChanged(Qt::Horizontal, 0, grid->Model()->columnCount() - 1);
}

// Sorting waits until the record has been saved or cancelled, because it would reorder the rows
// around the one being edited. The titles are refreshed afterwards, as the sort order changed
// without the columns changing.
void TfmChild::DBGrid1TitleClick(const QString& field) {
    if (!Child_CDS.Active() || MasterEditing()) return;
    SortByColumn(Child_CDS, field, true, FOrderByField);
    RefreshGridTitles(DBGrid1);
}

bool TfmChild::DBGrid1DrawColumnCell(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx,
                                     const TField& field) {
    // Only the flag column is offered to the subscribers; for other columns the function answers
    // false without looking any hook up.
    if (field.FieldName() != QLatin1String("SYS_TABLEFLAG_ID")) return false;
    return ChildFormHooks().DrawFlagCell.First(Kind(), *this, p, opt, idx, field);
}

void TfmChild::DBGrid1ColumnMoved(int fromIndex, int toIndex) {
    // Keeps the column chooser in the grid's order: with A B C D, moving column 0 to 2 takes A out
    // and puts it back at 2, giving B C A D. The blocker holds back itemChanged, which would start
    // another save. Taking and inserting an item is not reported by the model as rowsMoved, so the
    // drag handler does not run either.
    const QSignalBlocker block(CheckListGridOption);
    if (fromIndex >= 0 && fromIndex < CheckListGridOption->count() && toIndex >= 0 &&
        toIndex < CheckListGridOption->count()) {
        QListWidgetItem* item = CheckListGridOption->takeItem(fromIndex);
        CheckListGridOption->insertItem(toIndex, item);
    }
    SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::DBGrid1MouseUp(bool resized) {
    MouseDownOnTitle = false;
    if (resized) SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

// A grid without a layout or with a closed dataset saves nothing, which leaves the stored layout
// as it was instead of replacing it with an empty one.
void TfmChild::DBGrid1Exit() {
    if (DBGrid1->HasLayout() && Child_CDS.Active()) SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::btnAutoAdjClick() {
    AutoAdjustGridColumns(DBGrid1);
    SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

// The field name is read from the item's user data and not from its text, so the chooser can show
// a title that differs from the name. The check mark decides whether the column shows.
void TfmChild::CheckListGridOptionClickCheck(QListWidgetItem* item) {
    if (!item) return;
    DBGrid1->SetColumnVisible(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

// toRow is already the final index, since the connection in WireWidgets has converted Qt's drop
// position, so it can be given to MoveColumn as it is.
void TfmChild::CheckListGridOptionDragDrop(int fromRow, int toRow) {
    DBGrid1->MoveColumn(fromRow, toRow);
    SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::SubBtnSaveSettingClick() {
    if (FSubDbGrid) SaveGridColumns(FSubDbGrid, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::SubDBGridExit() {
    if (FSubDbGrid && FSubDbGrid->HasLayout() && Sub_CDS.Active())
        SaveGridColumns(FSubDbGrid, FormName(), DataModule().Curr_User_Name);
}

void TfmChild::SubBtnViewGridClick() {
    const bool show = !sbItemEdit->isVisibleTo(this);
    sbItemEdit->setVisible(show);
    SubBtnViewGrid->setText(show ? QStringLiteral(">") : QStringLiteral("<"));
    SubBtnViewGrid->setToolTip(show ? QStringLiteral("Hide Item Editing Panel") : QStringLiteral("Show Item Editing Panel"));
}

// Asked before a switch takes place, from the filter on the tab bar. A click on the tab that is
// already open is let through without a question.
bool TfmChild::pgChanging(int newIndex) {
    if (newIndex == pg->currentIndex()) return true;
    return CanChangePage();
}

// Runs after the switch, when the new page is already in front. With no page at all the index is
// -1 and widget() returns null, which matches none of the pages, so only the design panel is
// hidden.
void TfmChild::pgChange(int index) {
    QWidget* page = pg->widget(index);
    const bool udf = page == pgtsUdf1 || page == pgTsUdf2 || page == pgTsUdf3 || page == pgTsUdf4 || page == pgTsUdf5;
    pnUdf1->setVisible(udf);
    // A new master row must exist before its detail rows.
    if (page == pgTsItems && MasterEditing()) Child_SaveExecute();
}

bool TfmChild::eventFilter(QObject* o, QEvent* e) {
    // A click on a splitter bar (not a drag) collapses or opens its pane.
    if ((o == FSplitterHandles[0] || o == FSplitterHandles[1]) &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        // Global coordinates are used because the bar travels with the mouse during a drag, so a
        // position measured on the bar itself would hardly change. A press at (100,50) and release
        // at (102,51) differ by 3 and count as a click; a release at (103,51) differs by 4 and is
        // a drag. The event then continues to the splitter as usual.
        const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (e->type() == QEvent::MouseButtonPress) FHandlePressAt = at;
        else if ((at - FHandlePressAt).manhattanLength() < 4) {
            const bool left = o == FSplitterHandles[0];
            GuardCall([this, left] { TogglePane(left ? Splitter1 : Splitter2, left ? 0 : 1); });
        }
    }
    // The switch has to be stopped before the tab bar sees the event, because currentChanged comes
    // too late for that; returning true swallows it. A click beside the tabs gives target -1,
    // which also differs from the current page and is asked about.
    if (o == FPageTabBar && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel)) {
        int target = pg->currentIndex();
        if (e->type() == QEvent::MouseButtonPress)
            target = pg->tabBar()->tabAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        else
            target = -2;  // a wheel turn always switches
        if (target != pg->currentIndex() && !pgChanging(target)) return true;
    }
    return QWidget::eventFilter(o, e);
}

void TfmChild::btnLeftTreeClick(int which) {
    Guard([this, which] {
        // Choosing the column chooser or search empties the list, so pending changes are settled
        // first; clicking the choice already active does not ask. Going back to the tree is not
        // asked about here but further down, just before a folder is opened.
        if (which != 0 && which != FLeftChoice && !ConfirmPendingChanges()) {
            // Stay with the pane that was chosen.
            (FLeftChoice == 0 ? btnLeftTree : FLeftChoice == 1 ? btnGridOption : btnLeftFind)->setChecked(true);
            return;
        }
        FLeftChoice = which;
        TreeView1View->setVisible(which == 0 && FTVShow);
        CheckListGridOption->setVisible(which == 1);
        pnFilter->setVisible(which == 2);
        if (which == 0) {
            if (FTVShow && SelectedFolderId() >= 0) {
                if (ConfirmPendingChanges()) OpenFolder(SelectedFolderId());
            }
            return;
        }
        // A condition that no stored row with a key meets: the list stays open with its columns
        // but shows no records while columns are chosen or a search is set up.
        OpenMasterWhere(QStringLiteral("ID IS NULL"));
        ShowRecordCount();
        if (which == 2) {
            ChildFormHooks().BuildFilterPanel.Call(Kind(), *this);
            QList<int> sizes = Splitter1->sizes();
            if (sizes.size() == 2 && sizes[0] < 300) {
                // The search panel needs 300 pixels, and the right side gives up exactly what the
                // left gains: {240, 1040} becomes {300, 980}. A collapsed pane is opened this way
                // too, and a wider one is left alone.
                sizes[1] -= 300 - sizes[0];
                sizes[0] = 300;
                Splitter1->setSizes(sizes);
            }
        }
    });
}

void TfmChild::popFilterNoClick(int tag) { ChildFormHooks().QuickFilter.Call(Kind(), *this, tag); }

void TfmChild::ToolButton2Click() {
    if (IMainWindow* m = MainWindowOf(this)) m->CloseAll();
}

void TfmChild::ToolButton3Click() {
    if (IMainWindow* m = MainWindowOf(this)) m->CloseChildForm(this);
    else hide();
}

// Two kinds of unsaved work count: a row being edited, and changes already posted in a dataset but
// not yet applied. The change counts are asked only of open datasets.
bool TfmChild::HasPendingEdits() const {
    return MasterEditing() || DetailEditing() || (Child_CDS.Active() && Child_CDS.ChangeCount() > 0) ||
           (Sub_CDS.Active() && Sub_CDS.ChangeCount() > 0);
}

// The answer starts as no and becomes yes only when ConfirmPendingChanges returns true, so a
// question that does not come to an end keeps the window open.
bool TfmChild::ConfirmLeave() {
    bool ok = false;
    GuardCall([this, &ok] { ok = ConfirmPendingChanges(); });
    return ok;
}

void TfmChild::closeEvent(QCloseEvent* e) {
    // Pending changes are never dropped without asking.
    if (!ConfirmLeave()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TfmChild::Child_DesignFieldExecute() {
    if (!CanDesignFields()) return;
    FTableDbChanged = false;
    // The table must be registered in SYS_TABLENO, where the settings of the user-defined pages
    // are kept, before its fields can be designed. This is checked before the user is asked about
    // pending changes.
    QSqlQuery q = ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT ID FROM SYS_TABLENO WHERE TABLENAME=?"), {FTableName});
    if (!q.next()) {
        Prompt::current().error(QStringLiteral("Cannot find SYS_TABLENO record for table: ") + FTableName);
        return;
    }
    if (!ChildFormHooks().DesignFields.Any(Kind())) return;
    if (!ConfirmPendingChanges()) return;
    // True from the designer means that fields were changed. The old controls go first because
    // they may be bound to columns that no longer exist; then the folder is reopened with the new
    // columns, the pages are rebuilt on it, and the grid layout is saved. Otherwise only the page
    // tabs are refreshed, keeping their controls.
    if (ChildFormHooks().DesignFields.AnyOf(Kind(), *this)) {
        clearUdfCtrls();
        FTableDbChanged = true;
        Child_CDSTag = 0;
        if (FCurrentFolderId >= 0) OpenFolder(FCurrentFolderId);
        setUdfTabSheets(true);
        SaveGridColumns(DBGrid1, FormName(), DataModule().Curr_User_Name);
    } else {
        setUdfTabSheets(false);
    }
}

void TfmChild::setUdfTabSheets(bool reCreateControls) {
    ChildFormHooks().SetUdfTabSheets.Call(Kind(), *this, reCreateControls);
}

void TfmChild::clearUdfCtrls() { ChildFormHooks().ClearUdfCtrls.Call(Kind(), *this); }

namespace {
// Controls of a page that Tab visits: shown, enabled, taking focus by Tab; the parts of a
// compound control (a date box's edit) are left to the control itself, and tool buttons are
// commands with keys of their own, not boxes to fill.
QList<QWidget*> TabStops(QWidget* container) {
    QList<QWidget*> out;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        // A widget with a focus proxy hands its focus to another one, so it is passed over here
        // and does not become a second stop for the same box.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(container) ||
            qobject_cast<QToolButton*>(w))
            continue;
        bool inner = false;
        // A control counts as a part of another one when something between it and the page takes
        // Tab itself. This is why the scroll areas in MakePage and BuildItemsPage are set to
        // NoFocus: otherwise the boxes inside them would count as their parts and Tab would find
        // no stop.
        for (QWidget* p = w->parentWidget(); p && p != container && !inner; p = p->parentWidget())
            inner = (p->focusPolicy() & Qt::TabFocus) && !p->focusProxy();
        if (!inner) out << w;
    }
    return out;
}
}  // namespace

// Tab moves by where the controls sit, not by the order they were created in. The climb from the
// focused widget finds the line editor before the Items page around it, so Tab stays within the
// editor. Outside the pages Qt's own order applies.
bool TfmChild::focusNextPrevChild(bool next) {
    QWidget* fw = QApplication::focusWidget();
    QWidget* container = nullptr;
    for (QWidget* p = fw; p && p != this && !container; p = p->parentWidget())
        if (p == pnItemEdit || (p->parentWidget() && pg->indexOf(p) >= 0)) container = p;
    if (!container) return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> stops = TabStops(container);
    std::vector<QRect> rects;
    // The controls can sit in boxes inside the page, so their places are brought into the page's
    // coordinates before they are compared. VisualOrder returns indexes into this list, which are
    // at the same time indexes into stops.
    for (QWidget* w : stops) rects.emplace_back(w->mapTo(container, QPoint(0, 0)), w->size());
    const std::vector<int> order = VisualOrder(rects);
    int at = -1;
    for (int i = 0; i < int(order.size()) && at < 0; ++i) {
        QWidget* w = stops[order[i]];
        // The focus may be on an inner part of a compound control, such as a date box's edit; the
        // stop that contains it then counts as the current one. A focus that belongs to none of
        // the stops is left to Qt.
        if (w == fw || w->isAncestorOf(fw)) at = i;
    }
    if (at < 0 || order.empty()) return QWidget::focusNextPrevChild(next);
    const int n = int(order.size());
    // The way round is a ring: with 5 stops, Tab on the last gives (4+1)%5 = 0, and Shift+Tab on
    // the first gives (0+4)%5 = 4. Adding n - 1 instead of taking 1 away keeps the value from
    // going negative.
    QWidget* to = stops[order[(at + (next ? 1 : n - 1)) % n]];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (container == pnItemEdit) sbItemEdit->ensureWidgetVisible(to);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Print templates
// ---------------------------------------------------------------------------------------------
namespace {
// A menu carrying this value under MenuTag is filled again at its next opening; CreateTemplateMenu
// sets the property to 0 afterwards. It is only compared for equality.
constexpr int RebuildTag = 8888;
const char* const MenuTag = "templateMenuTag";
// One list for the template menus of all open windows. The menus are deleted with their windows,
// and QPointer then turns null instead of pointing at freed memory.
std::vector<QPointer<QMenu>>& TemplateMenus() {
    static std::vector<QPointer<QMenu>> menus;
    return menus;
}
}  // namespace

// The submenu is filled when its parent menu opens, not when it opens itself, so the entries are
// there in time. At the same moment the selected record ids are stored in OrderInStr, which
// DoTemplateItemClick passes on to printing, and the DocumentsChosen subscribers are told.
QMenu* TfmChild::AddTemplateMenu(QMenu* parent, const QString& caption, int docType, bool prepareGrid) {
    QMenu* sub = parent->addMenu(caption);
    sub->setProperty(MenuTag, RebuildTag);
    TemplateMenus().emplace_back(sub);
    connect(parent, &QMenu::aboutToShow, this, Guarded([this, parent, sub, docType, prepareGrid] {
        if (prepareGrid) PreparePopupForGrid(DBGrid1, parent);
        OrderInStr = GridSelectedIds(DBGrid1);
        ChildFormHooks().DocumentsChosen.Call(Kind(), *this, docType, OrderInStr);
        CreateTemplateMenu(1, sub, docType);
    }));
    return sub;
}

void TfmChild::CreateTemplateMenu(int kind, QMenu* menu, int docType) {
    if (kind != 1 || !menu) return;
    // A filled menu is kept until it is marked for rebuilding, which saves a query at each
    // opening. An empty one, also because there were no templates, is queried again.
    if (!menu->actions().isEmpty() && menu->property(MenuTag).toInt() != RebuildTag) return;
    menu->clear();
    // A document type below 1 lists the templates of all types; otherwise only those of the given
    // type appear, in the order of their ids.
    QSqlQuery q = docType < 1 ? ExecSql(DataModule().SQLConn_Main(), QStringLiteral("SELECT ID,NAME FROM SO_DOTEMPLATE ORDER BY ID"))
                              : ExecSql(DataModule().SQLConn_Main(),
                                        QStringLiteral("SELECT ID,NAME FROM SO_DOTEMPLATE WHERE DOCTYPE=? ORDER BY ID"), {docType});
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        QAction* a = menu->addAction(QIcon::fromTheme(QStringLiteral("document-print")), q.value(1).toString());
        a->setData(id);
        connect(a, &QAction::triggered, this, Guarded([this, id] { DoTemplateItemClick(id); }));
    }
    menu->setProperty(MenuTag, 0);
}

void TfmChild::DoTemplateItemClick(qint64 templateId) {
    if (!ChildFormHooks().PrintTemplate.Any(Kind())) {
        Prompt::current().warning(QStringLiteral("Printing is not available in this program."));
        return;
    }
    ChildFormHooks().PrintTemplate.Call(Kind(), *this, templateId, OrderInStr);
}

// To be called when the print templates have changed, so that open windows read them again at the
// next opening of the menu. Menus that are already gone are dropped from the list first, because
// the loop after it uses each pointer without testing it.
void TfmChild::MarkTemplateMenusForRebuild() {
    auto& menus = TemplateMenus();
    menus.erase(std::remove_if(menus.begin(), menus.end(), [](const QPointer<QMenu>& m) { return m.isNull(); }), menus.end());
    for (const QPointer<QMenu>& m : menus) m->setProperty(MenuTag, RebuildTag);
}
