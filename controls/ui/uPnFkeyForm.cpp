/*
 * Runs the lookup list as a modal pop-up from opening to the write-back of the picked row.
 * ShowModal opens the lookup before it places the window, because the column widths decide the
 * window's width, and stores those widths once the loop ends. Typing refilters the same lookup,
 * while the grid's current row and the dataset's record are kept in step, so ReturnSelection can
 * rely on the dataset's position. Enter or a double click accepts; Esc, the close button and
 * Create New reject. The fm fields must be filled before the list is opened.
 */
#include "controls/ui/uPnFkeyForm.h"
#include "core/uGuard.h"
#include "controls/ui/uDbEdit.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include "data/uDataSetModel.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Also added to the window width in OpenLookupDS, so header and window agree.
constexpr int IndicatorWidth = 11;

// The grid's row indicator: a narrow column marking the current row, without row numbers.
class TIndicatorHeader : public QHeaderView {
public:
    explicit TIndicatorHeader(QTableView* view) : QHeaderView(Qt::Vertical, view), FView(view) {}

protected:
    // The option gets no text, so the style draws a bare section. The arrow follows the view's
    // current row, which needs a repaint of the header whenever that row changes.
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
        if (FView->currentIndex().row() != logicalIndex) return;
        const QPoint c = rect.center();
        // A triangle pointing right: a centre of (5, 10) gives (3, 6), (7, 10) and (3, 14).
        const QPolygon arrow({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(palette().color(QPalette::WindowText));
        p->drawPolygon(arrow);
        p->restore();
    }

private:
    QTableView* FView;
};
}  // namespace

// Qt::Popup closes the window on a click outside it, which ends the modal loop as a rejection.
TfmPnFKey::TfmPnFKey(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fmPnFKey"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));  // FormCreate: the standard form font

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The window is made as wide as its columns plus a vertical scroll bar, so the horizontal bar
    // is not needed and the vertical one stays on to fill its share.
    DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBGrid1->setTabKeyNavigation(false);
    // Must come before the verticalHeader() calls below, which would otherwise configure the
    // header being replaced.
    DBGrid1->setVerticalHeader(new TIndicatorHeader(DBGrid1));
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
    DBGrid1->verticalHeader()->setFixedWidth(IndicatorWidth);  // the row indicator, no numbers
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // A stretched last column would report a width that is not its own when SaveColumnWidth reads
    // it back.
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->installEventFilter(this);
    connect(DBGrid1, &QTableView::doubleClicked, this, Guarded([this] { DBGrid1DblClick(); }));

    pnBottom = new QWidget(this);
    lbLookFor = new QLabel(QStringLiteral("Srch"), pnBottom);
    edLookFor = new QLineEdit(pnBottom);
    edLookFor->setObjectName(QStringLiteral("edLookFor"));
    edLookFor->setToolTip(QStringLiteral("Search a text in any fields"));
    edLookFor->installEventFilter(this);
    connect(edLookFor, &QLineEdit::textChanged, this, Guarded([this] { edLookForChange(); }));

    pnButtons = new QWidget(pnBottom);
    lbCount = new QLabel(QStringLiteral("(0)"), pnButtons);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    sbtnNew = new QToolButton(pnButtons);
    sbtnNew->setObjectName(QStringLiteral("sbtnNew"));
    sbtnNew->setText(QStringLiteral("Create New"));
    sbtnNew->setAutoRaise(true);
    sbtnClose = new QToolButton(pnButtons);
    sbtnClose->setObjectName(QStringLiteral("sbtnClose"));
    sbtnClose->setText(QStringLiteral("X"));
    sbtnClose->setToolTip(QStringLiteral("Close Search"));
    sbtnClose->setAutoRaise(true);
    connect(sbtnNew, &QToolButton::clicked, this, Guarded([this] { sbtnNewClick(); }));
    connect(sbtnClose, &QToolButton::clicked, this, Guarded([this] { sbtnCloseClick(); }));
    auto* bl = new QHBoxLayout(pnButtons);
    bl->setContentsMargins(2, 0, 2, 0);
    bl->setSpacing(4);
    bl->addWidget(lbCount);
    bl->addWidget(sbtnNew);
    bl->addWidget(sbtnClose);
    pnButtons->adjustSize();
    pnBottom->setFixedHeight(std::max(edLookFor->sizeHint().height(), pnButtons->sizeHint().height()) + 4);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 1);
    l->setSpacing(0);
    l->addWidget(DBGrid1, 1);
    l->addWidget(pnBottom);
    resize(200, 163);
}

TfmPnFKey::~TfmPnFKey() = default;

// setText emits textChanged synchronously, so the flag covers exactly this call. OpenLookupDS
// reads the text from the box later.
void TfmPnFKey::SetSearchText(const QString& text) {
    FSettingSearch = true;
    edLookFor->setText(text);
    FSettingSearch = false;
}

QString TfmPnFKey::AddPYFieldsToSQL(const QString& aSQL) const {
    // The leading :: selects the free function; without it the method would call itself.
    return ::AddPYFieldsToSQL(aSQL, fmFields ? *fmFields : QStringList(), PinyinFlag() == 1);
}

void TfmPnFKey::OpenLookupDS() {
    if (!fmFields || !fmWidths) throw DbError(QStringLiteral("The lookup window has no columns"));
    // The false argument keeps Qt from opening a closed connection by itself.
    FLookup = std::make_unique<TPnFkeyLookup>(QSqlDatabase::database(fmSQLConn, false), fmLookupSQL, fmLookupTable,
                                              fmFields, fmWidths);
    FLookup->OpenLookupDS(fmKeyId, edLookFor->text(), PinyinFlag() == 1);
    delete FModel;
    // The model works directly on the lookup's dataset, so it must not be used after that lookup
    // is gone.
    FModel = new TDataSetModel(&FLookup->DS, this);
    DBGrid1->setModel(FModel);
    // setModel gives the view a new selection model, so this connection has to follow it on each
    // open.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                // RecNo counts from 1 and rows from 0: row 4 is record 5. The test skips the move
                // when the dataset already stands there, as after a search or filter.
                if (cur.isValid() && cur.row() != FLookup->DS.RecNo() - 1) FModel->SetCurrentRow(cur.row());
                DBGrid1->verticalHeader()->viewport()->update();
            });
    for (int i = 0; i < fmFields->size(); ++i) {
        // A negative column marks a lookup field the grid does not show.
        const int col = FModel->ColumnOfField(i);
        if (col >= 0) DBGrid1->setColumnWidth(col, fmWidths->value(i).toInt());
    }
    lbCount->setText(FLookup->CountText());
    edLookFor->setToolTip(FLookup->FilterExpression().isEmpty() ? QStringLiteral("Search a text in any fields")
                                                                : FLookup->FilterExpression());
    if (!FLookup->DS.IsEmpty()) DBGrid1->setCurrentIndex(FModel->index(FLookup->DS.RecNo() - 1, 0));
    // Column widths of 300 with a 17 pixel scroll bar give 300 + 17 + 11 = 328.
    const int total = FLookup->TotalWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + IndicatorWidth;
    resize(total, height());
    // Called directly because a window that is still hidden, or keeps its size, gets no resize
    // event at this point.
    LayoutBottom();
}

// Places the children of pnBottom by hand, as they have no layout: buttons at the right, label at
// the left, search box in between. With a 200 pixel panel, a 24 pixel label and 120 pixel buttons,
// left is 30 and the box gets 50.
void TfmPnFKey::LayoutBottom() {
    const int h = pnBottom->height();
    pnButtons->adjustSize();
    pnButtons->setGeometry(pnBottom->width() - pnButtons->width(), (h - pnButtons->height()) / 2, pnButtons->width(),
                           pnButtons->height());
    lbLookFor->adjustSize();
    lbLookFor->move(2, (h - lbLookFor->height()) / 2);
    // An earlier narrow pass may have hidden the label, so it is shown again before the width is
    // judged.
    lbLookFor->show();
    const int left = lbLookFor->x() + lbLookFor->width() + 4;
    const int w = pnBottom->width() - left - pnButtons->width();
    const int eh = edLookFor->sizeHint().height();
    if (w <= 20) {
        // Too narrow: the search box takes the label's place as well.
        edLookFor->setGeometry(lbLookFor->x(), (h - eh) / 2, std::max(w, 0) + left - lbLookFor->x() + 20, eh);
        // Keeps the hidden label's text reachable until the next filter replaces the tooltip.
        edLookFor->setToolTip(lbLookFor->text());
        lbLookFor->hide();
    } else {
        edLookFor->setGeometry(left, (h - eh) / 2, w, eh);
    }
}

void TfmPnFKey::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // A borderless window still needs an edge against what lies under it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one pixel pen draws at the rectangle's width and height, so both shrink by one to stay
    // inside. The layout's margin of 1 leaves this edge uncovered.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfmPnFKey::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    LayoutBottom();
}

// Does nothing until a lookup has been opened. Afterwards the grid is set to the record the filter
// left current; an empty result has none to select.
void TfmPnFKey::ApplyFilter(bool filterOn) {
    if (!FLookup) return;
    FLookup->ApplyFilter(edLookFor->text(), filterOn);
    lbCount->setText(FLookup->CountText());
    edLookFor->setToolTip(FLookup->FilterExpression());
    if (!FLookup->DS.IsEmpty()) DBGrid1->setCurrentIndex(FModel->index(FLookup->DS.RecNo() - 1, 0));
}

void TfmPnFKey::edLookForChange() {
    if (FSettingSearch) return;
    ApplyFilter(true);
}

// Moves the selection while the focus stays in the search box. The row is clamped, so Down on the
// last of 10 rows stays at row 9; with no current row, counting starts at 0.
void TfmPnFKey::MoveGridRow(int delta) {
    if (!FModel || FModel->rowCount() == 0) return;
    const int cur = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    const int row = std::clamp(cur + delta, 0, FModel->rowCount() - 1);
    DBGrid1->setCurrentIndex(FModel->index(row, 0));
}

// With no row to return the window stays open. A target that cannot be modified is left alone, yet
// the window still closes as accepted, as it does after a refused or failed write.
void TfmPnFKey::ReturnSelection() {
    if (!FLookup || FLookup->DS.IsEmpty() || !fmDbEdit) return;
    TFieldDataLink* link = fmDbEdit->DataLink();
    TClientDataSet* target = link->DataSet();
    if (target && link->CanModify()) {
        try {
            FLookup->ReturnSelection(*target, link->FieldName(), fmDataField1, objectName());
        } catch (const EAbort&) {
        } catch (const DbError& e) {
            Prompt::current().error(e.message());
        }
    }
    accept();
}

void TfmPnFKey::SaveColumnWidth() {
    if (!FLookup || !FModel || !fmFields) return;
    std::vector<int> widths;
    for (int i = 0; i < fmFields->size(); ++i) {
        const int col = FModel->ColumnOfField(i);
        // The -1 keeps the list aligned with fmFields: three fields with the first not shown might
        // give -1, 120, 80.
        widths.push_back(col >= 0 ? DBGrid1->columnWidth(col) : -1);
    }
    FLookup->SaveColumnWidth(widths);
}

void TfmPnFKey::DBGrid1DblClick() { ReturnSelection(); }

void TfmPnFKey::sbtnNewClick() {
    // The Insert key comes here without passing through the button, so its disabled state has to
    // be tested.
    if (!sbtnNew->isEnabled()) return;
    // Create New and a plain cancel both return Rejected; this flag tells the caller which it was.
    fmFindBtnClicked = true;
    reject();
}

void TfmPnFKey::sbtnCloseClick() { reject(); }

bool TfmPnFKey::eventFilter(QObject* o, QEvent* e) {
    // Esc belongs to the pop-up: claimed before the shortcuts of the window below see it (a
    // pop-up is inside its owner's shortcut context), where it would cancel the record.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Once the override is accepted, Qt sends Esc on as an ordinary key press, which the code
        // below turns into reject().
        e->accept();
        return true;
    }
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (o == edLookFor) {
        switch (key) {
        case Qt::Key_Escape: reject(); return true;
        case Qt::Key_Down: MoveGridRow(1); return true;
        case Qt::Key_Up: MoveGridRow(-1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: ReturnSelection(); return true;
        case Qt::Key_Insert: sbtnNewClick(); return true;
        default: break;
        }
    } else if (o == DBGrid1) {
        switch (key) {
        case Qt::Key_Escape: reject(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: ReturnSelection(); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}

int TfmPnFKey::ShowModalAt(QWidget* wnd, int defWidth, int defHeight, bool keepFocusWhenCanceled) {
    if (!wnd) throw DbError(QStringLiteral("invalid control"));
    FPlaceAt = wnd;
    FDefWidth = defWidth;
    FDefHeight = defHeight;
    const int r = ShowModal();
    // After a cancel the focus returns to wnd only if the caller asked for it.
    if (r == QDialog::Accepted || keepFocusWhenCanceled) wnd->setFocus(Qt::PopupFocusReason);
    return r;
}

int TfmPnFKey::ShowModal() {
    // The height goes first because OpenLookupDS keeps it when it sets the width. A height of 0 or
    // less leaves the present one.
    if (FDefHeight > 0) resize(width(), FDefHeight);
    OpenLookupDS();
    if (FPlaceAt) {
        const QRect ctrl(FPlaceAt->mapToGlobal(QPoint(0, 0)), FPlaceAt->size());
        // The anchor's own screen bounds the placement, which matters with several monitors.
        QScreen* screen = FPlaceAt->screen() ? FPlaceAt->screen() : QApplication::primaryScreen();
        // The list is as wide as its columns; the height is the caller's choice.
        const QRect r = PlaceLookupPopup(ctrl, width() > 0 ? width() : FDefWidth, FDefHeight, screen->availableGeometry());
        setGeometry(r);
    }
    edLookFor->setFocus(Qt::PopupFocusReason);
    // With the cursor at the end, further typing extends the preset text.
    edLookFor->setCursorPosition(edLookFor->text().size());
    const int r = exec();
    // Runs after a cancel too, so widths the user dragged are kept either way.
    SaveColumnWidth();
    return r;
}
