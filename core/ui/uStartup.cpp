/*
 * Takes the program from process start to exit code, each stage relying on the one before. The
 * prompt is installed before the connections are opened, so a failed connection can be reported,
 * and the login needs an open main connection. Only after login are the main window, its hooks and
 * the record windows created, behind the splash.
 */
#include "core/ui/uStartup.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/QtPrompt.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "core/ui/uSplash.h"
#include "records/ui/uChild.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uDelete.h"
#include "records/ui/uExport.h"
#include "records/ui/uQuickAdd.h"
#include "sales/ui/uSalesDocWindows.h"
#include "sales/ui/uSalesWindows.h"
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <memory>

// Stays at global scope, because Q_INIT_RESOURCE does not work inside a namespace.
void InitInvoiceResources() { Q_INIT_RESOURCE(resources); }

bool LoginOk(TdmMain& dm, QWidget* parent) {
    if (!dm.SQLConn_Main().isOpen()) return false;
    TfmLogin dlg(dm, parent);
    dlg.exec();
    // The result of exec() is ignored; the dialog's own flag alone decides.
    return dlg.Successful;
}

void InstallProgramHooks(TfmMain& fmMain) {
    // Record windows load their trees on the first bring-up.
    fmMain.FirstBringUpHook = ChildFormFirstBringUp;
    InstallQuickAdd();
    InstallDeleteDependencyHooks();
    ChildFormHooks().ExportToExcel = [](TfmChild& f) { ExportGridToExcel(f.FTableName, f.DBGrid1, &f); };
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

    // Declared before fmMain, so it is destroyed after the window that uses it.
    TdmMain dm;
    QString err;
    if (!dm.ConnectAll(err)) {
        Prompt::current().error(TdmMain::TerminateText(err));
        return 1;
    }
    // Leaving the login without success is a normal end, code 0; a failed connection returns 1.
    if (!LoginOk(dm)) return 0;
    splash->show();
    // The event loop is not running yet, so the splash is painted by hand before window creation
    // occupies the thread.
    splash->repaint();
    QApplication::processEvents();

    TfmMain fmMain(dm);
    InstallProgramHooks(fmMain);
    // The long-lived record windows, created once in start-up order.
    CreateSalesMasterWindows(fmMain, dm);
    CreateSalesDocWindows(fmMain, dm);
    splash.reset();
    // The frame is on screen before the tip of the day and the patch check ask anything.
    if (QScreen* screen = QGuiApplication::primaryScreen()) fmMain.setGeometry(screen->availableGeometry());
    fmMain.showMaximized();
    fmMain.LoginFinalize();
    QApplication::setApplicationDisplayName(dm.Curr_ProgName);
    const int rc = app.exec();
    // Uninstalled while the local prompt object still exists.
    Prompt::install(nullptr);
    return rc;
}
