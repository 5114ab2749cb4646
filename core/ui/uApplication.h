#pragma once
// The program's application object. Every entry point has its own guard; notify() is the last
// resort for anything that still escapes one: it logs, shows the box and lets the loop go on.
#include <QApplication>

// The width a dialog needs so that the window manager shows its whole title.
int TitleFitWidth(const QWidget* w);

// Registers the program's icons and pictures (the widgets library is static).
void InitInvoiceResources();

class TInvoiceApplication : public QApplication {
    Q_OBJECT
public:
    TInvoiceApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
