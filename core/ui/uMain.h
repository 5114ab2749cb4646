#pragma once
#include <QHash>
#include <QMainWindow>
#include "core/ui/uMainWindowIntf.h"
#include <functional>

class QAction;
class QMdiArea;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;
class TClientDataSet;
class TdmMain;
class TfmDefault;

// The program's main window: a multiple-document frame with menus, a tool bar, and a bottom bar
// with one button per record window that is open.
class TfmMain : public QMainWindow, public IMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmMain() override;
    TdmMain& Dm() const { return FDm; }

    // Actions (captions are also the keys of the access rights).
    QAction *System_Option, *System_Exit, *System_Timer, *System_Dictionary, *System_User, *System_Login,
        *System_Default, *System_Tip, *System_ChangePasswd, *System_UserTodo, *System_Option_MailAcct,
        *System_Option_MailTemplate, *System_Option_MailAssis, *System_SqlWorksheet;
    QAction *CustRelation_MyMail, *CustRelation_Cust, *CustRelation_Supplier, *Prod_Product, *IC_Batch, *Ar_Tran,
        *Sales_CBAcct, *Sales_CBTran, *Template_Mail, *Template_Do;
    QAction *Rpt_Sales, *Rpt_SalesDetail, *Rpt_SalesAging, *Rpt_CB;
    QAction *Help_About, *Help_Online, *Help_Tutorial, *Wizard_MailDownload, *Wizard_MailSend;
    QList<QAction*> AllActions() const;
    QList<QMenu*> MainMenus() const;

    QMdiArea* MdiArea;
    QLabel* lbStatusDb;  // the database in use, in the status bar
    QToolBar* ToolBar1;
    QToolBar* BottomBar;
    TfmDefault* fmDefault;

    // A long-lived record window and the action that brings it up (created once at start-up).
    void RegisterChildForm(QWidget* form, QAction* action);
    QWidget* ChildFormOf(QAction* action) const { return FForms.value(action); }

    void BringUpChildForm(QWidget* form);
    // Its "Close" button: removes its bottom button and brings up the first remaining one.
    void CloseChildForm(QWidget* form) override;
    void DownOrCreateBottomButton(QWidget* form);
    int GetToolbarButtonIndexByChildForm(QWidget* form) const;
    int GetNextToolbarButtonIdx() const;
    void SetAllToolbarButtonsUp();
    QList<QToolButton*> BottomButtons() const;
    QWidget* ActiveChildForm() const;
    void ShowDefaultChild();
    // Every way out of a window asks first when it holds changes not saved yet.
    bool ConfirmLeaveForm(QWidget* form);
    // Asks once for every window with pending changes; false when the user stayed somewhere.
    bool ConfirmLeaveAll();
    void CloseAll() override;

    void LoginFinalize();
    // Patch check; true when newer batches exist (the upgrade window shows them).
    bool dbPatch(bool silent);
    // The tip window when the user wants it; force: the "Daily Tips" command.
    void ShowTipOfDay(bool force = false);
    void EnablingAllAccess();
    void SetUserAccess(int userId);
    // Rights are checked where a command runs, not only by hiding it: false (with a box) when
    // the logged-in user may not use a.
    bool CheckRight(QAction* a);
    bool MayUse(QAction* a) const;
    QList<TAccessHeading> AccessHeadings() const override;
    // "Change User": login again; windows the new user may not use are closed.
    bool ChangeUser();
    void ChangePassword();
    void ShowAbout();
    // Help entry of SYS_HELP: opens the tutorial address + its page in the web browser.
    void a1Click(qint64 helpId);
    QMenu* CreateHelpMenu(const QString& table, QWidget* parent) override;
    void OpenSqlWorksheetDoor();

    // Quick add of a customer, supplier or product for the caller's record.
    void QuickAddArAcct(TClientDataSet& caller) override;
    void QuickAddApAcct(TClientDataSet& caller) override;
    void QuickAddProd(TClientDataSet& caller) override;

    // The interface the record windows see.
    void OpenOptionsPage(int page) override;
    void RegisterWindow(QWidget* form, TRecordWindow which) override;
    QWidget* WindowOf(TRecordWindow which) const override;
    void BringUpWindow(TRecordWindow which) override;
    void SetFirstBringUpHookIfNone(std::function<bool(QWidget*)> hook) override;

    // Seams for later subsystems.
    std::function<void(TfmMain&, int userId)> UserAccessHook;     // access rights of a user
    std::function<void(TfmMain&, bool silent)> PatchWindowHook;   // upgrade window
    std::function<void(TfmMain&)> SqlWorksheetHook;               // the SQL worksheet
    std::function<void(TfmMain&, int page)> OptionsHook;          // options window
    std::function<void(TfmMain&)> DictionaryHook;                 // the "Dictionary" command
    // The "Reports" entries: 0 sales ranking, 1 sales detail, 2 invoice ageing, 3 bank.
    std::function<void(TfmMain&, int report)> ReportHook;
    std::function<bool(QWidget* form)> FirstBringUpHook;          // tree load on first bring-up
    // Opens a web address; only http and https addresses are accepted.
    std::function<void(const QString&)> OpenUrlHook;
    bool OpenWebAddress(const QString& url) override;
    // "Online Help" and "Online Tutorial": the maker's address when one is set, else the page of
    // the shipped guide.
    bool OpenHelp(const QString& makersAddress, const QString& page);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QAction* actionOf(TRecordWindow which) const;
    QAction* actionOfForm(QWidget* form) const;
    QMenu* headingOf(QAction* a) const;
    void applyDeleteRights();
    QAction* makeAction(QAction*& slot, const QString& objName, const QString& caption, const QString& icon = {});
    void buildMenus();
    void bringUpAction(QAction* a);
    void notAvailable(const QString& what);
    void quickAdd(TClientDataSet& caller, const QString& table, const QString& label, int folder,
                  const QString& noField, const QString& keyField);
    QMdiSubWindow* subWindowOf(QWidget* form) const;
    void closeFormsWithoutAccess();

    TdmMain& FDm;
    QHash<QAction*, QWidget*> FForms;
    QList<QMenu*> FMenus;
    QSet<QWidget*> FTreeLoaded;
    QString FUrlMain;
    TUserAccess FAccess;
};
