/*
 * Gives record lists their flags: a menu to set, clear, add and delete them, and the drawing of
 * the flag cell. InstallFlagHooks subscribes both to the child forms' hooks; menu entries carry a
 * tag that FlagItemClick turns into a dialog or into a change of the selected rows. Menu and
 * painting share one cache of flags per table, so code that adds or deletes a flag must call
 * ForgetFlags before the list is drawn again. A row stores just the flag's ID, and the picture is
 * looked up at paint time.
 */
#include "records/ui/uFlag.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "records/uFlags.h"
#include "records/ui/uChild.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uFlagImages.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Command tags, in the same number range as the flag IDs and the 0 of "Clear Flag" in the menu;
// FlagItemClick has to test for them before it takes a tag as a flag.
constexpr qint64 NewTag = 9998, DeleteTag = 9999;

// The flags of each table as last read: the list draws from them on every paint.
QHash<QString, std::vector<TFlag>>& FlagCache() {
    static QHash<QString, std::vector<TFlag>> cache;
    return cache;
}
// Reads the table's flags on first use only. An empty result is cached as well, so a table without
// flags costs no query per paint. Use the returned reference at once: a later insert or
// ForgetFlags can make it invalid.
const std::vector<TFlag>& FlagsOf(TdmMain& dm, const QString& table) {
    auto it = FlagCache().find(table);
    if (it == FlagCache().end()) it = FlagCache().insert(table, ReadFlags(dm.SQLConn_Main(), table));
    return *it;
}
void ForgetFlags(const QString& table) { FlagCache().remove(table); }
}  // namespace

TfmFlag::TfmFlag(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmFlag"));
    setWindowTitle(QStringLiteral("Setup Flags"));
    ButtonedEdit1 = new QLineEdit(QStringLiteral("New Flag"), this);
    ButtonedEdit1->setObjectName(QStringLiteral("ButtonedEdit1"));
    // The icon sits inside the name field and serves as the preview of the chosen picture.
    FPicture = ButtonedEdit1->addAction(QIcon(), QLineEdit::LeadingPosition);
    cbImg = new QComboBox(this);
    cbImg->setObjectName(QStringLiteral("cbImg"));
    cbImg->addItems(FlagSetNames());
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    auto* form = new QVBoxLayout(this);
    form->addWidget(new QLabel(QStringLiteral("Flag Name"), this));
    form->addWidget(ButtonedEdit1);
    form->addWidget(new QLabel(QStringLiteral("Icon Group"), this));
    form->addWidget(cbImg);
    form->addWidget(ListView1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    form->addLayout(buttons);
    connect(cbImg, &QComboBox::currentIndexChanged, this, Guarded([this] { cbImgChange(); }));
    connect(ListView1, &QListWidget::currentRowChanged, this, Guarded([this] { ListView1Change(); }));
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Called by hand because the combo box was filled before its signal was connected, so the
    // first group would otherwise show no pictures.
    cbImgChange();
    resize(420, 360);
}

void TfmFlag::cbImgChange() {
    if (cbImg->currentIndex() < 0) cbImg->setCurrentIndex(0);
    // Selectable groups count from 1, so the third entry, index 2, is set 3. Set 0 is used
    // directly by the menu for its own entries.
    const int set = cbImg->currentIndex() + 1;
    ListView1->clear();
    for (int i = 0; i < FlagSetSize(set); ++i) new QListWidgetItem(FlagIcon(set, i), QString::number(i), ListView1);
    // Back to the first picture, since an index from the previous group may not exist in this one.
    FShownIdx = 0;
    FPicture->setIcon(FlagIcon(set, 0));
}

void TfmFlag::ListView1Change() {
    const int row = ListView1->currentRow();
    // Clearing the list leaves no current row and ends up here with -1; cbImgChange sets the
    // preview itself in that case.
    if (row < 0) return;
    FShownIdx = row;
    FPicture->setIcon(FlagIcon(cbImg->currentIndex() + 1, row));
}

void TfmFlag::BitBtn1Click() {
    if (ButtonedEdit1->text().trimmed().isEmpty()) {
        Prompt::current().information(QStringLiteral("Flag Name cannot be blank"));
        ButtonedEdit1->setFocus();
        return;
    }
    // Set only after the name has passed, so a cancelled dialog leaves both fields untouched and
    // FlagItemClick can tell from them whether to add a flag. The fifth picture of the third group
    // gives ImgId 3 and ImgIdx 4.
    ImgId = cbImg->currentIndex() + 1;
    ImgIdx = FShownIdx;
    accept();
}

TfmFlagDel::TfmFlagDel(TdmMain& dm, const QString& table, QWidget* parent) : QDialog(parent), FDm(dm), FTable(table) {
    setObjectName(QStringLiteral("fmFlagDel"));
    setWindowTitle(QStringLiteral("Setup Flags"));
    DBGrid1 = new QTableWidget(0, 1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Flag Name")});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    BitBtn1 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Please Delete Unwanted Flags"), this));
    lay->addWidget(DBGrid1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    // Closing counts as accept; whether anything was removed is told by Deleted, not by the
    // dialog's result.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    Reload();
    resize(320, 300);
}

void TfmFlagDel::Reload() {
    // Reads from the database and not from the cache, so the list shows what is stored now.
    const std::vector<TFlag> flags = ReadFlags(FDm.SQLConn_Main(), FTable);
    DBGrid1->setRowCount(int(flags.size()));
    for (int r = 0; r < int(flags.size()); ++r) {
        auto* item = new QTableWidgetItem(FlagIcon(flags[size_t(r)].ImgId, flags[size_t(r)].ImgIdx), flags[size_t(r)].Title);
        // The ID and the read-only mark travel with the item, so the delete needs no second lookup
        // by row.
        item->setData(Qt::UserRole, flags[size_t(r)].ID);
        item->setData(Qt::UserRole + 1, flags[size_t(r)].ReadOnly);
        DBGrid1->setItem(r, 0, item);
    }
    // Makes "Delete" work without a click first. With no flags left there is no current item and
    // BitBtn1Click returns at once.
    if (!flags.empty()) DBGrid1->setCurrentCell(0, 0);
}

void TfmFlagDel::BitBtn1Click() {
    QTableWidgetItem* item = DBGrid1->currentItem();
    if (!item) return;
    // A system flag is turned down before the question is asked. DeleteFlag can still refuse
    // afterwards, and then the same message appears.
    if (item->data(Qt::UserRole + 1).toInt() == 1) {
        Prompt::current().information(SystemFlagText);
        return;
    }
    if (!Prompt::current().confirm(QStringLiteral("Are you sure to delete: ") + item->text())) return;
    if (!DeleteFlag(FDm, item->data(Qt::UserRole).toLongLong())) {
        Prompt::current().information(SystemFlagText);
        return;
    }
    Deleted = true;
    // Drops the cached copy so that the form's next paint no longer finds the deleted flag.
    ForgetFlags(FTable);
    Reload();
}

void FlagItemClick(TfmChild& form, qint64 tag) {
    TdmMain& dm = form.DataModule();
    const QString table = form.FTableName;
    if (tag == DeleteTag) {
        TfmFlagDel dlg(dm, table, &form);
        dlg.exec();
        // Rows that carried a deleted flag must be redrawn; their cells come out empty.
        if (dlg.Deleted) form.DBGrid1->viewport()->update();
        return;
    }
    if (tag == NewTag) {
        TfmFlag dlg(&form);
        dlg.exec();
        if (dlg.ImgId >= 0 && dlg.ImgIdx >= 0) {
            AddFlag(dm, table, dlg.ButtonedEdit1->text().trimmed(), dlg.ImgId, dlg.ImgIdx);
            ForgetFlags(table);
        }
        return;
    }
    // The selected rows, or the current one: flagged together or not at all.
    QList<qint64> ids;
    const int at = form.Child_CDS.RecNo();  // reading the selection moves the list: back after
    // Skipping empty parts matters: an empty selection text would otherwise yield one part that
    // converts to ID 0.
    for (const QString& id : GridSelectedIds(form.DBGrid1).split(QLatin1Char(','), Qt::SkipEmptyParts)) ids << id.toLongLong();
    // If the list stood on row 5 and collecting the IDs ended on row 9, this returns it to 5. A
    // position of 0 or less is no row to go back to.
    if (at > 0 && form.Child_CDS.RecNo() != at) form.Child_CDS.SetRecNo(at);
    if (ids.isEmpty() && form.Child_CDS.Active() && !form.Child_CDS.IsEmpty())
        ids << form.Child_CDS.Value(QStringLiteral("ID")).toLongLong();
    if (ids.isEmpty()) return;
    // The database is changed first, so if this throws the rows in the list are not altered.
    ApplyFlag(dm, table, ids, tag);
    // The list shows the stored flags; a pending edit of a row stays as it was.
    for (qint64 id : ids) form.Child_CDS.RefreshFieldAsRead(QStringLiteral("ID"), id, FlagColumn, tag);
    form.DBGrid1->viewport()->update();
}

void InstallFlagHooks() {
    // Static so that the subscriptions outlast this function.
    static TSubscription menu, draw;
    menu = ChildFormHooks().Menu(FlagMenuId).Subscribe({}, [](TfmChild& form, QMenu* m) {
        // Only lists whose table has a flag column.
        if (!form.Child_CDS.Active() || !form.Child_CDS.FindField(FlagColumn)) return;
        // Forces a fresh read each time the menu opens, so flags changed elsewhere turn up in it
        // and in the next paint.
        ForgetFlags(form.FTableName);
        auto add = [&](const QIcon& icon, const QString& text, qint64 tag) {
            QAction* a = m->addAction(icon, text);
            a->setData(tag);
            // The tag is copied because the handler runs after this function has returned. The
            // form is the connection's context, so Qt drops the connection when the form is
            // destroyed.
            QObject::connect(a, &QAction::triggered, &form, Guarded([&form, tag] { FlagItemClick(form, tag); }));
        };
        add(FlagIcon(0, 0), QStringLiteral("Clear Flag"), 0);
        m->addSeparator();
        for (const TFlag& f : FlagsOf(form.DataModule(), form.FTableName)) add(FlagIcon(f.ImgId, f.ImgIdx), f.Title, f.ID);
        m->addSeparator();
        add(FlagIcon(0, 2), QStringLiteral("New>>>"), NewTag);
        add(FlagIcon(0, 1), QStringLiteral("Delete>>>"), DeleteTag);
    });
    draw = ChildFormHooks().DrawFlagCell.Subscribe(
        {}, [](TfmChild& form, QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx, const TField&) {
            // EditRole gives the stored flag ID rather than display text.
            const QVariant v = idx.data(Qt::EditRole);
            if (v.isNull() || !v.isValid()) return false;  // never flagged: the grid's own drawing
            // Cleared first: a flag deleted since leaves an empty cell.
            const bool selected = opt.state & QStyle::State_Selected;
            p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
            for (const TFlag& f : FlagsOf(form.DataModule(), form.FTableName))
                if (f.ID == v.toLongLong()) {
                    // A cell holding 7 gets the 16 by 16 picture of the flag with ID 7, 6 pixels
                    // in from the left and 2 from the top.
                    FlagIcon(f.ImgId, f.ImgIdx).paint(p, QRect(opt.rect.left() + 6, opt.rect.top() + 2, 16, 16));
                    break;
                }
            // True also when no flag matched, which keeps the grid from writing the bare number
            // into the cell.
            return true;
        });
}
