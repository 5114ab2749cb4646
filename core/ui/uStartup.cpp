#include "core/ui/uStartup.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/QtPrompt.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "core/ui/uSplash.h"
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <memory>

void InitInvoiceResources() { Q_INIT_RESOURCE(resources); }

bool LoginOk(TdmMain& dm, QWidget* parent) {
    if (!dm.SQLConn_Main().isOpen()) return false;
    TfmLogin dlg(dm, parent);
    dlg.exec();
    return dlg.Successful;
}

int RunInvoice(int argc, char** argv) {
    QApplication app(argc, argv);
    InitInvoiceResources();
    QApplication::setApplicationName(QStringLiteral("Invoice"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/invoice.svg")));
    QtPrompt prompt;
    Prompt::install(&prompt);

    auto splash = std::make_unique<TfmSplash>();
    EnsureUserDataFolders();

    TdmMain dm;
    QString err;
    if (!dm.ConnectAll(err)) {
        Prompt::current().error(TdmMain::TerminateText(err));
        return 1;
    }
    if (!LoginOk(dm)) return 0;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    TfmMain fmMain(dm);
    splash.reset();
    // The frame is on screen before the tip of the day and the patch check ask anything.
    if (QScreen* screen = QGuiApplication::primaryScreen()) fmMain.setGeometry(screen->availableGeometry());
    fmMain.showMaximized();
    fmMain.LoginFinalize();
    QApplication::setApplicationDisplayName(dm.Curr_ProgName);
    const int rc = app.exec();
    Prompt::install(nullptr);
    return rc;
}
