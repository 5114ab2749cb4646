/*
 * Fills the mail-template menus and carries out the template the user picks.
 * CreateMailTemplateMenu takes its entries from a cache shared by the menus, which is read from
 * the database again when the rebuild mark is set. A click runs MailMergeItemClick, which works
 * out the kind of window and the rows, asks for a PDF template on invoices, and then opens the
 * composer for fewer than two rows or generates the mails in one run for more. The dialogs and the
 * composer are reached through MailMergeUiSteps, so each step can be replaced.
 */
#include "mail/ui/uMailMergeUi.h"
#include "mail/ui/uMailCompose.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uSubscribers.h"
#include "mail/ui/uMail.h"
#include "records/ui/uChild.h"
#include "records/ui/uDbGrid.h"
#include "sales/ui/uWriteMailMenu.h"
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
struct TEntry {
    QString Caption;
    qint64 TemplateId = -1;  // -1: a folder without a template row
    int ImgIndex = -1;
};

// The entries of both folders, read again only after the rebuild mark was set.
int& menuTag() {
    // Starts as marked, so the first menu reads the database.
    static int tag = TemplateMenuRebuildTag;
    return tag;
}

// Returns the cached list of folder 100 by reference and copies that of folder 101 into the
// parameter. The reference points to static data that a later rebuild clears, so
// CreateMailTemplateMenu takes a copy.
const QList<TEntry>& entries(TdmMain& dm, QList<TEntry>& folder101) {
    static QList<TEntry> f100, f101;
    if (menuTag() == TemplateMenuRebuildTag) {
        // Clearing first matters after a failed read: the mark is still set then, and the next
        // call starts again without doubling the entries already appended.
        f100.clear();
        f101.clear();
        QSqlQuery q(dm.SQLConn_Main());
        ThrowIfFailed(q, q.prepare(QStringLiteral(
            "SELECT T.CAPTION,M.ID AS SYS_MAILTEMPLATE_ID,T.IMGINDEX FROM SYS_TREEVIEW T LEFT JOIN SYS_MAILTEMPLATE M "
            "ON M.SYS_TREEVIEW_ID=T.ID WHERE T.TABLENAME ='SYS_MAILTEMPLATE' AND T.PARENTID=:PTYPE ORDER BY T.PARENTID,SIBLINGORDER")));
        // One prepared query serves both folders, with only the bound folder changed. The left
        // join also returns tree nodes that have no template; their ID is null and becomes -1.
        for (int folder : {100, 101}) {
            q.bindValue(QStringLiteral(":PTYPE"), folder);
            ThrowIfFailed(q, q.exec());
            while (q.next())
                (folder == 100 ? f100 : f101)
                    .append({q.value(0).toString(), q.value(1).isNull() ? -1 : q.value(1).toLongLong(), q.value(2).toInt()});
        }
        // Reset after both folders were read, so an error on the way leaves the mark set and the
        // next menu tries again.
        menuTag() = 0;
    }
    folder101 = f101;
    return f100;
}

TMergeView viewOf(const TfmChild& form) {
    const QString& k = form.Kind();
    if (k == QLatin1String("AR_TRAN")) return TMergeView::Invoice;
    if (k == QLatin1String("AP_ACCT")) return TMergeView::Supplier;
    if (k == QLatin1String("SYS_MAIL")) return TMergeView::Mail;
    // Any other kind counts as a customer window, AR_ACCT among them.
    return TMergeView::Customer;
}

// The rows the merge is for: the selection, or the current row.
QList<qint64> selectedRows(TfmChild& form) {
    QList<qint64> ids;
    for (const QString& s : GridSelectedIds(form.DBGrid1).split(QLatin1Char(','), Qt::SkipEmptyParts)) ids << s.toLongLong();
    // A selection of one gives way to the current row: with row 7 selected and the cursor on row 9
    // the result is 9, while a selection of 7 and 9 is kept as it is. An empty result is possible
    // when nothing is selected and the dataset is closed or empty.
    if (ids.size() < 2 && form.Child_CDS.Active() && !form.Child_CDS.IsEmpty()) {
        const QVariant id = form.Child_CDS.Value(QStringLiteral("ID"));
        ids = {id.toLongLong()};
    }
    return ids;
}

// Returns the ID of the chosen print template, or -1 when the user wants no PDF or no template of
// this type exists.
qint64 askPdfTemplate(TdmMain& dm, const QString& fileName, QWidget* parent) {
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Attaching Electronic Invoice (PDF)"));
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QLabel(QStringLiteral("Do you want to attach the invoice as a PDF file to the mail message? "), &dlg));
    auto* yes = new QRadioButton(QStringLiteral("Yes, use this template to generate the PDF electronic invoice"), &dlg);
    auto* no = new QRadioButton(QStringLiteral("No, no need to attach the invoice"), &dlg);
    yes->setChecked(true);
    lay->addWidget(yes);
    lay->addWidget(no);
    auto* label = new QLabel(QStringLiteral("Invoice Template"), &dlg);
    auto* list = new QListWidget(&dlg);
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ID, NAME FROM SO_DOTEMPLATE WHERE DOCTYPE = 6 ORDER BY ID"));
    while (q.next()) {
        auto* item = new QListWidgetItem(q.value(1).toString(), list);
        item->setData(Qt::UserRole, q.value(0).toLongLong());
    }
    if (list->count() > 0) list->setCurrentRow(0);
    auto* file = new QLabel(fileName, &dlg);
    lay->addWidget(label);
    lay->addWidget(list);
    lay->addWidget(file);
    auto* ok = new QPushButton(QStringLiteral("Ok"), &dlg);
    lay->addWidget(ok);
    // Choosing "No" hides the template list and the file name, and going back to "Yes" shows them
    // again. The lambda copies the pointers; the widgets belong to dlg, which is also the
    // connection's context.
    QObject::connect(no, &QRadioButton::toggled, &dlg, Guarded([=](bool on) {
        label->setVisible(!on);
        list->setVisible(!on);
        file->setVisible(!on);
    }));
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.exec();
    if (no->isChecked() || list->count() == 0) return -1;
    // Falls back to the first template when no row is current.
    QListWidgetItem* item = list->currentItem() ? list->currentItem() : list->item(0);
    return item->data(Qt::UserRole).toLongLong();
}

// "Generate eMails": first the account choice, then the memo with the outcome.
class TGenerateDialog : public QDialog {
public:
    // Holds the widgets of both showings. The memo starts hidden, which suits the account
    // question; showGenerated hides the account widgets and Cancel and shows the memo instead.
    TGenerateDialog(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Generate eMails"));
        auto* lay = new QVBoxLayout(this);
        note = new QLabel(this);
        lay->addWidget(note);
        accountLabel = new QLabel(QStringLiteral("Mail account to use for sending"), this);
        lay->addWidget(accountLabel);
        accounts = new QComboBox(this);
        lay->addWidget(accounts);
        memo = new QPlainTextEdit(this);
        memo->setReadOnly(true);
        memo->hide();
        lay->addWidget(memo);
        buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
        cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        lay->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLabel *note, *accountLabel;
    QComboBox* accounts;
    QPlainTextEdit* memo;
    QDialogButtonBox* buttons;
    QPushButton* cancel;
};

std::optional<QString> askSendingAccount(TdmMain& dm, int count, QWidget* parent) {
    TGenerateDialog dlg(parent);
    dlg.note->setText(GenerateCountText.arg(count));
    QSqlQuery q = ExecSql(dm.SQLConn_Main(), QStringLiteral("SELECT ACCT FROM SYS_MAILACCT ORDER BY ACCT"));
    while (q.next()) dlg.accounts->addItem(q.value(0).toString());
    if (dlg.accounts->count() > 0) dlg.accounts->setCurrentIndex(0);
    // Cancel gives nullopt, which stops the generating. That differs from an empty string, which
    // is what Ok returns when there are no accounts to list.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.accounts->currentText();
}

void showGenerated(const QStringList& memo, QWidget* parent) {
    TGenerateDialog dlg(parent);
    dlg.note->hide();
    dlg.accountLabel->hide();
    dlg.accounts->hide();
    dlg.cancel->hide();
    dlg.memo->setPlainText(memo.join(QLatin1Char('\n')));
    dlg.memo->show();
    dlg.exec();
}
}  // namespace

// Sets the mark without touching the database; the reading is left to the next menu that is built.
void MarkMailTemplateMenusStale() { menuTag() = TemplateMenuRebuildTag; }

// Returns the one shared set by reference, so an assignment to a member replaces that step for
// later calls.
TMailMergeUiSteps& MailMergeUiSteps() {
    static TMailMergeUiSteps steps{
        askPdfTemplate, askSendingAccount, showGenerated,
        // One merged row opens the composer on it; its save writes the mail and the order log.
        [](TfmChild& form, const TMailParams& p, qint64 mailId, int mode, const QString& orderMailType, qint64 orderId) {
            // The step takes the order mail type before the order ID, OpenMailCompose the other
            // way round. The top-level window becomes the parent, so the composer doesn't depend
            // on the life of the record form inside it.
            OpenMailCompose(form.DataModule(), p, mailId, mode, orderId, orderMailType, form.window());
        }};
    return steps;
}

// Appends to the menu and doesn't clear it, so a caller that fills the same menu again must empty
// it first.
void CreateMailTemplateMenu(TfmChild& form, QMenu* menu) {
    QList<TEntry> f101;
    const QList<TEntry> f100 = entries(form.DataModule(), f101);
    auto add = [&](const TEntry& e) {
        QAction* a = menu->addAction(e.Caption);
        a->setData(e.TemplateId);
        TfmChild* f = &form;
        const qint64 id = e.TemplateId;
        const QString caption = e.Caption;
        // The ID and caption are captured by value because the entry is a local that is gone by
        // the time of the click. The form is captured as a pointer and must live as long as the
        // menu, whose end also ends the connection.
        QObject::connect(a, &QAction::triggered, menu, Guarded([f, id, caption] { MailMergeItemClick(*f, id, caption); }));
    };
    for (const TEntry& e : f100) add(e);
    menu->addSeparator();
    for (const TEntry& e : f101) add(e);
}

void MailMergeItemClick(TfmChild& form, qint64 templateId, const QString& caption) {
    TdmMain& dm = form.DataModule();
    const TMergeView view = viewOf(form);
    const QList<qint64> rows = selectedRows(form);
    qint64 printTemplate = -1;
    // Asked once for all rows, and before the run is created because the run takes the answer. The
    // file name shown is built from the current row's invoice number, even when several rows are
    // selected.
    if (view == TMergeView::Invoice && !rows.isEmpty()) {
        const QString no = form.Child_CDS.Active() && !form.Child_CDS.IsEmpty()
                               ? form.Child_CDS.Value(QStringLiteral("INVOICENO")).toString() : QString();
        printTemplate = MailMergeUiSteps().AskPdfTemplate(dm, GetMailToPDFFileName(no), &form);
    }
    TMailMergeRun run(dm, view, templateId, printTemplate);
    // With no row at all the merge is skipped, and the composer opens with empty parameters and
    // order ID -1, so saving that mail writes no order log.
    if (rows.size() < 2) {
        TMailParams p;
        qint64 orderId = -1;
        QString orderMailType;
        if (!rows.isEmpty()) run.MailMergeOneRecToParams(rows.first(), p, orderId, orderMailType, caption);
        MailMergeUiSteps().OpenMailCompose(form, p, -1, 1, orderMailType, orderId);
        return;
    }
    QStringList memo;
    // On Cancel no mail is generated, but the result dialog still appears: the memo then holds an
    // empty line and the total text with two zeros.
    if (const std::optional<QString> login = MailMergeUiSteps().AskSendingAccount(dm, int(rows.size()), &form))
        run.GenerateMails(rows, *login, memo);
    else
        memo << QString() << GenerationTotalText.arg(0).arg(0);
    MailMergeUiSteps().ShowGenerated(memo, &form);
}

void InstallMailTemplateMenus() {
    // Held for the program's life; a second install replaces the first.
    static TSubscription writeMail, mailNew, invoice;
    // Customers and suppliers share one handler, because viewOf tells them apart by the form's
    // kind at the click.
    writeMail = ChildFormHooks().Menu(WriteMailMenuId).Subscribe({QStringLiteral("AR_ACCT"), QStringLiteral("AP_ACCT")},
                                                                 [](TfmChild& f, QMenu* m) { CreateMailTemplateMenu(f, m); });
    mailNew = ChildFormHooks().Menu(MailMergeMenuId).Subscribe({QStringLiteral("SYS_MAIL")},
                                                               [](TfmChild& f, QMenu* m) { CreateMailTemplateMenu(f, m); });
    invoice = ChildFormHooks().Menu(GridMenuId).Subscribe({QStringLiteral("AR_TRAN")}, [](TfmChild& f, QMenu* m) {
        // The templates go into a submenu of the grid's menu, behind a separator, while the other
        // two menus take them directly.
        m->addSeparator();
        QMenu* sub = m->addMenu(InvoiceWriteMailCaption);
        sub->menuAction()->setObjectName(QStringLiteral("actWriteMailInvoice"));
        CreateMailTemplateMenu(f, sub);
    });
}
