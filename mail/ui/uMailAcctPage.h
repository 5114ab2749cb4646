#pragma once
// The "Mail Accounts" page of the options window: the account list (ticked: the default sending
// account, order: the download order) and the edits of the selected account. Every action is
// saved at once. Passwords are never shown: the edit stays empty and only a typed one is stored.
#include "mail/uMailAccounts.h"
#include "mail/ui/uMailAcctEditor.h"
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class TdmMain;

class TfmMailAcctPage : public QWidget {
    Q_OBJECT
public:
    TfmMailAcctPage(TdmMain& dm, QWidget* parent = nullptr);

    QListWidget* clbMailAcct;
    QLineEdit *edEmail, *edPop3, *edSmtp, *edAcct, *edPasswd;
    QCheckBox *cbSmtpAuth, *cbSSL;
    QDateEdit* dtLastDate;
    QTimeEdit* dtLastTime;
    QPushButton *btnAdd, *btnEdit, *btnDel, *btnUp, *btnDown;

    // Entering the page: fills the list when empty and shows the first account.
    void Enter();
    // type 1: the accounts by LOADORDER, the default ticked.
    void FillCheckListBoxWithData(int type);
    void clbMailAcctClick();
    void clbMailAcctClickCheck(QListWidgetItem* item);
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void SetOrderAndDefAcct();
    void SetButtonStatus();
    int SelectedId() const;

private:
    void showRow(const TMailAccount& r);
    void move(int by);
    QList<int> listIds() const;
    int tickedId() const;
    void tickOnly(QListWidgetItem* item);
    TdmMain& FDm;
    TMailAcctEditor FEditor;
    bool FFilling = false;
};

// Puts the page into the options window's empty page at index `page` of `pages`.
TfmMailAcctPage* InstallMailAcctPage(TdmMain& dm, QWidget* tab, QStackedWidget* pages, int page);
