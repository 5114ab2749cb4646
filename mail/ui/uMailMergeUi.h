#pragma once
// The mail-template menus of the record windows (customers' and suppliers' "Write Mail", the
// invoices' "Write Mail (With Invoice Data Merged)", the mail view's New drop-down) and what a
// chosen template does: one row goes to the composer, several rows become Outbox mails through
// the "Generate eMails" dialog; invoices may carry their PDF.
#include "mail/uMailMergeRun.h"
#include "mail/uMailParams.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMenu;
class QWidget;
class TdmMain;
class TfmChild;

inline const QString InvoiceWriteMailCaption = QStringLiteral("Write Mail (With Invoice Data Merged)");
inline const QString GenerateCountText = QStringLiteral("Multiple records have been selected, %1 emails need to be generated.");

// The menu's rebuild mark: set by creating or deleting a template; the entries are read again
// the next time a template menu opens.
constexpr int TemplateMenuRebuildTag = 8888;
void MarkMailTemplateMenusStale();

// The dialogs and the composer as replaceable steps (tests script them).
struct TMailMergeUiSteps {
    // "Attaching Electronic Invoice (PDF)": the chosen print template, -1 when declined.
    std::function<qint64(TdmMain&, const QString& pdfFileName, QWidget* parent)> AskPdfTemplate;
    // "Generate eMails", first showing: the chosen login, nullopt on Cancel.
    std::function<std::optional<QString>(TdmMain&, int count, QWidget* parent)> AskSendingAccount;
    // Its second showing with the memo.
    std::function<void(const QStringList& memo, QWidget* parent)> ShowGenerated;
    // The composer (mode 1 "Write New Mail", mail id -1).
    std::function<void(TfmChild&, const TMailParams&, qint64 mailId, int mode, const QString& orderMailType, qint64 orderId)>
        OpenMailCompose;
};
TMailMergeUiSteps& MailMergeUiSteps();

// CreateTemplateMenu for mail templates: the templates of folder 100, a separator, those of
// folder 101; each entry carries its template ID and runs MailMergeItemClick.
void CreateMailTemplateMenu(TfmChild& form, QMenu* menu);
// A template was chosen on form (its kind says which record window).
void MailMergeItemClick(TfmChild& form, qint64 templateId, const QString& caption);
// Subscribes the template menus of the customer, supplier, invoice and mail windows.
void InstallMailTemplateMenus();
