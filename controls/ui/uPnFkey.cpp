#include "controls/ui/uPnFkey.h"
#include "core/uGuard.h"
#include "controls/ui/uPnFkeyForm.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QToolButton>

namespace {
// A magnifier drawn once, for systems without an icon theme.
QIcon SearchIcon() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (!themed.isNull()) return themed;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return QIcon(pm);
}
}  // namespace

TPnFkey::TPnFkey(QWidget* parent) : TPnDbEdit(parent), FBtnEdit(new QLineEdit(this)) {
    FBtnEdit->setObjectName(QStringLiteral("FBtnEdit"));
    FBtnEdit->setToolTip(QStringLiteral("Search(F3)"));  // Ctrl+F too
    // The icon is an action inside the edit, so it has its own enabled state, which is switched
    // together with the box.
    FBtnSearch = FBtnEdit->addAction(SearchIcon(), QLineEdit::TrailingPosition);
    FBtnSearch->setToolTip(QStringLiteral("Search(F3)"));
    connect(FBtnSearch, &QAction::triggered, this, Guarded([this] { SearchButtonClick(); }));
    // Only a user change of the text (paste, delete) opens the list; setting it does not.
    connect(FBtnEdit, &QLineEdit::textEdited, this, Guarded([this](const QString& t) { ShowLookup(-1, t); }));
    FBtnEdit->installEventFilter(this);
    // The inner edit keeps the binding only.
    FDbEdit->hide();
    FDbEdit->setEnabled(false);
    // The hidden edit still follows the dataset, and its signal is what brings key changes to the
    // visible box.
    connect(FDbEdit, &TDbEdit::fieldDataChanged, this, Guarded([this] { KeyDataChanged(); }));
    setFocusProxy(FBtnEdit);
    UpdateLook();
    LayoutControls();
}

TPnFkey::~TPnFkey() = default;

QWidget* TPnFkey::InputWidget() const { return FBtnEdit; }

QString TPnFkey::Text() const { return FBtnEdit->text(); }

void TPnFkey::Loaded() {
    TPnDbEdit::Loaded();
    ParseLookupSQL();
}

void TPnFkey::RefreshLookupSQL() { ParseLookupSQL(); }

void TPnFkey::ParseLookupSQL() {
    FTextErrorShown = false;
    if (FLookupSQL.trimmed().isEmpty()) {
        Prompt::current().information(QStringLiteral("LookupSQL is not set for: ") + objectName());
        // Without a statement FInfo is reset, so its Ok() test stops later text lookups and the
        // pop-up.
        FInfo = {};
        return;
    }
    // The :: picks the free function; without it the name would resolve to this method.
    FInfo = ::ParseLookupSQL(FLookupSQL);
    FLookupTable = FInfo.Table;
    FFields = FInfo.Fields;
    FWidths = FInfo.Widths;
    UpdateLook();
    // The statement may have changed while the key stayed the same, so the text on show no longer
    // counts as current.
    FTextShown = false;
    RefreshLookupText();
}

void TPnFkey::UpdateLook() {
    const bool ro = FDbEdit->ReadOnly();
    PaintReadOnly(FBtnEdit, ro);
    FBtnEdit->setEnabled(!ro);
    FBtnSearch->setEnabled(!ro);
}

void TPnFkey::SetReadOnly(bool on) {
    TPnDbEdit::SetReadOnly(on);
    UpdateLook();
}

void TPnFkey::SetInsertEnabled(bool on) {
    // Read-only wins over the insert rule: the box opens only while inserting and when it is not
    // read-only.
    const bool enabled = on && !FDbEdit->ReadOnly();
    FBtnEdit->setEnabled(enabled);
    FBtnSearch->setEnabled(enabled);
    PaintReadOnly(FBtnEdit, !enabled);
}

QString TPnFkey::LookupConnection() const {
    // A connection set on the control comes first; otherwise the dataset's own is used, or an
    // empty name when there is no dataset.
    if (!FConnectionName.isEmpty()) return FConnectionName;
    const TClientDataSet* ds = DataLink()->DataSet();
    return ds ? ds->ConnectionName() : QString();
}

void TPnFkey::KeyDataChanged() {
    const TField* f = DataLink()->Field();
    const QVariant key = f ? f->Value() : QVariant();
    // The data link reports every scroll and state change; only a new key needs a query.
    if (FTextShown && key == FShownKey && key.isNull() == FShownKey.isNull()) return;
    RefreshLookupText();
}

void TPnFkey::RefreshLookupText() {
    FBtnEdit->clear();
    const TField* f = DataLink()->Field();
    FShownKey = f ? f->Value() : QVariant();
    FTextShown = true;
    if (!f || f->IsNull() || !FInfo.Ok()) return;
    try {
        FBtnEdit->setText(ReadLookupText(QSqlDatabase::database(LookupConnection(), false), FInfo, f->Value()));
        FBtnEdit->setCursorPosition(0);  // a long text shows its beginning
    } catch (const DbError& e) {
        // A wrong lookup statement is reported once, not on every row.
        if (!FTextErrorShown) Prompt::current().error(e.message());
        FTextErrorShown = true;
    }
}

void TPnFkey::SearchButtonClick() {
    const TField* f = DataLink()->Field();
    // With a key present the list opens on that row, without a search text; with none, the text in
    // the box becomes the search.
    if (!f || f->IsNull()) ShowLookup(-1, FBtnEdit->text());
    else ShowLookup(f->AsLargeInt(), QString());
}

void TPnFkey::ShowLookup(qint64 keyId, const QString& text) {
    if (!DataSource() || !DataLink()->DataSet() || !FInfo.Ok() || FInLookup) return;
    // While this is set, a nested call returns at once and the focus loss caused by the pop-up
    // does not refresh the box.
    FInLookup = true;
    TfmPnFKey fm(this);
    fm.fmFindBtnClicked = false;
    fm.move(FBtnEdit->mapToGlobal(QPoint(0, FBtnEdit->height())));
    // Key and search text exclude each other: a key below 1 counts as none and is passed as -1
    // with the text, while key 25 is passed with an empty search.
    if (keyId < 1) {
        fm.fmKeyId = -1;
        fm.SetSearchText(text);
    } else {
        fm.fmKeyId = keyId;
        fm.SetSearchText(QString());
    }
    fm.fmSQLConn = LookupConnection();
    fm.fmLookupSQL = FLookupSQL;
    fm.fmLookupTable = FLookupTable;
    // The form works on this control's own lists through pointers; they outlive it, since fm is
    // local to this call.
    fm.fmFields = &FFields;
    fm.fmWidths = &FWidths;
    fm.fmDbEdit = FDbEdit;
    fm.fmDataField1 = FDataField1;
    // The Insert key in the pop-up obeys this state too, as its handler tests the button.
    fm.sbtnNew->setEnabled(FBtnNewEnabled);
    try {
        fm.ShowModalAt(FBtnEdit, 200, 163, false);
    } catch (const DbError& e) {
        Prompt::current().error(e.message());
    }
    FInLookup = false;
    // The key may be the same while the text was typed over: show the row's value again.
    RefreshLookupText();
    // Called last, when the list is closed and the box already shows the current key's text again.
    if (fm.fmFindBtnClicked && OnBtnNewClick) OnBtnNewClick(*this);
}

bool TPnFkey::eventFilter(QObject* o, QEvent* e) {
    if (o == FBtnEdit) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F3 || (k->key() == Qt::Key_F && k->modifiers() == Qt::ControlModifier)) {
                if (FBtnSearch->isEnabled()) GuardCall([this] { SearchButtonClick(); });
                // The shortcut is consumed even when searching is disabled, so it does not reach
                // the edit.
                return true;
            }
            const QString t = k->text();
            // Shift is not in the mask, so a capital letter still opens the list. Backspace has no
            // printable text and goes on to the edit, whose textEdited signal then opens the list
            // with what remains.
            const bool command = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!command && !t.isEmpty() && t.at(0).isPrint()) {
                // The character is not typed into the box: it opens the list as its search text.
                GuardCall([this, t] { ShowLookup(-1, t); });
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && !FInLookup) {
            // Leaving the box replaces any leftover typing with the text that belongs to the key.
            GuardCall([this] { RefreshLookupText(); });
        }
    }
    return TPnDbEdit::eventFilter(o, e);
}
