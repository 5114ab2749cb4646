#pragma once
// TfmMailCompose: one mail written, edited or read. It never sends: the mail is saved to the
// Outbox (the send job takes it from there) or to the Draft box. Several can be open at once.
#include "core/uSubscribers.h"
#include "core/uPendingEdits.h"
#include "mail/uMailParams.h"
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TdmMain;
class TIMSHTMLEdit;

class TfmMailCompose : public QWidget, public IPendingEdits {
    Q_OBJECT
public:
    TfmMailCompose(TdmMain& dm, QWidget* parent = nullptr);

    int FTreeViewIDSent = 0;
    qint64 FMailId = -1;
    int FMailMode = 1;  // 0 read, 1 new, 2 edit
    bool FIsForEditing = false;
    qint64 FSo_Order_Id = -1;
    QString FSo_Order_MailType;

    QLineEdit *edSendTo, *edCCTo, *edSubject;
    QListWidget* lbAttach;
    QLabel* lbAttachCount;
    QToolButton *sbAttach, *sbDelete, *sbFormat;
    QMenu* popFormat;
    QAction *TEXT1, *HTML1;
    QPlainTextEdit* RichEdit1;
    TIMSHTMLEdit* IMSHTMLEditMail;
    QPushButton *btnSend, *btnSave;

    static const QString TooLongAttachText;
    static constexpr int AttachListMax = 500;

    void SetMode(int mode);
    void refreshButtons(bool focus);
    // A new mail into box; closes on success. False (with the error shown) when not saved.
    bool SaveMailToBox(int boxId);
    // The edited mail into box. False (with the error shown) when not saved.
    bool updateOneMail(int boxId);
    void btnSendClick();
    void btnSaveClick();
    void sbAttachClick();
    void sbDeleteClick();
    void TEXT1Click(bool html);
    bool IsHtmlChecked() const;
    QString Body() const;
    QStringList Attachments() const;
    // Adds one attachment by the list rules (listed once, 500 characters in all).
    void AddAttachment(const QString& path);
    // A new mail not saved yet: the end of the program asks the draft question too.
    bool HasPendingEdits() const override;
    bool ConfirmLeave() override;

    // The file picked by "Insert Attachment" (tests replace it); empty: cancelled.
    // After an edited mail was saved: the mail view shows the box again (the program installs it).
    static TSubscribers<void(int boxId, qint64 mailId)>& MailSavedHooks();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool saveInto(int boxId);
    TdmMain& FDm;
    bool FClosing = false;
};

// Opens a composer (not modal) with params; mode 0 "Read Mail", 1 "Write New Mail", 2 "Edit Mail".
// soOrderId > 0: a new mail saved from it writes an order-log row with orderMailType.
TfmMailCompose* OpenMailCompose(TdmMain& dm, const TMailParams& params, qint64 mailId, int mode, qint64 soOrderId = -1,
                                const QString& orderMailType = QString(), QWidget* parent = nullptr);

class TfmMail;
// The mail view opens its current mail here, and shows a box again after an edited mail is saved.
void InstallMailComposeHooks(TfmMail& fmMail, TdmMain& dm);
