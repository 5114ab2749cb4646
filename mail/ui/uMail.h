#pragma once
// TfmMail: the mail boxes as a record window. The folder tree holds the boxes, the list their
// mails; below, the current mail's body (HTML or text) and its attachments. Mails are not
// edited here: they are read, moved to "Deleted Items", deleted, or opened in the composer.
#include "core/uSubscribers.h"
#include "mail/uMailParams.h"
#include "records/ui/uChild.h"
#include <QTextBrowser>
#include <functional>

class QPlainTextEdit;
class QStackedWidget;

// The HTML view: shows a mail body without ever reaching out. No remote loads, no scripts (the
// widget runs none), only files inside the attachment folder up to a size cap; a link is handed
// to linkHandler only when it is an http or https address.
class TMailHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMailHtmlView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    QString AttachFolder;
    std::function<void(const QString&)> LinkHandler;
    int ResourceRequests = 0;  // every resource the document asked for, served or not
};

// The menu ids of the mail view: the template menu behind "New" (filled by the mail templates).
inline const QString MailMergeMenuId = QStringLiteral("PopupMailMerge");

class TfmMail : public TfmChild {
    Q_OBJECT
public:
    explicit TfmMail(TdmMain& dm, QWidget* parent = nullptr);

    TMailParams FMailParams;

    // Seams of the later windows: the composer (mail id, mode 0 "Read Mail" / 2 "Edit Mail")
    // and the timer view's run-now for a timer folder (true when the job started).
    static TSubscribers<void(TfmMail&, qint64 mailId, int mode)>& OpenMailComposeHooks();
    static TSubscribers<bool(TfmMail&, int timerFolderId)>& TimerRunNowHooks();

    // --- Operations other windows call ---
    void RefreshMailBox(int boxId);
    // A mail job ended (TMailJobNotifier): every box count is read again and the list shown
    // is re-read on its current mail, so sent mails leave the Outbox and downloads show.
    void MailJobFinished(int jobId);
    void TimerExecuteNow(QObject* sender, int timerFolderId, const QString& timerName);
    void ShowMailBodyInWebBrowser();
    void ShowMailAttachment();
    void EditCurrentMail();

    // --- Handlers ---
    void Child_CDSAfterOpen() override;
    void Child_CDSAfterScroll();
    void Child_CDSAfterClose();
    void Child_NewExecute() override;
    void Child_DeleteExecute() override;
    void btnTextClick();
    void a1Click(const QString& path);
    void DeleteSelectedMessages1Click();
    void MenuMailEditClick();
    void DBGrid1DblClick();
    void PopupDbGridPopup() override;
    void PopupMailMergePopup();
    void Mail_SendExecute();
    void Mail_GenExecute();

    // --- Widgets ---
    QToolButton *btnHTML, *btnText, *sbAttach, *sbWarning, *btnMail;
    QMenu *PopupAttach, *PopupMailMerge, *MenuMail;
    QAction *MenuMailEdit, *DeleteSelectedMessages1, *Mail_Send, *Mail_Gen, *Mail_Timer, *Mail_Settings, *Mail_Filters, *Mail_Assistant, *Mail_WizardDownload, *Mail_WizardSend;
    TMailHtmlView* WebBrowser1;
    QPlainTextEdit* memoText;
    QStackedWidget* stackView;

    static const QString TruncatedHint;

private:
    void BuildMailPage();
    void ClearView();
    void RecountBoxes(int boxA, int boxB);
    void TriggerMainAction(const char* objectName);
    qint64 CurrentId() const;
};
