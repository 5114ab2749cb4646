#include "core/ui/uApplication.h"
#include "core/uGuard.h"
#include <cstdio>

void InitInvoiceResources() { Q_INIT_RESOURCE(resources); }

TInvoiceApplication::TInvoiceApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TInvoiceApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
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
