#include "controls/ui/uDbDate.h"
#include "core/uGuard.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include <QCalendarWidget>
#include <QEvent>

TDbDate::TDbDate(QWidget* parent) : QDateEdit(parent), FDataLink(new TFieldDataLink(this)) {
    setCalendarPopup(true);
    setMinimumDate(ZeroDate());
    setSpecialValueText(QStringLiteral(" "));  // the minimum (zero) date shows as an empty box
    setDate(ZeroDate());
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

void TDbDate::DataChange() {
    const TField* f = FDataLink->Field();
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
    try {
        // Whole days only: a date-time field gets midnight of the chosen day.
        QVariant v;
        if (d.isValid() && d != ZeroDate())
            v = f && f->DataType() == TFieldType::DateTime ? QVariant(d.startOfDay()) : QVariant(d);
        if (FDataLink->Modify(v)) return;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Prompt::current().error(QString::fromUtf8(e.what()));
    }
    DataChange();  // refused: show the field again
}
