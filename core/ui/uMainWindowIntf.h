#pragma once
// What record and sales windows may ask of the main window, so that none of them depends on
// the frame itself; TfmMain implements it.
#include "core/uSubscribers.h"
#include "core/uUserAccess.h"
#include <QString>
#include <functional>

class QMenu;
class QWidget;
class TClientDataSet;
class TdmMain;

class IMainWindow {
public:
    // The long-lived windows, each brought up by its own menu command.
    enum class TRecordWindow { Cust, Supplier, Product, ICBatch, ArTran, CBAcct, CBTran, DoTemplate, UserTodo, User, Mail, MailTemplate };

    // The quick-add dialog of a table (the kind): (table, label, folder, number column) -> key,
    // the new row's key (0: nothing was added); true when the subscriber served the table.
    // Subscribed by the record windows, so the frame needs none of them.
    using TQuickAddHooks = TSubscribers<bool(TdmMain&, const QString& table, const QString& label, int folder,
                                             const QString& noField, QWidget* parent, qint64& key)>;
    static TQuickAddHooks& QuickAddHooks();

    // A window's "Close" button, and "Close All".
    virtual void CloseChildForm(QWidget* form) = 0;
    virtual void CloseAll() = 0;
    // Quick add of a customer, supplier or product for the caller's record.
    virtual void QuickAddArAcct(TClientDataSet& caller) = 0;
    virtual void QuickAddApAcct(TClientDataSet& caller) = 0;
    virtual void QuickAddProd(TClientDataSet& caller) = 0;
    virtual void OpenOptionsPage(int page) = 0;
    // The SYS_HELP entries of a table, or null.
    virtual QMenu* CreateHelpMenu(const QString& table, QWidget* parent) = 0;
    // Created once at start-up; the frame shows it when its command is chosen.
    virtual void RegisterWindow(QWidget* form, TRecordWindow which) = 0;
    virtual QWidget* WindowOf(TRecordWindow which) const = 0;
    // Brings it up as its menu command does (first bring-up included).
    virtual void BringUpWindow(TRecordWindow which) = 0;
    // The first bring-up of a window loads its folder tree; a hook already set is kept.
    virtual void SetFirstBringUpHookIfNone(std::function<bool(QWidget*)> hook) = 0;
    // Opens an http or https address, or a page of the shipped guide, in the web browser; false
    // for anything else.
    virtual bool OpenWebAddress(const QString& url) = 0;
    // The main-menu headings the access-rights editor offers, in menu order.
    virtual QList<TAccessHeading> AccessHeadings() const = 0;

protected:
    ~IMainWindow() = default;
};

// The main window holding w (through its frame), or null.
IMainWindow* MainWindowOf(QWidget* w);
