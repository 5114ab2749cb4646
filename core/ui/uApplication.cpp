#include "core/ui/uApplication.h"
#include "core/uGuard.h"
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <cstdio>

void InitInvoiceResources() { Q_INIT_RESOURCE(resources); }

TInvoiceApplication::TInvoiceApplication(int& argc, char** argv) : QApplication(argc, argv) {}

int TitleFitWidth(const QWidget* w) {
    // The window manager shows the title as "title — program" in a bold font beside its buttons.
    QString title = w->windowTitle();
    const QString prog = QGuiApplication::applicationDisplayName();
    if (!prog.isEmpty() && prog != title) title += QStringLiteral(" \u2014 ") + prog;
    QFont f = w->font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(title) + 130;
}

namespace {
// A small dialog is made wide enough that its title is never cut ("Abou…ce 1.0").
void FitDialogToTitle(QWidget* w) {
    const int need = TitleFitWidth(w);
    if (w->width() >= need) return;
    if (w->minimumWidth() == w->maximumWidth()) w->setFixedWidth(need);  // message boxes fix their size
    else w->setMinimumWidth(need);
    w->resize(need, w->height());
}
}  // namespace

bool TInvoiceApplication::notify(QObject* receiver, QEvent* event) {
    try {
        const bool r = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Show && receiver->isWidgetType()) {
            auto* w = static_cast<QWidget*>(receiver);
            if (w->isWindow() && qobject_cast<QDialog*>(w) && (w->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog)
                FitDialogToTitle(w);
        }
        return r;
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        const QString text = ExceptionText(e);
        if (!text.isEmpty()) {
            std::fprintf(stderr, "Invoice: uncaught error in %s: %s\n",
                         receiver ? receiver->metaObject()->className() : "?", qPrintable(text));
            ReportException(e);
        }
        return false;
    }
}
