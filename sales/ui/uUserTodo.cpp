/*
 * Lists the to-do items of the logged-in user. Each login reopens the list restricted to that
 * user's ID, and each post writes the same ID into the row, so a new item belongs to its writer.
 */
#include "sales/ui/uUserTodo.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "sales/ui/uSalesPages.h"
#include <QEvent>
#include <QGroupBox>

TfmUserTodo::TfmUserTodo(TdmMain& dm, QWidget* parent) : TfmChild(dm, parent) {
    Configure({.Name = "fmUserTodo", .Caption = "Todo List", .Mode = 5, .Table = "SYS_USER_TODO", .NameField = "SUBJECT",
               .FilterField = "CREATEDATE", .TreeShow = false,
               .QuickFilters = {"Today's Todo List", "This Week's Todo List", "This Month's Todo List"}});
    pnDueDate = MakePnDbDate(gb0, Child_DS, QStringLiteral("DUEDATE"), 10, 16);
    pnSubject = MakePnDbEdit(gb0, Child_DS, QStringLiteral("SUBJECT"), 10, 60, 400);
    pnContent = MakePnDbMemo(gb0, Child_DS, QStringLiteral("CONTENT"), 10, 104, 400, 120);
    FDefPnCtrlAftInsert = pnSubject;
    gb0->installEventFilter(this);
    connect(&dm, &TdmMain::LoggedIn, this, Guarded([this](qint64 userId) { OpenOwnItems(userId); }));
    InitControls();
}

void TfmUserTodo::OpenOwnItems(qint64 userId) {
    Child_CDS.Close();
    // Searches and emptied lists keep to the user's own items as well.
    SetMasterRestriction(QStringLiteral("SYS_USER_ID=?"), {userId});
    // "1=1" adds no condition of its own; the restriction set just before does the selecting and
    // must therefore come first.
    OpenMasterWhere(QStringLiteral("1=1"));
}

void TfmUserTodo::Child_CDSBeforePost() {
    TfmChild::Child_CDSBeforePost();
    Child_CDS.SetValue(QStringLiteral("SYS_USER_ID"), DataModule().Curr_User_ID);
}

// With the group 600 wide and the subject at 10, the width becomes 600 - 10 - 20 = 570; it never
// falls below 100. The event is passed on, not consumed.
bool TfmUserTodo::eventFilter(QObject* o, QEvent* e) {
    // The subject takes the page's width, less its left edge and a margin.
    if (o == gb0 && e->type() == QEvent::Resize)
        GuardCall([this] { pnSubject->resize(std::max(100, gb0->width() - pnSubject->x() - 20), pnSubject->height()); });
    return TfmChild::eventFilter(o, e);
}
