#include "app/uStartup.h"
#include "core/uDataPlace.h"
#include "mail/ui/uMail.h"
#include "mail/ui/uMailMergeUi.h"
#include "mail/ui/uMailTemplate.h"
#include "mail/ui/uTimer.h"
#include "mail/ui/uWizardMailDownload.h"
#include "mail/ui/uMailCompose.h"
#include "mail/ui/uMailAcctPage.h"
#include "mail/ui/uMailOptionPages.h"
#include "reports/ui/uRpt.h"
#include "records/ui/uFlag.h"
#include "sales/ui/uUser.h"
#include "sales/ui/uUserTodo.h"
#include "templates/ui/uDoTemplate.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "core/uShutdown.h"
#include "core/ui/uApplication.h"
#include "core/ui/uDbPatch.h"
#include "core/ui/uDefault.h"
#include "sales/uArStatus.h"
#include "core/ui/uSQLWorkSheet.h"
#include "core/ui/QtPrompt.h"
#include "core/ui/uLogin.h"
#include "core/ui/uMain.h"
#include "core/ui/uSplash.h"
#include "records/ui/uChild.h"
#include "records/ui/uDbGrid.h"
#include "records/ui/uDelete.h"
#include "records/ui/uExport.h"
#include "records/ui/uQuickAdd.h"
#include "records/ui/uSearch.h"
#include "records/ui/uSysDict.h"
#include "records/ui/uUdfCtrls.h"
#include "sales/ui/uSalesDocWindows.h"
#include "sales/ui/uSalesWindows.h"
#include "sales/ui/uSysOptions.h"
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <cstdio>
#include <memory>

namespace {
// A start-up failure ends the program: the box for the desktop, the same text on stderr for a
// program started from a terminal or a script.
void StartupError(const QString& text) {
    std::fprintf(stderr, "%s\n", PromptDisplayText(text).toLocal8Bit().constData());
    std::fflush(stderr);
    Prompt::current().error(text);
}
}  // namespace

void InstallProgramHooks(TfmMain& fmMain) {
    // Record windows load their trees on the first bring-up.
    fmMain.FirstBringUpHook = ChildFormFirstBringUp;
    InstallQuickAdd();
    fmMain.PatchWindowHook = [](TfmMain& m, bool silent) {
        ShowDbPatch(m.Dm(), silent, &m);
        // Invoices from before the due-date column get theirs from their terms.
        FillMissingDueDates(m.Dm().SQLConn_Main());
    };
    fmMain.SqlWorksheetHook = [](TfmMain& m) { ShowSqlWorkSheet(m.Dm(), &m); };
    InstallDeleteDependencyHooks();
    InstallFlagHooks();
    InstallSearchHooks();
    InstallUdfHooks();
    InstallMailTemplateMenus();
    // Held for the program's life; a second install replaces it instead of exporting twice.
    static TSubscription excel;
    excel = ChildFormHooks().ExportToExcel.Subscribe({}, [](TfmChild& f) { ExportGridToExcel(f.FTableName, f.DBGrid1, &f); });
}

void InstallAdminWindows(TfmMain& fmMain, TdmMain& dm) {
    fmMain.OptionsHook = [&dm](TfmMain& m, int page) {
        if (!ShowMailOptionPage(dm, page, &m)) SetSysOptions(dm, page, &m);
    };
    static TSubscription mailAccounts;
    mailAccounts = TfmSysOptions::MailAccountsPageHooks().Subscribe({}, [](TfmSysOptions& fm, TdmMain& d) {
        InstallMailAcctPage(d, fm.TabMailAccounts, fm.PageControl1, 3);
    });
    fmMain.DictionaryHook = [&dm](TfmMain& m) { ShowSysDict(dm, &m); };
    fmMain.ReportHook = [&dm](TfmMain& m, int report) { ShowReport(dm, static_cast<TRptKind>(report), &m); };
}

void CreateProgramWindows(TfmMain& fmMain, TdmMain& dm) {
    InstallProgramHooks(fmMain);
    InstallAdminWindows(fmMain, dm);
    // The long-lived record windows, created once in start-up order.
    auto* fmMail = CreateRecordWindow<TfmMail>(fmMain, dm, IMainWindow::TRecordWindow::Mail);
    InstallMailComposeHooks(*fmMail, dm);
    for (QAction* a : {fmMain.Wizard_MailDownload, fmMain.Wizard_MailSend}) {
        a->setProperty("invoiceHandled", true);
        QObject::connect(a, &QAction::triggered, &fmMain, Guarded([&fmMain, &dm, fmMail, a] {
            if (fmMain.MayUse(a)) Wizard_MailExecute(dm, a == fmMain.Wizard_MailSend, &fmMain, fmMail);
        }));
    }
    auto* fmTimer = new TfmTimer(dm);
    fmMain.RegisterChildForm(fmTimer, fmMain.System_Timer);
    static TSubscription runNow;
    runNow = TfmMail::TimerRunNowHooks().Subscribe({}, [timer = QPointer<TfmTimer>(fmTimer)](TfmMail&, int timerFolderId) {
        return timer && timer->RunJobNow(timerFolderId);
    });
    CreateRecordWindow<TfmMailTemplate>(fmMain, dm, IMainWindow::TRecordWindow::MailTemplate);
    CreateSalesMasterWindows(fmMain, dm);
    CreateSalesDocWindows(fmMain, dm);
    InstallWelcomeUnpaidLink(*fmMain.fmDefault, fmMain);
    InstallPrintHooks(*CreateRecordWindow<TfmDoTemplate>(fmMain, dm, IMainWindow::TRecordWindow::DoTemplate));
    CreateRecordWindow<TfmUser>(fmMain, dm, IMainWindow::TRecordWindow::User);
    CreateRecordWindow<TfmUserTodo>(fmMain, dm, IMainWindow::TRecordWindow::UserTodo);
}

int RunSession(TdmMain& dm) {
    auto splash = std::make_unique<TfmSplash>();
    EnsureUserDataFolders();

    QString err;
    if (!dm.ConnectMain(err)) {
        StartupError(TdmMain::TerminateText(err));
        return 1;
    }
    // From here an exit() from inside Qt closes the connections first.
    ArmExitGuard([&dm] { dm.CloseConnections(); });
    {
        TfmLogin dlg(dm);
        if (!dlg.UsersLoaded) return 1;  // not the program's database: the reason was shown
        dlg.exec();
        if (!dlg.Successful || QuitSignalReceived()) return 0;
    }
    // The patch database is only needed after the login: the dialog shows without waiting for it.
    if (!dm.ConnectPatch(err)) {
        StartupError(TdmMain::TerminateText(err));
        return 1;
    }
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    TfmMain fmMain(dm);
    CreateProgramWindows(fmMain, dm);
    splash.reset();
    // The frame is on screen before the tip of the day and the patch check ask anything.
    if (QScreen* screen = QGuiApplication::primaryScreen()) fmMain.setGeometry(screen->availableGeometry());
    fmMain.showMaximized();
    fmMain.LoginFinalize();
    QApplication::setApplicationDisplayName(dm.Curr_ProgName);
    if (QuitSignalReceived()) return 0;
    return QApplication::exec();
}

int RunInvoice(int argc, char** argv) {
    BlockQuitSignals();  // before Qt or the engine start threads
    TInvoiceApplication app(argc, argv);
    InitInvoiceResources();
    QApplication::setApplicationName(QStringLiteral("Invoice"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/invoice.svg")));
    QtPrompt prompt;
    Prompt::install(&prompt);
    // A quit signal ends every event loop, modal ones included; pending edits cannot be asked
    // about with nobody there to answer.
    InstallQuitSignals(&app, [] { QCoreApplication::exit(0); });

    // A build or copied folder keeps its data beside the program; an installed one in the
    // user's folders, made on the first start.
    QString placeError;
    if (!UseDataPlace(&placeError)) {
        StartupError(placeError);
        Prompt::install(nullptr);
        return 1;
    }
    int rc = 1;
    {
        TdmMain dm;
        GuardCall([&] { rc = RunSession(dm); });
        // The windows are gone; the connections close in order, and never hang the exit.
        ShutdownWatchdog(10);
        dm.CloseConnections();
        DisarmExitGuard();
        ShutdownWatchdog(0);
    }
    Prompt::install(nullptr);
    return rc;
}
