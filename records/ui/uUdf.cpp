/*
 * Runs the designer for a table's user-defined fields, laid out on up to five pages. Tb_CDS holds
 * the table's page switches and names, Udf_CDS its field rows, and the side panel edits whichever
 * field row is current. Mouse events reach the event filter, which selects, drags or resizes a
 * field control; this changes only the widget until btnSaveClick writes the geometry and the field
 * rows in one unit. Page switches and names are written separately as the window closes.
 * FUdfNeedRefresh gathers whether anything was changed that the calling form must show anew.
 */
#include "records/ui/uUdf.h"
#include "data/uApplyUnit.h"
#include "controls/ui/uDbCheckBox.h"
#include "controls/ui/uDbEdit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uTransaction.h"
#include "data/uDataSource.h"
#include "records/uUdf.h"
#include "records/ui/uChild.h"
#include "records/ui/uUdfCtrls.h"
#include "records/ui/uWizardUdf.h"
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// PositionNodes centres a handle by shifting it 2 pixels, which fits a side of 5 (2 + 1 + 2).
// Change both together.
constexpr int NodeSize = 5;
// The least width and height a handle drag leaves, which also keeps the dragged edge from crossing
// the opposite one.
constexpr int MinControlSize = 10;
const QString LayoutPendingText = QStringLiteral("The layout holds changes that are not saved yet. Save them now?");
}  // namespace

// Builds the widgets first and opens the datasets last, since loading a row fills the name boxes
// and so calls edChange, which needs the tabs to exist.
TfmUdf::TfmUdf(TdmMain& dm, const QString& tbName, const QString& tbDesc, const QString& dropDownDesc, QWidget* parent)
    : QDialog(parent), FUdfTbName(tbName), FUdfTbDesc(tbDesc), FUdfDropdownDesc(dropDownDesc), FDm(dm) {
    setObjectName(QStringLiteral("fmUdf"));
    setWindowTitle(QStringLiteral("Fields Designer"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    Tb_DS = new TDataSource(this, &Tb_CDS);
    Udf_DS = new TDataSource(this, &Udf_CDS);

    auto* root = new QVBoxLayout(this);
    lbNote = new QLabel(QStringLiteral("You can enable a tabsheet, create fields on it, them use drag to change their position"), this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    root->addWidget(lbNote);
    auto* switches = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        cb[i] = new TDbCheckBox(QStringLiteral("Page %1").arg(i + 1), this);
        cb[i]->setObjectName(QStringLiteral("cb%1").arg(i + 1));
        cb[i]->setToolTip(QStringLiteral("Tick to enable"));
        cb[i]->SetDataSource(Tb_DS);
        cb[i]->SetDataField(QStringLiteral("UDF%1").arg(i + 1));
        ed[i] = new TDbEdit(this);
        ed[i]->setObjectName(QStringLiteral("ed%1").arg(i + 1));
        ed[i]->setToolTip(QStringLiteral("TabSheet Name"));
        ed[i]->SetDataSource(Tb_DS);
        ed[i]->SetDataField(QStringLiteral("UDF%1NAME").arg(i + 1));
        // Lets a click in a name box clear the field selection; the click itself still reaches the
        // box.
        ed[i]->installEventFilter(this);
        switches->addWidget(cb[i], 0, i);
        switches->addWidget(ed[i], 1, i);
        switches->setColumnStretch(i, 1);
        // clicked, unlike toggled, is not emitted when the dataset sets the box, so cbClick
        // answers the user alone. The name box uses textChanged, which fires for loaded text too
        // and keeps the tab captions in step.
        connect(cb[i], &QCheckBox::clicked, this, Guarded([this, i] { cbClick(i + 1); }));
        connect(ed[i], &QLineEdit::textChanged, this, Guarded([this, i] { edChange(i + 1); }));
    }
    root->addLayout(switches);

    auto* body = new QHBoxLayout;
    pgCtrl = new QTabWidget(this);
    pgCtrl->setObjectName(QStringLiteral("pgCtrl"));
    const char* gbNames[] = {"UdfGb1", "UdfGb2", "UdfGb3", "udfGb4", "udfGb5"};
    for (int i = 0; i < 5; ++i) {
        Udf[i] = new QWidget;
        Udf[i]->setObjectName(QStringLiteral("Udf%1").arg(i + 1));
        auto* l = new QVBoxLayout(Udf[i]);
        l->setContentsMargins(2, 2, 2, 2);
        UdfGb[i] = new QGroupBox(Udf[i]);
        UdfGb[i]->setObjectName(QLatin1String(gbNames[i]));
        UdfGb[i]->setMinimumSize(760, 300);
        UdfGb[i]->installEventFilter(this);
        l->addWidget(UdfGb[i]);
        pgCtrl->addTab(Udf[i], QStringLiteral("Page %1").arg(i + 1));
    }
    body->addWidget(pgCtrl, 1);
    // Connected only after the tabs are added: the first addTab already changes the current page,
    // and pgCtrlChange would then reach handles, a Delete button and a side panel that are not
    // built yet.
    connect(pgCtrl, &QTabWidget::currentChanged, this, Guarded([this] { pgCtrlChange(); }));

    pnSide = new QWidget(this);
    pnSide->setObjectName(QStringLiteral("pnSide"));
    pnSide->setFixedWidth(200);
    auto* side = new QVBoxLayout(pnSide);
    lbSideCaption = new QLabel(pnSide);
    lbSideCaption->setObjectName(QStringLiteral("lbSideCaption"));
    QFont bold = lbSideCaption->font();
    bold.setBold(true);
    lbSideCaption->setFont(bold);
    side->addWidget(lbSideCaption);
    // Binds an edit to a column of the current Udf_CDS row, so the side panel follows the
    // selection without being filled by hand.
    auto makeEdit = [this](const char* name, const char* field) {
        auto* e = new TDbEdit(pnSide);
        e->setObjectName(QLatin1String(name));
        e->SetDataSource(Udf_DS);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    edTitle = makeEdit("edTitle", "TITLE");
    edFormat = makeEdit("edFormat", "FORMATSTR");
    edTabNo = makeEdit("edTabNo", "UDFTABNO");
    side->addWidget(new QLabel(QStringLiteral("Caption"), pnSide));
    side->addWidget(edTitle);
    lbFormat = new QLabel(QStringLiteral("Display Format"), pnSide);
    side->addWidget(lbFormat);
    side->addWidget(edFormat);
    cbVisible = new TDbCheckBox(QStringLiteral("Visible in Grid"), pnSide);
    cbVisible->setObjectName(QStringLiteral("cbVisible"));
    cbVisible->SetDataSource(Udf_DS);
    cbVisible->SetDataField(QStringLiteral("VISIBLE"));
    side->addWidget(cbVisible);
    side->addWidget(new QLabel(QStringLiteral("Tab Order"), pnSide));
    side->addWidget(edTabNo);
    cbRequired = new TDbCheckBox(QStringLiteral("Required"), pnSide);
    cbRequired->setObjectName(QStringLiteral("cbRequired"));
    cbRequired->SetDataSource(Udf_DS);
    cbRequired->SetDataField(QStringLiteral("REQUIRED"));
    side->addWidget(cbRequired);
    side->addStretch();
    body->addWidget(pnSide);
    root->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("New"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setToolTip(QStringLiteral("Create a new field by wizard"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setToolTip(QStringLiteral("Delete selected field"));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setToolTip(QStringLiteral("Save changes"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnNew);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    connect(btnNew, &QPushButton::clicked, this, Guarded([this] { btnNewClick(); }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { btnDeleteClick(); }));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { btnCloseClick(); }));

    // Rows are found by key when written back.
    Tb_CDS.SetConnection(dm.SQLConn_Main());
    Tb_CDS.SetCommandText(QStringLiteral("SELECT * FROM SYS_TABLENO WHERE TABLENAME=?"));
    Tb_CDS.SetParams({FUdfTbName});
    Tb_CDS.SetUpdateTable(QStringLiteral("SYS_TABLENO"));
    Tb_CDS.SetKeyFields({QStringLiteral("ID")});
    Tb_CDS.SetUpdateMode(TUpdateMode::WhereKey);
    Udf_CDS.SetConnection(dm.SQLConn_Main());
    Udf_CDS.SetCommandText(QStringLiteral("SELECT * FROM SYS_OBJECT WHERE UDF=1 AND OBJECT=? ORDER BY ID"));
    Udf_CDS.SetParams({FUdfTbName});
    Udf_CDS.SetUpdateTable(QStringLiteral("SYS_OBJECT"));
    Udf_CDS.SetKeyFields({QStringLiteral("ID")});
    Udf_CDS.SetUpdateMode(TUpdateMode::WhereKey);
    // Both hooks light the Save button, the first when a row enters edit state and the second when
    // a field value changes.
    Udf_CDS.AfterEdit = [this](TClientDataSet&) { Udf_CDSAfterEdit(); };
    Udf_CDS.OnFieldChange = [this](TField&) { Udf_CDSAfterEdit(); };
    Tb_CDS.Open();
    Udf_CDS.Open();

    // The handles must exist before SetStatus, because hiding a tab can change the current page,
    // and that runs ClearSelection over all eight of them.
    CreateNodes();
    // Reset after the datasets are open, so that loading does not count as a change;
    // HasPendingChanges reads this button's state.
    btnSave->setEnabled(false);
    btnDelete->setEnabled(false);
    pnSide->hide();
    resize(1000, 520);
    SetStatus();
    // Hidden pages are filled as well. Ticking a page later only shows its tab and builds nothing,
    // so its controls have to be there already.
    for (int i = 1; i <= 5; ++i) createTabSheetCtrls(i);
}

TfmUdf::~TfmUdf() {
    // The controls go before the datasets they are bound to.
    for (QGroupBox* gb : UdfGb) ClearUdfControls(gb);
}

// Takes the page switches from Tb_CDS and not from the check boxes, so a click must be posted
// before this runs. Without an open, non-empty dataset all pages are hidden and New is disabled,
// as a new field needs a page to go on.
void TfmUdf::SetStatus() {
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        const bool on = Tb_CDS.Active() && !Tb_CDS.IsEmpty() && Tb_CDS.Value(QStringLiteral("UDF%1").arg(i + 1)).toInt() == 1;
        pgCtrl->setTabVisible(i, on);
        ed[i]->setVisible(on);
        edChange(i + 1);
        any |= on;
    }
    btnNew->setEnabled(any);
    // If the current page is still a hidden one, the first visible page is taken: with only pages
    // 3 and 5 enabled, that is tab index 2.
    if (any && !pgCtrl->isTabVisible(pgCtrl->currentIndex()))
        for (int i = 0; i < 5; ++i)
            if (pgCtrl->isTabVisible(i)) {
                pgCtrl->setCurrentIndex(i);
                break;
            }
}

// Rebuilds page tsNo, numbered from 1. A selection on that page is dropped first, because
// FCurrentNodeControl would otherwise point to a control that the rebuild replaces; a selection on
// another page is kept.
void TfmUdf::createTabSheetCtrls(int tsNo) {
    if (FCurrentNodeControl && FCurrentNodeControl->parentWidget() == getGb(tsNo)) ClearSelection();
    CreateUdfControls(FDm, FUdfTbName, tsNo, getGb(tsNo), this, nullptr, false);
}

int TfmUdf::CurrentSheetNo() const { return pgCtrl->currentIndex() + 1; }

// The handles are numbered clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3
// right, 4 bottom right, 5 bottom, 6 bottom left, 7 left. The cursor shapes, the points in
// PositionNodes and the edge tests in NodeMouse all rely on this order.
void TfmUdf::CreateNodes() {
    for (int i = 0; i < 8; ++i) {
        auto* n = new QWidget(this);
        n->setObjectName(QStringLiteral("Node%1").arg(i));
        n->setFixedSize(NodeSize, NodeSize);
        n->setAutoFillBackground(true);
        QPalette p = n->palette();
        p.setColor(QPalette::Window, Qt::black);
        n->setPalette(p);
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                 Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        n->setCursor(shapes[i]);
        // This property is how eventFilter tells a handle from a field control.
        n->setProperty("node", i);
        n->installEventFilter(this);
        n->hide();
        FNodes[i] = n;
    }
}

void TfmUdf::PositionNodes(QWidget* c) {
    if (!c) return;
    QWidget* gb = c->parentWidget();
    const QRect r = c->geometry();
    // The right and bottom edges are computed from the size because QRect::right() and bottom()
    // lie one pixel short. A control at x 20 with width 100 gets handle centres at 20, 70 and 120.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    const int mx = l + r.width() / 2, my = t + r.height() / 2;
    const QPoint centres[] = {{l, t}, {mx, t}, {rt, t}, {rt, my}, {rt, b}, {mx, b}, {l, b}, {l, my}};
    for (int i = 0; i < 8; ++i) {
        // The handles travel to the page of the selected control so that they share its
        // coordinates. setParent hides a widget, which is why SelectControl shows the handles
        // after positioning them.
        if (FNodes[i]->parentWidget() != gb) FNodes[i]->setParent(gb);
        FNodes[i]->move(centres[i] - QPoint(2, 2));
        FNodes[i]->raise();
    }
}

void TfmUdf::SetNodesVisible(bool Visible) {
    for (QWidget* n : FNodes) n->setVisible(Visible);
}

// Also ends any drag or resize in progress. An FCurrentUdfId of 0 means that no field is selected.
// Udf_CDS is left alone, so an edit begun in the side panel stays pending.
void TfmUdf::ClearSelection() {
    SetNodesVisible(false);
    FCurrentUdfId = 0;
    FCurrentNodeControl = nullptr;
    inReposition = false;
    FNodePositioning = -1;
    btnDelete->setEnabled(false);
    pnSide->hide();
}

// Marks the control and moves Udf_CDS to its row, which is what fills the side panel. Throws
// DbError when the row cannot be found even after the list was read again; that second reading
// happens only while the list holds no unsaved changes.
void TfmUdf::SelectControl(QWidget* c) {
    FCurrentNodeControl = c;
    FCurrentUdfId = c->property("udfId").toLongLong();
    PositionNodes(c);
    SetNodesVisible(true);
    if (!Udf_CDS.Locate(QStringLiteral("ID"), FCurrentUdfId)) {
        // A field made since the list was read (another workstation): read the list again.
        if (Udf_CDS.ChangeCount() == 0) Udf_CDS.Refresh();
        if (!Udf_CDS.Locate(QStringLiteral("ID"), FCurrentUdfId)) throw DbError(UdfNoFieldIdText);
    }
    const int type = Udf_CDS.Value(QStringLiteral("UDFTYPE")).toInt();
    lbSideCaption->setText(GetUdfTypeName(type));
    // The display format is offered for numeric fields only, and Required for text, numeric and
    // lookup fields.
    lbFormat->setVisible(type == udfNumeric);
    edFormat->setVisible(type == udfNumeric);
    cbRequired->setVisible(type == udfText || type == udfNumeric || type == udfLookup);
    pnSide->show();
    btnDelete->setEnabled(true);
}

// Returns true for every button, so the press never reaches the field control and cannot start an
// edit in it.
bool TfmUdf::ControlMouseDown(QWidget* c, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return true;
    // Selecting comes before the drag starts: if it throws, no drag is begun and the mouse is not
    // grabbed.
    SelectControl(c);
    inReposition = true;
    oldPos = e->globalPosition().toPoint();
    // Keeps the moves coming to this control when the cursor runs ahead of it; ControlMouseUp
    // gives the mouse back.
    c->grabMouse();
    return true;
}

bool TfmUdf::ControlMouseMove(QWidget* c, QMouseEvent* e) {
    if (!inReposition || c != FCurrentNodeControl) return false;
    // Global positions are used because the control moves under the cursor, which would shift
    // local ones. From (300,200) to (306,198) the control moves by (6,-2), and the new point
    // becomes the base of the next step.
    const QPoint now = e->globalPosition().toPoint();
    const QPoint d = now - oldPos;
    // A move of no distance is swallowed before Save is enabled, so a plain click does not count
    // as a layout change.
    if (d.isNull()) return true;
    c->move(c->pos() + d);
    oldPos = now;
    btnSave->setEnabled(true);
    PositionNodes(c);
    return true;
}

bool TfmUdf::ControlMouseUp(QWidget* c, QMouseEvent*) {
    if (inReposition) c->releaseMouse();
    inReposition = false;
    return true;
}

// Resizes the selected control by one handle. The mouse is not grabbed here, since Qt sends the
// moves to the pressed widget until release. The cast is valid because eventFilter passes on mouse
// events alone.
bool TfmUdf::NodeMouse(int node, QEvent* e) {
    auto* me = static_cast<QMouseEvent*>(e);
    QWidget* c = FCurrentNodeControl;
    if (!c) return false;
    if (e->type() == QEvent::MouseButtonPress) {
        FNodePositioning = node;
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        FNodePositioning = -1;
        return true;
    }
    if (e->type() != QEvent::MouseMove || FNodePositioning != node) return false;
    // The edges the handle stands for follow the cursor.
    const QPoint at = c->parentWidget()->mapFromGlobal(me->globalPosition().toPoint());
    int l = c->x(), t = c->y(), r = c->x() + c->width(), b = c->y() + c->height();
    const bool left = node == 0 || node == 6 || node == 7, right = node == 2 || node == 3 || node == 4;
    const bool top = node == 0 || node == 1 || node == 2, bottom = node == 4 || node == 5 || node == 6;
    // Corner handles move two edges, side handles one, and the opposite edges stay put. With a
    // control from x 20 to 120, dragging the left handle to 115 gives min(115, 110) = 110, a width
    // of 10.
    if (left) l = std::min(at.x(), r - MinControlSize);
    if (right) r = std::max(at.x(), l + MinControlSize);
    if (top) t = std::min(at.y(), b - MinControlSize);
    if (bottom) b = std::max(at.y(), t + MinControlSize);
    c->setGeometry(l, t, r - l, b - t);
    btnSave->setEnabled(true);
    PositionNodes(c);
    return true;
}

// Takes presses, moves and releases and leaves other events to the base class. A handled event
// stops here; one that merely clears the selection goes on to its widget.
bool TfmUdf::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease;
    if (!mouse) return QDialog::eventFilter(o, e);
    bool handled = false;
    GuardCall([&] {
        auto* w = qobject_cast<QWidget*>(o);
        auto* me = static_cast<QMouseEvent*>(e);
        // The property on the widget decides the route: "node" for a handle, "udfId" for a field
        // control, neither for a page background or a name box.
        if (w && w->property("node").isValid()) {
            handled = NodeMouse(w->property("node").toInt(), e);
        } else if (w && w->property("udfId").isValid()) {
            if (t == QEvent::MouseButtonPress) handled = ControlMouseDown(w, me);
            else if (t == QEvent::MouseMove) handled = ControlMouseMove(w, me);
            else handled = ControlMouseUp(w, me);
        } else if (t == QEvent::MouseButtonPress) {
            // The page background or a name box: nothing selected.
            ClearSelection();
        }
    });
    return handled || QDialog::eventFilter(o, e);
}

// Presses on the dialog's own surface arrive here, as the event filter is not installed on the
// dialog itself.
void TfmUdf::mousePressEvent(QMouseEvent* e) {
    GuardCall([this] { ClearSelection(); });
    QDialog::mousePressEvent(e);
}

// Posts the clicked switch first, because SetStatus reads it from the dataset. The post stays in
// memory until FormClose applies it. The page is brought to the front only after SetStatus has
// made its tab visible.
void TfmUdf::cbClick(int n) {
    if (Tb_CDS.State() != TDataSetState::Browse) Tb_CDS.Post();
    SetNodesVisible(false);
    SetStatus();
    if (cb[n - 1]->isChecked()) pgCtrl->setCurrentIndex(n - 1);
}

// A blank name falls back to the check box text, so page 3 without a name shows "Page 3".
void TfmUdf::edChange(int n) {
    const QString name = ed[n - 1]->text().trimmed();
    pgCtrl->setTabText(n - 1, name.isEmpty() ? cb[n - 1]->text() : name);
}

void TfmUdf::pgCtrlChange() { ClearSelection(); }

void TfmUdf::Udf_CDSAfterEdit() { btnSave->setEnabled(true); }

// Three signs are needed: moved controls show only in the Save button, posted edits only in the
// change count, and an edit still open only in the state. Page switches in Tb_CDS are not counted,
// as FormClose writes them without asking.
bool TfmUdf::HasPendingChanges() const { return btnSave->isEnabled() || Udf_CDS.ChangeCount() > 0 ||
                                                Udf_CDS.State() != TDataSetState::Browse; }

// Writes the field rows, their mail merge entries and the current page's layout, then rebuilds
// that page.
void TfmUdf::btnSaveClick() {
    if (Udf_CDS.State() != TDataSetState::Browse) Udf_CDS.Post();
    // The changed rows' captions and formats go to the mail merge with them.
    struct TChanged { QString Field, Title, Format; };
    // Collected before the rows are applied, while they still report themselves as modified.
    std::vector<TChanged> changed;
    if (Udf_CDS.ChangeCount() > 0) {
        // The walk moves the current row, to which the side panel is bound, so the place is
        // remembered and restored. Record numbers start at 1.
        const TBookmark at = Udf_CDS.Bookmark();
        for (int i = 0; i < Udf_CDS.RecordCount(); ++i) {
            Udf_CDS.SetRecNo(i + 1);
            if (Udf_CDS.UpdateStatus() == TUpdateStatus::Modified)
                changed.push_back({Udf_CDS.Value(QStringLiteral("FIELD")).toString(), Udf_CDS.Value(QStringLiteral("TITLE")).toString(),
                                   Udf_CDS.Value(QStringLiteral("FORMATSTR")).toString()});
        }
        Udf_CDS.GotoBookmark(at);
    }
    const int sheet = CurrentSheetNo();
    const QSqlDatabase db = FDm.SQLConn_Main();
    {
        // Rows, mail merge entries and positions share this unit, and the commit comes after the
        // last of them.
        TApplyUnit unit(db);
        if (Udf_CDS.ChangeCount() > 0) unit.Apply(Udf_CDS);
        for (const TChanged& c : changed)
            insertOrUpdateUdfToMailMergeIfNeeded(db, FUdfTbName, c.Field, c.Title, c.Format, false);
        // The selection handles may be children of the page too; they carry no udfId and are
        // passed over. Each field control on the page is written, moved or not.
        for (QWidget* w : getGb(sheet)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->property("udfId").isValid()) {
                const QRect r = w->geometry();
                saveUdfPosition(db, w->property("udfId").toLongLong(), r.x(), r.y(), r.width(), r.height());
            }
        unit.commit();
    }
    // Kept aside because the rebuild clears the selection and with it FCurrentUdfId.
    const qint64 selected = FCurrentUdfId;
    createTabSheetCtrls(sheet);
    // Reached only after the commit, so a save that throws leaves the button enabled and the
    // changes still counted as pending.
    btnSave->setEnabled(false);
    FUdfNeedRefresh = true;
    // The same field stays selected on the rebuilt page.
    if (selected)
        for (QWidget* w : getGb(sheet)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->property("udfId").toLongLong() == selected) SelectControl(w);
}

// Pending layout or side-panel changes before an action that rebuilds the page: save them, drop
// them or stay. True when the action may go on.
static bool ResolvePending(TfmUdf& f) {
    if (!f.HasPendingChanges()) return true;
    switch (Prompt::current().confirmCancel(LayoutPendingText)) {
    // An exception from the save passes through, so the caller's action does not go on after a
    // failed save.
    case Prompt::Answer::Yes: f.btnSaveClick(); return true;
    case Prompt::Answer::No:
        // The open edit is cancelled first, then the changes already posted are dropped.
        if (f.Udf_CDS.State() != TDataSetState::Browse) f.Udf_CDS.Cancel();
        f.Udf_CDS.CancelUpdates();
        f.btnSave->setEnabled(false);
        // Moves live only in the widgets and may have been made on several pages, so all five are
        // rebuilt from the stored positions.
        for (int i = 1; i <= 5; ++i) f.createTabSheetCtrls(i);
        return true;
    default: return false;
    }
}

// Pending changes are settled first, because the list is read again and the page rebuilt once the
// wizard has made a field. If the wizard reports no change, selection and page stay as they were.
void TfmUdf::btnNewClick() {
    if (!ResolvePending(*this)) return;
    const int sheet = CurrentSheetNo();
    TfmWizardUdf wiz(FDm, windowTitle(), FUdfTbName, FUdfTbDesc, FUdfDropdownDesc, this);
    NewUdfRow(FDm, wiz.CDS, FUdfTbName, sheet, getGb(sheet)->height() - 30);
    wiz.exec();
    if (wiz.FWizardNeedRefresh) {
        ClearSelection();
        Udf_CDS.Refresh();
        createTabSheetCtrls(sheet);
        FUdfNeedRefresh = true;
    }
}

void TfmUdf::btnDeleteClick() {
    if (FCurrentUdfId == 0) {
        Prompt::current().error(QStringLiteral("There is no field selected, please click to selecte a field first."));
        return;
    }
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete selected field?"))) return;
    // ID and column name are copied now, since settling pending changes below can rebuild the page
    // and reset the selection to 0.
    const qint64 id = FCurrentUdfId;
    const QString field = Udf_CDS.Value(QStringLiteral("FIELD")).toString().trimmed();
    const QSqlDatabase db = FDm.SQLConn_Main();
    QString msg;
    // False stops the delete, and msg then holds the text to show.
    if (!UdfLinkedBy(db, id, FUdfTbName, field, msg)) {
        Prompt::current().information(msg);
        return;
    }
    // msg now carries a question about the values stored in the column, so such a field needs a
    // second confirmation.
    if (UdfValueCount(db, FUdfTbName, field, msg) && !Prompt::current().confirm(msg)) return;
    if (!ResolvePending(*this)) return;
    QString err;
    if (!deleteUDF(FDm, id, err)) {
        Prompt::current().error(QStringLiteral("Failed deleting field, error: ") + err);
        return;
    }
    ClearSelection();
    Udf_CDS.Refresh();
    createTabSheetCtrls(CurrentSheetNo());
    FUdfNeedRefresh = true;
}

// Returns false only when the user cancels the question. "No" simply leaves the field changes
// unsaved, while the page switches and names below are still written. A save that throws never
// reaches the return, so reject keeps the window open.
bool TfmUdf::FormClose() {
    if (HasPendingChanges()) {
        switch (Prompt::current().confirmCancel(LayoutPendingText)) {
        case Prompt::Answer::Yes: btnSaveClick(); break;
        case Prompt::Answer::No: break;
        default: return false;
        }
    }
    // The page switches and names are kept as the designer closes.
    if (Tb_CDS.Active()) {
        if (Tb_CDS.State() != TDataSetState::Browse) Tb_CDS.Post();
        if (Tb_CDS.ChangeCount() > 0) {
            Tb_CDS.ApplyUpdates();
            FUdfNeedRefresh = true;
        }
    }
    return true;
}

void TfmUdf::btnCloseClick() { close(); }

// Close, Escape and the title bar's button all end here.
void TfmUdf::reject() {
    // Ignores a second close request that comes in while FormClose is still asking or saving.
    if (FClosing) return;
    bool ok = false;
    FClosing = true;
    GuardCall([&] { ok = FormClose(); });
    FClosing = false;
    // ok stays false unless FormClose ran to its end and agreed, so a cancelled or failed close
    // leaves the designer open.
    if (ok) QDialog::reject();
}

// The window title serves as both the table description and the drop-down description. The result
// is true when a save, a new field, a deletion or a written page change has left the form's own
// field controls out of date.
bool ShowUdfDesigner(TfmChild& form) {
    const QString desc = form.windowTitle();
    TfmUdf dlg(form.DataModule(), form.FTableName, desc, desc, &form);
    dlg.exec();
    return dlg.FUdfNeedRefresh;
}
