#include "controls/ui/uDbDate.h"
#include "controls/ui/uTryModify.h"
#include "core/uGuard.h"
#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

TDbDate::TDbDate(QWidget* parent) : QDateEdit(parent), FDataLink(new TFieldDataLink(this)) {
    setCalendarPopup(true);
    setMinimumDate(ZeroDate());
    setSpecialValueText(QStringLiteral(" "));  // the minimum (zero) date shows as an empty box
    setDate(ZeroDate());
    setDisplayFormat(QtFormatOfMask(QString()));
    setToolTip(QStringLiteral("T: today"));
    resize(100, height());
    // An empty picker opens its calendar on the current month, not on 1899.
    calendarWidget()->installEventFilter(this);
    connect(FDataLink, &TFieldDataLink::dataChanged, this, Guarded(this, &TDbDate::DataChange));
    connect(FDataLink, &TFieldDataLink::stateChanged, this, Guarded(this, &TDbDate::UpdateReadOnly));
    connect(this, &QDateEdit::dateChanged, this, Guarded(this, &TDbDate::UserChanged));
    UpdateReadOnly();
}

bool TDbDate::eventFilter(QObject* o, QEvent* e) {
    if (o == calendarWidget() && e->type() == QEvent::Show && IsZeroDate()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(o, e);
}

void TDbDate::UpdateReadOnly() { setReadOnly(!FDataLink->CanModify()); }

// The picker's format from a field's display mask ("yyyy-mm-dd", "dd/mm/yyyy", "d mmm yyyy"):
// the same text the grids show. Without a mask the grids show ISO dates, and so does the box.
QString TDbDate::QtFormatOfMask(const QString& mask) {
    if (mask.trimmed().isEmpty()) return QStringLiteral("yyyy-MM-dd");
    QString out;
    bool quoted = false;     // a literal this routine quoted
    bool maskQuote = false;  // inside the mask's own 'quoted text', copied as it is
    for (QChar c : mask) {
        if (c == QLatin1Char('\'') || maskQuote) {
            if (quoted) out += QLatin1Char('\'');
            quoted = false;
            if (c == QLatin1Char('\'')) maskQuote = !maskQuote;
            out += c;
            continue;
        }
        const QChar l = c.toLower();
        const bool field = l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d');
        if (field) {
            if (quoted) out += QLatin1Char('\'');
            quoted = false;
            out += l == QLatin1Char('m') ? QLatin1Char('M') : l;
        } else if (c.isLetter()) {
            if (!quoted) out += QLatin1Char('\'');
            quoted = true;
            out += c;
        } else {
            if (quoted) out += QLatin1Char('\'');
            quoted = false;
            out += c;
        }
    }
    if (quoted) out += QLatin1Char('\'');
    return out;
}

void TDbDate::keyPressEvent(QKeyEvent* e) {
    // "T" puts today's date in: one key instead of three sections.
    if (e->key() == Qt::Key_T && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !isReadOnly()) {
        setDate(QDate::currentDate());
        e->accept();
        return;
    }
    // An empty box takes a typed digit as the start of a date, not as a change of " ".
    if (IsZeroDate() && !isReadOnly() && !e->text().isEmpty() && e->text().at(0).isDigit()) {
        FSetting = true;
        setDate(QDate::currentDate());
        FSetting = false;
        setCurrentSectionIndex(0);
        setSelectedSection(currentSection());
    }
    // A section filled by its digits moves on by itself; the separator typed next ("2023-")
    // must not skip the following section.
    const QString t = e->text();
    const bool digit = !t.isEmpty() && t.at(0).isDigit();
    const bool separator = !t.isEmpty() && !digit && t.at(0).isPrint() && !t.at(0).isSpace();
    if (separator && FJustAdvanced) {
        FJustAdvanced = false;
        e->accept();
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    FJustAdvanced = digit && currentSectionIndex() != before;
}

// Tab leaves the box like every other box; the sections are stepped with the arrow keys.
bool TDbDate::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void TDbDate::DataChange() {
    const TField* f = FDataLink->Field();
    const QString format = QtFormatOfMask(f ? f->DisplayFormat() : QString());
    if (displayFormat() != format) setDisplayFormat(format);
    const QVariant v = FDataLink->Value();
    QDate d;
    if (f && !v.isNull()) {
        if (v.typeId() == QMetaType::QDate) d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
    }
    if (!d.isValid() || d < ZeroDate()) d = ZeroDate();
    FSetting = true;
    setDate(d);
    FSetting = false;
    UpdateReadOnly();
}

void TDbDate::UserChanged(const QDate& d) {
    if (FSetting) return;
    const TField* f = FDataLink->Field();
    // Whole days only: a date-time field gets midnight of the chosen day.
    QVariant v;
    if (d.isValid() && d != ZeroDate())
        v = f && f->DataType() == TFieldType::DateTime ? QVariant(d.startOfDay()) : QVariant(d);
    if (TryModify(FDataLink, v)) return;
    DataChange();  // refused: show the field again
}
