/*
 * Lets the user browse dictionary types and their values side by side and change values through
 * one text box. The window decides nothing itself: both grids show datasets of Core, the buttons
 * hand the box's text to Core, and Core's Can methods say which buttons are enabled. Signals of
 * either dataset lead to ShowCurrentValue, which refills the box and then updates the buttons.
 * ShowSysDict opens the lists before the modal loop starts.
 */
#include "records/ui/uSysDict.h"
#include "core/uGuard.h"
#include "records/ui/uDbGrid.h"
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfmSysDict::TfmSysDict(TdmMain& dm, QWidget* parent) : QDialog(parent), Core(dm) {
    setObjectName(QStringLiteral("fmSysDict"));
    setWindowTitle(QStringLiteral("Data Dictionary"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));  // the standard form font
    auto readOnlyGrid = [this](const char* name, TClientDataSet* ds) {
        auto* g = new TDBGrid(this);
        g->setObjectName(QString::fromLatin1(name));
        g->SetDataSet(ds);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        return g;
    };
    DictGrid = readOnlyGrid("DictGrid", &Core.Dict_CDS);
    ValGrid = readOnlyGrid("ValGrid", &Core.Val_CDS);
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    auto button = [this](QPushButton*& b, const char* name, const QString& caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
    };
    button(btnModify, "btnModify", QStringLiteral("Modify"));
    button(btnNew, "btnNew", QStringLiteral("New"));
    button(btnDelete, "btnDelete", QStringLiteral("Delete"));
    button(btnClose, "btnClose", QStringLiteral("Close"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Dictionary Type"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Values"), this), 0, 1);
    grid->addWidget(DictGrid, 1, 0, 2, 1);
    grid->addWidget(ValGrid, 1, 1);
    grid->addWidget(edValue, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnModify, btnNew, btnDelete, btnClose}) buttons->addWidget(b);
    grid->addLayout(buttons, 3, 0, 1, 2);
    resize(640, 440);

    // Both datasets are watched, since a move in the type list can also change which value is
    // current.
    for (TClientDataSet* ds : {&Core.Dict_CDS, &Core.Val_CDS}) {
        connect(ds, &TClientDataSet::scrolled, this, Guarded([this] { ShowCurrentValue(); }));
        connect(ds, &TClientDataSet::refreshed, this, Guarded([this] { ShowCurrentValue(); }));
        connect(ds, &TClientDataSet::rowChanged, this, Guarded([this](int) { ShowCurrentValue(); }));
        connect(ds, &TClientDataSet::rowInserted, this, Guarded([this](int) { ShowCurrentValue(); }));
        connect(ds, &TClientDataSet::rowRemoved, this, Guarded([this](int) { ShowCurrentValue(); }));
        connect(ds, &TClientDataSet::stateChanged, this, Guarded([this] { ShowCurrentValue(); }));
    }
    connect(btnModify, &QPushButton::clicked, this, Guarded([this] { Core.Modify(edValue->text()); }));
    connect(btnNew, &QPushButton::clicked, this, Guarded([this] { Core.New(edValue->text()); }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { Core.Delete(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { accept(); }));
    UpdateButtons();
}

TfmSysDict::~TfmSysDict() {
    // The grids show the lists of Core: they go before it does.
    hide();
    // Core is a member, destroyed after this body but before the QWidget base would delete the
    // children, so they are deleted by hand. Only direct children are listed: each takes its own
    // descendants along, and a recursive list would hold pointers already freed.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void TfmSysDict::OpenLists() {
    Core.Open();
    ShowCurrentValue();
}

// Copies DICTVAL of the current row into the box, or clears the box when the value list is closed
// or empty. Text typed but not yet passed on with New or Modify is overwritten.
void TfmSysDict::ShowCurrentValue() {
    const bool onValue = Core.Val_CDS.Active() && !Core.Val_CDS.IsEmpty();
    edValue->setText(onValue ? Core.Val_CDS.FieldByName(QStringLiteral("DICTVAL"))->AsString() : QString());
    UpdateButtons();
}

void TfmSysDict::UpdateButtons() {
    btnNew->setEnabled(Core.CanNew());
    btnModify->setEnabled(Core.CanModify());
    btnDelete->setEnabled(Core.CanDelete());
}

void ShowSysDict(TdmMain& dm, QWidget* parent) {
    TfmSysDict fm(dm, parent);
    // Runs before exec, so an exception while reading leaves this function without the window
    // being shown.
    fm.OpenLists();
    fm.exec();
}
