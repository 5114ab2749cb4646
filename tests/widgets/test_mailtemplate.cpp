// The mail-template view and the template menus of the record windows: a template made or
// deleted in the view shows in the customers' menu, captions coloured for display only, the
// invoices' menu generating one mail with its PDF per selected invoice, one row to the composer.
#include "core/DbError.h"
#include "core/uGuard.h"
#include "data/uClientDataSet.h"
#include "mail/uMailMergeRun.h"
#include "mail/ui/uMailMergeUi.h"
#include "mail/ui/uMailCompose.h"
#include <QLineEdit>
#include "mail/ui/uMailTemplate.h"
#include "mail/ui/uMail.h"
#include "mail/uMailStore.h"
#include "records/uTreeView.h"
#include "records/ui/uDbGrid.h"
#include "sales/ui/uArTran.h"
#include "sales/ui/uCust.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UiInput.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QMenu>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
// Separators are left out of the result, as the expected lists below show, so a test that cares
// about one has to look at actions() itself.
QStringList texts(const QMenu* menu) { return ui_input::menuTexts(menu); }

// Every test gets a fresh database, a scripted prompt and a copy of the mail-merge steps.
// MailMergeUiSteps() returns a reference that outlives the test, so TearDown must put the copy
// back; otherwise a lambda holding references to a finished test's locals would stay installed.
class MailTemplateUi : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    // Taken at construction, before a test body can replace a step. Tests also use it to reach the
    // steps as they stood: one puts the composer back from it, another calls the dialogs through
    // it.
    TMailMergeUiSteps saved = MailMergeUiSteps();
    void SetUp() override {
        InstallMailTemplateMenus();
        MarkMailTemplateMenusStale();  // another test's database may have filled the menus
    }
    void TearDown() override { MailMergeUiSteps() = saved; }
    // Shows the window before FirstBringUp runs. The caller owns the result; as a local of the
    // test body it is destroyed before the fixture's database, which it works on.
    template <typename F>
    std::unique_ptr<F> open() {
        auto f = std::make_unique<F>(*t.dm);
        f->resize(1100, 750);
        f->show();
        f->FirstBringUp();
        return f;
    }
    // Gives null both when no entry has the caption and when the entry has no submenu. Only the
    // menu's own level is searched.
    QMenu* subMenu(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a->menu();
        return nullptr;
    }
    QAction* entry(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    // The colour of the first occurrence of text in the editor.
    static QColor colourOf(QTextEdit* e, const QString& text) {
        QTextCursor c = e->document()->find(text);
        // Text that is not found gives an invalid colour, which is not red, so a check for red
        // also proves that the text is there.
        if (c.isNull()) return {};
        // charFormat() describes the character before the cursor, so the cursor goes one past the
        // start of the match. For a match starting at 5, position 6 reads character 5; position 5
        // would read the character in front of the match.
        c.setPosition(c.selectionStart() + 1);
        return c.charFormat().foreground().color();
    }
};
}  // namespace

// Both windows are open together on one data module. The customers' menu is brought up to date by
// PopupDbGridPopup, so that call has to follow each change in the template view before the
// captions are read.
TEST_F(MailTemplateUi, ATemplateMadeInTheViewShowsInTheCustomersMenuUntilDeleted) {
    auto tpl = open<TfmMailTemplate>();
    auto cust = open<TfmCust>();
    cust->PopupDbGridPopup();
    // Folder 100, a separator, folder 101, each in sibling order.
    const QStringList f100 = {"Payment Received", "Order Shipped", "Feedback Request"};
    const QStringList f101 = {"Invoice", "Payment Reminder", "Reply", "Reminder: Friendly", "Reminder: Second", "Reminder: Final"};
    EXPECT_EQ(texts(cust->mnuWriteMail), f100 + f101);
    // The three captions of folder 100 take positions 0 to 2, which puts the separator at 3.
    // texts() would not show it.
    EXPECT_TRUE(cust->mnuWriteMail->actions().value(3)->isSeparator());

    // The answer must be queued before N12Click, because the name is asked for inside that call.
    p.inputAnswers.push_back(QStringLiteral("Quarterly Note"));
    tpl->N12Click();
    // A template is two rows: a tree node holding the caption and a SYS_MAILTEMPLATE row pointing
    // at it. The join finds a row only when both exist and are linked, and the parent tells which
    // folder the node went into.
    QSqlQuery q = ExecSql(t.db(), "SELECT M.ID, M.SUBJECT, T.PARENTID FROM SYS_MAILTEMPLATE M JOIN SYS_TREEVIEW T ON T.ID = M.SYS_TREEVIEW_ID "
                                  "WHERE T.CAPTION = 'Quarterly Note'");
    ASSERT_TRUE(q.next()) << p.texts().join('|').toStdString();
    EXPECT_EQ(q.value(1).toString(), "Quarterly Note");
    EXPECT_EQ(q.value(2).toInt(), 101);
    // q lives until the end of the test, so its result set is closed here and does not stay active
    // during the delete and the trigger creation below.
    q.finish();
    EXPECT_FALSE(tpl->RichEdit1->isHidden()) << "the new template is shown";
    cust->PopupDbGridPopup();
    // A new folder comes first among its siblings (sibling order 0).
    EXPECT_EQ(texts(cust->mnuWriteMail), f100 + QStringList{"Quarterly Note"} + f101);

    p.confirmAnswers.push_back(true);
    // Nothing was selected since the template was made, so this deletes the node that N12Click
    // left current.
    tpl->N15Click();
    // Both halves are counted, since a template row left behind without its tree node would not
    // show in the view.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_TREEVIEW WHERE CAPTION = 'Quarterly Note'"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILTEMPLATE WHERE SUBJECT = 'Quarterly Note'"), 0);
    cust->PopupDbGridPopup();
    EXPECT_EQ(texts(cust->mnuWriteMail), f100 + f101);

    // A template row the database refuses takes its new folder with it.
    t.exec("CREATE EXCEPTION E_NO_TEMPLATE 'no templates today'");
    // The trigger refuses the template row but not the tree node. A node that was already written
    // when the refusal came would therefore remain, unless both inserts are undone together.
    t.exec("CREATE TRIGGER T_NO_TEMPLATE FOR SYS_MAILTEMPLATE BEFORE INSERT AS BEGIN EXCEPTION E_NO_TEMPLATE; END");
    p.inputAnswers.push_back(QStringLiteral("Refused"));
    // Counted before the refused attempt, so that the tree on screen can be compared with it
    // afterwards as well as the table.
    const int nodes = tpl->TreeView1.Count();
    // GuardCall turns the exception into a false result and a message, which is why the database's
    // own text can be read from the prompt on the next line.
    EXPECT_FALSE(GuardCall([&] { tpl->N12Click(); }));
    EXPECT_TRUE(p.last().contains("no templates today")) << p.last().toStdString();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_TREEVIEW WHERE CAPTION = 'Refused'"), 0);
    EXPECT_EQ(tpl->TreeView1.Count(), nodes) << "the tree shows the folder no more";
    cust->PopupDbGridPopup();
    EXPECT_EQ(texts(cust->mnuWriteMail), f100 + f101);
}

TEST_F(MailTemplateUi, CaptionsAreColouredForDisplayAndTheBodyIsStoredAsPlainText) {
    auto tpl = open<TfmMailTemplate>();
    // Node 101 is the folder that took the new template in the test above, not a template. The
    // editor stays hidden, and inserting a field there ends in a message.
    SelectTreeNodeById(tpl->TreeView1, 101);
    EXPECT_TRUE(tpl->RichEdit1->isHidden());
    tpl->InsertFieldClick("[Sender]");
    EXPECT_EQ(p.last(), SelectTemplateFirstText);

    SelectTreeNodeById(tpl->TreeView1, 105);
    ASSERT_FALSE(tpl->RichEdit1->isHidden());
    EXPECT_TRUE(tpl->RichEdit1->toPlainText().startsWith("Dear [Customer.Name],"));
    EXPECT_EQ(colourOf(tpl->RichEdit1, "[Customer.Name]"), QColor(Qt::red));
    // Text outside the brackets is checked too, as colouring the whole body red would satisfy the
    // line above.
    EXPECT_NE(colourOf(tpl->RichEdit1, "Dear"), QColor(Qt::red));

    // A lower-case caption typed in is coloured as well (merging would leave it alone).
    QTextCursor c = tpl->RichEdit1->textCursor();
    // insertPlainText writes at the cursor, so it has to stand at the end for the endsWith check
    // on the stored body to hold.
    c.movePosition(QTextCursor::End);
    tpl->RichEdit1->setTextCursor(c);
    tpl->RichEdit1->insertPlainText("\nP.S. [sender] ");
    EXPECT_EQ(tpl->Child_CDS.State(), TDataSetState::Edit) << "typing edits the template";
    // Goes in at the cursor, right behind the space that ends the typed text, which gives
    // "[sender] [Send Date]" in the stored body.
    tpl->InsertFieldClick("[Send Date]");
    tpl->Child_SaveExecute();
    EXPECT_EQ(colourOf(tpl->RichEdit1, "[sender]"), QColor(Qt::red));
    // Template row 4 belongs to tree node 105, the one selected above; the two tables number their
    // rows separately.
    const QString body = t.scalar("SELECT BODY FROM SYS_MAILTEMPLATE WHERE ID = 4").toString();
    EXPECT_TRUE(body.endsWith("[Sender]\nP.S. [sender] [Send Date]")) << body.toStdString();
    // A body saved as HTML, with the colours in it, would contain tags, so the absence of "<"
    // shows that plain text was stored.
    EXPECT_FALSE(body.contains('<'));

    // Leaving an edited template asks; No drops the edit.
    tpl->RichEdit1->insertPlainText("x");
    // The question comes up inside SelectTreeNodeById, so the No must be waiting before the
    // selection moves.
    p.confirmAnswers.push_back(false);
    SelectTreeNodeById(tpl->TreeView1, 106);
    EXPECT_EQ(p.last(), TemplateEditingSaveText);
    EXPECT_EQ(t.scalar("SELECT BODY FROM SYS_MAILTEMPLATE WHERE ID = 4").toString(), body);
    // Dropping the edit does not hold the selection back: the editor already shows the template of
    // node 106.
    EXPECT_TRUE(tpl->RichEdit1->toPlainText().contains("[Invoice.Paid]"));
    // The computed values by caption, the reminder run's own among them.
    EXPECT_EQ(texts(tpl->PopupInsert).mid(0, 5),
              (QStringList{"[Reminder.Invoices]", "[Reminder.Total]", "[Send Date]", "[Sender]", "[店铺名称]"}));
}

TEST_F(MailTemplateUi, InvoiceMenuGeneratesOneMailWithItsPdfPerSelectedInvoiceAndOneRowGoesToTheComposer) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, EMAIL) VALUES (601, 205, 'First Buyer', 'one@acme.test')");
    // Makes invoices 801 and 802, numbered M-1 and M-2, both in folder 220 and both for customer
    // 601, so the two mails share a receiver and differ in their PDF.
    for (int i = 0; i < 2; ++i)
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
               "XRATE, AMTTOTAL) VALUES (?, 220, ?, DATE '2026-03-04', 1, 601, 1, 1, 10)",
               {801 + i, QStringLiteral("M-%1").arg(i + 1)});
    auto inv = open<TfmArTran>();
    SelectTreeNodeById(inv->TreeView1, 220);
    ASSERT_EQ(inv->Child_CDS.RecordCount(), 2);

    QStringList asked, memo;
    // The result is the template for the PDF, or -1 for no attachment. The asked list later shows
    // that the question comes once for the whole run, not once per invoice.
    MailMergeUiSteps().AskPdfTemplate = [&](TdmMain&, const QString& file, QWidget*) {
        asked << "pdf:" + QFileInfo(file).fileName();
        return qint64(1);
    };
    // An empty optional would mean that the user cancelled, as the dialog test below shows; here
    // an account is given so that the run goes on.
    MailMergeUiSteps().AskSendingAccount = [&](TdmMain&, int count, QWidget*) {
        asked << QStringLiteral("count:%1").arg(count);
        return std::optional<QString>("shop@my.test");
    };
    MailMergeUiSteps().ShowGenerated = [&](const QStringList& m, QWidget*) { memo = m; };

    // With two rows selected the same menu entry generates mails; with one it opens the composer,
    // as the second half of the test shows.
    SelectAllGridRows(inv->DBGrid1);
    inv->PopupDbGridPopup();
    QMenu* write = subMenu(inv->PopupDbGrid, InvoiceWriteMailCaption);
    ASSERT_NE(write, nullptr) << texts(inv->PopupDbGrid).join('|').toStdString();
    QAction* invoiceTemplate = entry(write, "Invoice");
    ASSERT_NE(invoiceTemplate, nullptr);
    invoiceTemplate->trigger();
    // Stops here when a step was not reached, since the next lines index into the list. The prompt
    // texts are printed because they may tell why.
    ASSERT_EQ(asked.size(), 2) << p.texts().join('|').toStdString();
    // Just the prefix is compared, so the check does not depend on which of the two invoices names
    // the file in the question.
    EXPECT_TRUE(asked[0].startsWith("pdf:SI_M-"));
    EXPECT_EQ(asked[1], "count:2");
    EXPECT_EQ(memo.last(), "Total generation succeeded 2, failed 0");
    QSqlQuery q = ExecSql(t.db(), "SELECT SENDER, RECEIVER, ATTACHMENT, SYS_TREEVIEW_ID FROM SYS_MAIL ORDER BY ID");
    QStringList pdfs;
    while (q.next()) {
        EXPECT_EQ(q.value(0).toString(), "shop@my.test");
        EXPECT_EQ(q.value(1).toString(), "one@acme.test");
        EXPECT_EQ(q.value(3).toInt(), 45);
        pdfs << q.value(2).toString();
    }
    ASSERT_EQ(pdfs.size(), 2);
    // Sorted so that the name checks do not depend on the order in which the mails were generated.
    pdfs.sort();
    EXPECT_EQ(QFileInfo(pdfs[0]).fileName(), "SI_M-1.PDF");
    EXPECT_EQ(QFileInfo(pdfs[1]).fileName(), "SI_M-2.PDF");
    // Looks for each invoice's own number inside its PDF, so two files with the right names but
    // the same content would fail.
    EXPECT_TRUE(pdf_read::Text(pdfs[0]).contains("M-1"));
    EXPECT_TRUE(pdf_read::Text(pdfs[1]).contains("M-2"));

    // One row: the composer opens on the merged mail, and nothing is written before its save.
    SelectAllGridRows(inv->DBGrid1, false);
    // -1 declines the PDF, so the composer opens on a mail without an attachment.
    MailMergeUiSteps().AskPdfTemplate = [](TdmMain&, const QString&, QWidget*) { return qint64(-1); };
    MailMergeUiSteps().OpenMailCompose = saved.OpenMailCompose;
    inv->PopupDbGridPopup();
    entry(subMenu(inv->PopupDbGrid, InvoiceWriteMailCaption), "Invoice")->trigger();
    TfmMailCompose* composer = nullptr;
    // The step returns no pointer, so the composer is looked up among the application's widgets.
    // It is still open at this point because trigger() came back without waiting for it to close.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<TfmMailCompose*>(w)) composer = c;
    ASSERT_NE(composer, nullptr);
    EXPECT_FALSE(composer->edSubject->text().isEmpty());
    // The two rows are the mails generated above; opening the composer added none.
    EXPECT_EQ(t.rows("SYS_MAIL"), 2);
    // Removed by hand while the invoice window and the database still exist, and before the next
    // part replaces the composer step.
    delete composer;

    TMailParams got;
    QString type;
    qint64 order = 0;
    // Starts at 0 while 1 is expected, so a step that is never called fails the check.
    int mode = 0;
    MailMergeUiSteps().OpenMailCompose = [&](TfmChild&, const TMailParams& m, qint64 mailId, int md, const QString& ty, qint64 o) {
        got = m;
        mode = md;
        type = ty;
        order = o;
        // -1 in place of a row ID: the merged mail has not been stored yet.
        EXPECT_EQ(mailId, -1);
    };
    inv->PopupDbGridPopup();
    entry(subMenu(inv->PopupDbGrid, InvoiceWriteMailCaption), "Invoice")->trigger();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(type, "Invoice");
    EXPECT_EQ(order, inv->Child_CDS.Value("ID").toLongLong());
    EXPECT_EQ(got.SendTo, "one@acme.test");
    EXPECT_EQ(got.Subject, "Your invoice from Your Company Name");
    EXPECT_EQ(got.SysTreeViewIdSent, 47);
}

TEST_F(MailTemplateUi, AReplyFromTheMailViewGoesToTheSenderWithTheCopyList) {
    // InsertMail fills in the ID of the new row, which is used below to find the mail in the view.
    qint64 id = 0;
    QString err;
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(InsertMail(t.db(), "Asker <ask@acme.test>", "shop@my.test", "boss@acme.test", "Where is my order?", "<p>?</p>",
                           QString(), 44, 82, false, false, now, now, true, false, QString(), id, err));
    auto mail = open<TfmMail>();
    mail->RefreshMailBox(44);
    // The merge menu works on the current record, so the mail must be located before the menu is
    // filled and the entry triggered.
    ASSERT_TRUE(mail->Child_CDS.Locate("ID", id));
    TMailParams got;
    int mode = -1;
    MailMergeUiSteps().OpenMailCompose = [&](TfmChild&, const TMailParams& m, qint64, int md, const QString&, qint64) {
        got = m;
        mode = md;
    };
    mail->PopupMailMergePopup();
    QAction* reply = entry(mail->PopupMailMerge, "Reply");
    ASSERT_NE(reply, nullptr) << texts(mail->PopupMailMerge).join('|').toStdString();
    reply->trigger();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(got.SendTo, "Asker <ask@acme.test>");
    EXPECT_EQ(got.CCTo, "boss@acme.test");
    EXPECT_TRUE(got.IsHtml);
    // The answered mail's subject appears in the body as a quoted header line, while the reply's
    // own subject comes from the template: it is "Re: your message" and not "Re: Where is my
    // order?".
    EXPECT_TRUE(got.Body.contains("Subject: Where is my order?")) << got.Body.toStdString();
    EXPECT_EQ(got.Subject, "Re: your message");
}

TEST_F(MailTemplateUi, TheDialogsShowTheirTextsAndGiveTheChoices) {
    t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, ACCT, LOADORDER) VALUES (701, 'b@x.test', 'b@x.test', 1)");
    t.exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, ACCT, LOADORDER) VALUES (702, 'a@x.test', 'a@x.test', 2)");
    // Answers the next modal dialog: records its texts, then runs act on it.
    QStringList seen;
    // Must be called before the dialog is opened: the zero timer fires once the dialog's own event
    // loop runs, while the opening call is still blocked. act is copied because answer has
    // returned by then; seen is a local of the test and can be held by reference.
    auto answer = [&](std::function<void(QDialog*)> act) {
        QTimer::singleShot(0, [&seen, act] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seen << dlg->windowTitle();
            for (QLabel* l : dlg->findChildren<QLabel*>())
                if (!l->isHidden()) seen << l->text();
            act(dlg);
        });
    };
    // Returns after the first match, as the click may close the dialog and the remaining buttons
    // are of no interest then.
    auto click = [](QDialog* d, const QString& text) {
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->text() == text) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
    // Ok is pressed without touching the list and the answer is 1, so a template is already chosen
    // when the dialog opens.
    answer([&](QDialog* d) { click(d, "Ok"); });
    EXPECT_EQ(saved.AskPdfTemplate(*t.dm, "/x/SI_1.PDF", nullptr), 1);
    EXPECT_EQ(seen, (QStringList{"Attaching Electronic Invoice (PDF)",
                                 "Do you want to attach the invoice as a PDF file to the mail message? ", "Invoice Template",
                                 "/x/SI_1.PDF"}));
    seen.clear();
    answer([&](QDialog* d) {
        // Declining hides the template list, and Ok then answers -1 whatever the list had
        // selected.
        click(d, "No, no need to attach the invoice");
        EXPECT_TRUE(d->findChild<QListWidget*>()->isHidden());
        click(d, "Ok");
    });
    EXPECT_EQ(saved.AskPdfTemplate(*t.dm, "/x/SI_1.PDF", nullptr), -1);

    seen.clear();
    answer([&](QDialog* d) {
        QComboBox* box = d->findChild<QComboBox*>();
        QStringList accounts;
        for (int i = 0; i < box->count(); ++i) accounts << box->itemText(i);
        EXPECT_EQ(accounts, (QStringList{"a@x.test", "b@x.test"}));
        EXPECT_EQ(box->currentIndex(), 0);
        click(d, "Ok");
    });
    EXPECT_EQ(saved.AskSendingAccount(*t.dm, 3, nullptr), std::optional<QString>("a@x.test"));
    EXPECT_EQ(seen, (QStringList{"Generate eMails", "Multiple records have been selected, 3 emails need to be generated.",
                                 "Mail account to use for sending"}));
    // Cancel gives an empty optional, which the caller can tell apart from a chosen account.
    answer([&](QDialog* d) { click(d, "Cancel"); });
    EXPECT_EQ(saved.AskSendingAccount(*t.dm, 3, nullptr), std::nullopt);

    // The report has nothing to cancel. The button still exists in the dialog, so the test checks
    // that it is hidden and not that it is missing.
    answer([&](QDialog* d) {
        EXPECT_TRUE(d->findChild<QPlainTextEdit*>()->toPlainText().endsWith("Total generation succeeded 1, failed 0"));
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->text() == "Cancel") {
                EXPECT_TRUE(b->isHidden());
            }
        click(d, "Ok");
    });
    saved.ShowGenerated({GeneratedOkText + "x@y.z", "", "Total generation succeeded 1, failed 0"}, nullptr);
}
