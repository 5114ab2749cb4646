// The composer and its HTML editor offscreen: text and HTML mails into both boxes, a draft edited
// and moved to the Outbox, the order log of a merged mail in the same transaction as the mail,
// the attachment rules, the modes and the close question; the editor's HTML, its commands and
// its inert loading.
#include "core/DbError.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/uLibProc.h"
#include "core/ui/uMain.h"
#include "mail/uMailStore.h"
#include "mail/ui/uMail.h"
#include "mail/ui/uMailCompose.h"
#include "mail/ui/untHTMLEdit.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Shared setup of the composer tests: a database of its own, a prompt that records messages and
// gives scripted answers, and scripted file and colour dialogs. They are declared before any
// composer a test opens, so they outlive it.
struct Compose {
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    // Opens a composer with fixed recipients and subject, which the tests later compare with the
    // saved columns. Without further arguments it is a new mail: no stored mail (-1) and no order
    // to log (-1). Mode 0 opens it for reading. The QPointer turns null once the composer is
    // deleted, which is how a test sees that it really closed.
    QPointer<TfmMailCompose> open(const QString& body, bool html, int mode = 1, qint64 mailId = -1, qint64 order = -1,
                                  const QString& orderType = {}) {
        TMailParams mp;
        mp.SendTo = "to@x";
        mp.CCTo = "cc@x";
        mp.Subject = "subject";
        mp.Body = body;
        mp.IsHtml = html;
        mp.SysTreeViewIdSent = 47;
        return OpenMailCompose(*t.dm, mp, mailId, mode, order, orderType);
    }
    // Deferred deletes are sent explicitly, because processEvents alone does not carry them out
    // when no event loop is running, as in these tests. Without this call a closed composer would
    // still look alive.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The column name is joined into the SQL because a name cannot be bound as a parameter; the id
    // is bound.
    QVariant col(const QString& column, qint64 id) const {
        return t.scalar("SELECT " + column + " FROM SYS_MAIL WHERE ID=?", {id});
    }
    // The newest mail is taken to be the one with the highest id. With no mails MAX gives NULL,
    // which converts to 0.
    qint64 lastMail() const { return t.scalar("SELECT MAX(ID) FROM SYS_MAIL").toLongLong(); }
};
}  // namespace

TEST(MailCompose, NewTextAndHtmlMailsGoIntoTheBoxOfTheirButton) {
    struct Case {
        bool html;
        bool outbox;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    // Each case gets a fresh database, so lastMail() and the empty order log can only speak of the
    // mail just written.
    for (const Case& c : cases) {
        Compose v;
        QPointer<TfmMailCompose> fm = v.open(c.html ? "<p>Hello <b>HTML</b></p>" : "plain body\nline 2", c.html);
        ASSERT_TRUE(fm);
        EXPECT_EQ(fm->windowTitle(), "Write New Mail");
        EXPECT_EQ(fm->HTML1->isChecked(), c.html);
        // isVisibleTo tells whether the editor would show inside the composer, whatever the state
        // of the windows around it. Exactly one of the two editors is on.
        EXPECT_EQ(fm->IMSHTMLEditMail->isVisibleTo(fm), c.html);
        EXPECT_EQ(fm->RichEdit1->isVisibleTo(fm), !c.html);
        EXPECT_EQ(fm->edSendTo->maxLength(), 500);
        EXPECT_EQ(fm->edSubject->maxLength(), 300);
        (c.outbox ? fm->btnSend : fm->btnSave)->click();
        Compose::settle();
        EXPECT_TRUE(fm.isNull());
        const qint64 id = v.lastMail();
        // The send button only puts the mail into the Outbox (45), and the save button into the
        // drafts (46). The folder for sent mail (47) is kept in its own column in both cases.
        EXPECT_EQ(v.col("SYS_TREEVIEW_ID", id).toInt(), c.outbox ? 45 : 46);
        EXPECT_EQ(v.col("SYS_TREEVIEW_ID_SENT", id).toInt(), 47);
        EXPECT_EQ(v.col("ISHTML", id).toInt(), c.html ? 1 : 0);
        EXPECT_EQ(v.col("READFLAG", id).toInt(), 1);
        EXPECT_EQ(v.col("RECEIVER", id).toString(), "to@x");
        EXPECT_EQ(v.col("CCLIST", id).toString(), "cc@x");
        EXPECT_EQ(v.col("RECEIVEDATE", id).toDate(), QDate::currentDate());
        const QString body = v.col("BODY", id).toString();
        if (c.html) {
            // An HTML mail is stored as its body element alone. Only fragments are compared
            // because the editor writes its own markup around the text, while a plain text must
            // come back unchanged, line break included.
            EXPECT_TRUE(body.startsWith("<body")) << body.toStdString();
            EXPECT_TRUE(body.endsWith("</body>"));
            EXPECT_TRUE(body.contains("HTML"));
        } else {
            EXPECT_EQ(body, "plain body\nline 2");
        }
        EXPECT_EQ(v.t.rows("SO_ORDERLOG"), 0);
        EXPECT_TRUE(v.p.records.empty());
    }
}

// Switching the format only changes which editor is shown and converts nothing. The format checked
// at the time of saving decides which content goes into BODY.
TEST(MailCompose, BothEditorsKeepTheirContentAndTheChosenOneIsSaved) {
    Compose v;
    QPointer<TfmMailCompose> fm = v.open("start", false);
    fm->RichEdit1->setPlainText("text version");
    fm->HTML1->trigger();
    EXPECT_TRUE(fm->HTML1->isChecked());
    EXPECT_FALSE(fm->TEXT1->isChecked());
    fm->IMSHTMLEditMail->SetIMSHTMLString("<p>html version</p>");
    // Going to text and back to HTML shows that neither switch overwrites the hidden editor: the
    // text is still there after the first, and the HTML is what gets saved after the second.
    fm->TEXT1->trigger();
    EXPECT_EQ(fm->RichEdit1->toPlainText(), "text version");
    fm->HTML1->trigger();
    fm->btnSave->click();
    Compose::settle();
    const QString body = v.col("BODY", v.lastMail()).toString();
    EXPECT_TRUE(body.contains("html version"));
    EXPECT_FALSE(body.contains("text version"));
}

TEST(MailCompose, EditingADraftFromTheMailViewMovesItToTheOutboxWithANewDate) {
    Compose v;
    v.t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
    qint64 id = 0;
    QString err;
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5));
    // The draft is dated 2020, so the check for today's date at the end can pass only if the
    // composer writes a new one.
    ASSERT_TRUE(InsertMail(v.t.db(), "", "r@x", "", "draft", "draft body", "", 46, 47, true, false, old, old, false, false, {},
                           id, err));
    TfmMain fm(*v.t.dm);
    auto* mail = new TfmMail(*v.t.dm);
    // The window is registered and the hooks are installed before the main window is shown and the
    // menu command brings up the mail view.
    fm.RegisterWindow(mail, IMainWindow::TRecordWindow::Mail);
    fm.FirstBringUpHook = ChildFormFirstBringUp;
    InstallMailComposeHooks(*mail, *v.t.dm);
    fm.show();
    fm.CustRelation_MyMail->trigger();
    mail->RefreshMailBox(46);
    // EditCurrentMail works on the current row of the list, so the draft has to be located first.
    ASSERT_TRUE(mail->Child_CDS.Locate("ID", id));
    mail->EditCurrentMail();
    auto* c = fm.findChild<TfmMailCompose*>();  // a window of the main window
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Edit Mail");
    EXPECT_EQ(c->edSubject->text(), "draft");
    EXPECT_EQ(c->RichEdit1->toPlainText(), "draft body");
    c->edSubject->setText("ready");
    // The guard is taken before the click, since the plain pointer dangles once the composer has
    // deleted itself.
    QPointer<TfmMailCompose> guard(c);
    c->btnSend->click();
    Compose::settle();
    EXPECT_TRUE(guard.isNull());
    // The row is looked up by the draft's own id: sending updates that row and moves it from 46 to
    // 45.
    EXPECT_EQ(v.col("SYS_TREEVIEW_ID", id).toInt(), 45);
    EXPECT_EQ(v.col("SUBJECT", id).toString(), "ready");
    EXPECT_EQ(v.col("RECEIVEDATE", id).toDate(), QDate::currentDate());
    // The draft box no longer lists it.
    EXPECT_FALSE(mail->Child_CDS.Locate("ID", id));
    EXPECT_TRUE(v.p.records.empty());
}

TEST(MailCompose, AMergedMailWritesOneOrderLogRowInTheSameTransactionAsTheMail) {
    Compose v;
    // An order id and an order type are what make the composer write a log row; the mails opened
    // without them leave SO_ORDERLOG empty.
    QPointer<TfmMailCompose> fm = v.open("body", false, 1, -1, 77, "Invoice mail");
    fm->btnSend->click();
    Compose::settle();
    EXPECT_TRUE(fm.isNull());
    const qint64 mail = v.lastMail();
    EXPECT_EQ(v.t.rows("SO_ORDERLOG"), 1);
    QSqlQuery q = ExecSql(v.t.db(), "SELECT SO_ORDER_ID, LOGTYPE, SYS_USER_ID, LOGDATE, \"ACTION\", SYS_MAIL_ID FROM SO_ORDERLOG");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 77);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), v.t.dm->Curr_User_ID);
    EXPECT_EQ(q.value(3).toDate(), QDate::currentDate());
    // The action is the order type followed by a fixed suffix, which means "created by hand".
    EXPECT_EQ(q.value(4).toString(), "Invoice mail[手工新建]");
    EXPECT_EQ(q.value(5).toLongLong(), mail);

    // The log row refused: the mail is not kept either, the composer stays, a retry adds one mail.
    v.t.exec("ALTER TABLE SO_ORDERLOG ADD CONSTRAINT CK_TEST_ORDER CHECK (SO_ORDER_ID <> 666)");
    // The first mail is already stored, so the counts below are measured against this number.
    // Order 666 breaks the new constraint, the log row fails, and the mail has to be rolled back
    // with it.
    const int mails = v.t.rows("SYS_MAIL");
    fm = v.open("body", false, 1, -1, 666, "Invoice mail");
    fm->btnSend->click();
    Compose::settle();
    ASSERT_FALSE(fm.isNull());
    ASSERT_EQ(v.p.records.size(), 1u);
    EXPECT_EQ(v.p.records[0].kind, "error");
    EXPECT_EQ(v.t.rows("SYS_MAIL"), mails);
    // The same window is used again with an order the constraint accepts. One more mail and a
    // second log row show that the failed attempt left nothing behind.
    fm->FSo_Order_Id = 78;
    fm->btnSend->click();
    Compose::settle();
    EXPECT_TRUE(fm.isNull());
    EXPECT_EQ(v.t.rows("SYS_MAIL"), mails + 1);
    EXPECT_EQ(v.t.rows("SO_ORDERLOG"), 2);
}

TEST(MailCompose, AttachmentsAreListedOnceAndTheirNamesStayWithinTheLimit) {
    Compose v;
    QPointer<TfmMailCompose> fm = v.open("b", false);
    QStringList picks;
    // Each click on the attach button takes the next path from the list. An empty path stands for
    // a cancelled file dialog.
    v.dialogs.Open = [&] { return picks.isEmpty() ? QString() : picks.takeFirst(); };
    fm->refreshButtons(false);
    EXPECT_EQ(fm->lbAttachCount->text(), "Attachments (0)");
    EXPECT_FALSE(fm->sbDelete->isEnabled());
    const QString a = "/tmp/" + QString(200, 'a'), b = "/tmp/" + QString(200, 'b'), c = "/tmp/" + QString(100, 'c');
    // Of the five picks a and b are accepted, the second a is dropped without a message, c is
    // refused with one, and the last is a cancel. That is why exactly one text is expected.
    picks = {a, b, a, c, ""};
    for (int i = 0; i < 5; ++i) fm->sbAttach->click();
    // a and b with their line breaks take 414 characters: c (105) would pass 500.
    EXPECT_EQ(fm->Attachments(), (QStringList{a, b}));
    EXPECT_EQ(v.p.texts(), QStringList{TfmMailCompose::TooLongAttachText});
    EXPECT_EQ(fm->lbAttachCount->text(), "Attachments (2)");
    EXPECT_TRUE(fm->sbDelete->isEnabled());
    fm->lbAttach->setCurrentRow(0);
    fm->sbDelete->click();
    EXPECT_EQ(fm->Attachments(), QStringList{b});
    // Row 0 is selected again after the delete, now holding b, so the button could be pressed once
    // more.
    EXPECT_EQ(fm->lbAttach->currentRow(), 0);
    // With a gone there is room for c: b with its line break takes 207 characters, and 105 more
    // make 312.
    picks = {c};
    fm->sbAttach->click();
    fm->btnSave->click();
    Compose::settle();
    EXPECT_EQ(v.col("ATTACHMENT", v.lastMail()).toString(), b + "\r\n" + c);
}

TEST(MailCompose, ClosingANewMailAsksAboutTheDraftAndReadingNeverSaves) {
    Compose v;
    QPointer<TfmMailCompose> fm = v.open("discard me", false);
    // Answering no closes the composer and stores nothing; answering yes, further down, stores the
    // mail as a draft and closes it too.
    v.p.confirmAnswers = {false};
    fm->close();
    Compose::settle();
    EXPECT_TRUE(fm.isNull());
    EXPECT_EQ(v.p.texts(), QStringList{"You can save your draft and send it later, save to draft folder now?"});
    EXPECT_EQ(v.t.rows("SYS_MAIL"), 0);

    fm = v.open("keep me", false);
    v.p.confirmAnswers = {true};
    fm->close();
    Compose::settle();
    EXPECT_TRUE(fm.isNull());
    EXPECT_EQ(v.t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=46 AND SUBJECT='subject'"), 1);

    v.p.clear();
    fm = v.open("read only", true, 0, v.lastMail());
    EXPECT_EQ(fm->windowTitle(), "Read Mail");
    EXPECT_FALSE(fm->btnSend->isEnabled());
    EXPECT_FALSE(fm->edSendTo->isEnabled());
    EXPECT_FALSE(fm->IMSHTMLEditMail->isEnabled());
    // The buttons are disabled, so clicking them would do nothing. The handlers are called
    // directly to show that they check the mode themselves; each one warns and writes nothing.
    fm->btnSendClick();
    fm->btnSaveClick();
    EXPECT_EQ(v.p.texts(), (QStringList{"Wrong MailType, nothing performed", "Wrong MailType, nothing performed"}));
    fm->close();
    Compose::settle();
    EXPECT_TRUE(fm.isNull());
    EXPECT_EQ(v.p.records.size(), 2u);  // no question
    // The one row is the draft kept above; reading it and closing added none.
    EXPECT_EQ(v.t.rows("SYS_MAIL"), 1);
}

TEST(HtmlEdit, TheBodyElementIsReadAndWrittenAndTheControlsRunTheirCommands) {
    ScriptedPrompt p;
    TIMSHTMLEdit e;
    QStringList hints;
    for (QToolButton* b : {e.FBtnBold, e.FBtnItalic, e.FUnderLine, e.FBtnBoth, e.FBtnCenter, e.FBtnRight, e.FBtnDesign, e.FBtnHTML})
        hints << b->toolTip();
    EXPECT_EQ(hints, (QStringList{"Bold", "Italic", "UnderLine", "Align", "Align Center", "Align Right", "Design", "Source"}));
    QStringList sizes;
    for (int i = 0; i < e.FCBSize->count(); ++i) sizes << e.FCBSize->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"10", "12", "14", "16", "18", "24", "36"}));
    // The listed point sizes map in order to the HTML sizes 1 to 7. A size outside the list, such
    // as 11, falls back to 3, the same as 14.
    const std::pair<QString, int> map[] = {{"10", 1}, {"12", 2}, {"14", 3}, {"16", 4}, {"18", 5}, {"24", 6}, {"36", 7}, {"11", 3}};
    for (const auto& [item, size] : map) EXPECT_EQ(TIMSHTMLEdit::HtmlFontSize(item), size) << item.toStdString();

    e.SetIMSHTMLString("<p>one <b>two</b></p>");
    // The source box takes the string as given, while IMSHTMLString() reads the document back as a
    // body element without the html element around it.
    EXPECT_EQ(e.FMemoHTML->toPlainText(), "<p>one <b>two</b></p>");
    const QString html = e.IMSHTMLString();
    EXPECT_TRUE(html.startsWith("<body")) << html.toStdString();
    EXPECT_TRUE(html.endsWith("</body>"));
    EXPECT_FALSE(html.contains("<html"));
    EXPECT_TRUE(html.contains("two"));

    // The commands act on the selection, so all text is selected once and stays so for bold,
    // centre, size and colour.
    e.FHTML->selectAll();
    e.FBtnBold->click();
    e.FBtnCenter->click();
    EXPECT_EQ(e.FCurrentAlign, 2);
    EXPECT_TRUE(e.FBtnCenter->isChecked());
    EXPECT_EQ(e.FHTML->alignment(), Qt::AlignHCenter);
    // The command takes the HTML size, not points: 7 becomes 36 points, the last pair of the map
    // above.
    e.ExecCommand("FontSize", 7);
    EXPECT_EQ(e.FHTML->textCursor().charFormat().fontPointSize(), 36);
    ScriptedDialogs dialogs;
    dialogs.Color = [] { return QColor(Qt::red); };
    e.FColorBox->click();
    EXPECT_TRUE(e.IMSHTMLString().contains("#ff0000"));
    EXPECT_TRUE(e.IMSHTMLString().contains("center"));
    // An unknown command returns false. The loop below checks only that the known ones are
    // accepted, not what they do to the text.
    EXPECT_FALSE(e.ExecCommand("NoSuchCommand"));
    for (const char* cmd : {"SelectAll", "Unselect", "Indent", "Outdent", "InsertOrderedList", "Removeformat", "Undo", "Redo"})
        EXPECT_TRUE(e.ExecCommand(cmd)) << cmd;

    // Source view: the controls rest; a typed source goes back into the document.
    int changes = 0;
    e.SetOnChange([&] { ++changes; });
    e.FBtnHTML->click();
    EXPECT_TRUE(e.SourceShown());
    EXPECT_FALSE(e.FBtnBold->isEnabled());
    // Opening the source view fills the box anew from the document: it held the bare paragraph
    // before and now starts with the body element.
    EXPECT_TRUE(e.FMemoHTML->toPlainText().startsWith("<body"));
    e.FMemoHTML->setPlainText("<p>typed <i>source</i></p>");
    EXPECT_GT(changes, 0);
    // The typed source reaches the document at once, while the source view is still open, and not
    // only on the way back to the design view.
    EXPECT_TRUE(e.FHTML->toPlainText().contains("typed source"));
    e.FBtnDesign->click();
    EXPECT_FALSE(e.SourceShown());
    EXPECT_TRUE(e.FBtnBold->isEnabled());
    EXPECT_TRUE(e.IMSHTMLString().contains("typed"));
}

TEST(HtmlEdit, LoadingABodyReachesNothingOutsideAndAnInsertedPictureIsAFileImage) {
    TestDb t;  // the attachment folder of a program folder of its own
    TIMSHTMLEdit e;
    QTemporaryDir outside;
    const QString secret = outside.path() + "/secret.png", pic = outside.path() + "/mine.png";
    // Both files exist and have content, so an empty answer for the first one means that loading
    // was refused, not that nothing was there.
    for (const QString& f : {secret, pic}) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write("PNG:" + f.toUtf8());
    }
    e.SetIMSHTMLString("<script>document.write('ran')</script><img src=\"http://127.0.0.1:9/t.png\"><img src=\"file://" +
                       secret + "\"><p>text</p>");
    EXPECT_FALSE(e.FHTML->toPlainText().contains("ran"));
    const std::pair<QUrl, QByteArray> cases[] = {
        {QUrl("http://127.0.0.1:9/t.png"), {}},
        {QUrl::fromLocalFile(secret), {}},
        {QUrl("https://example.com/a.png"), {}},
    };
    // loadResource is asked directly for web addresses and for a local file that a mail body
    // names; each must give no data.
    for (const auto& [url, data] : cases)
        EXPECT_EQ(e.FHTML->loadResource(QTextDocument::ImageResource, url).toByteArray(), data) << url.toString().toStdString();
    e.InsertLocalPicture(pic);
    EXPECT_TRUE(e.IMSHTMLString().contains("src=\"file://" + pic + "\"")) << e.IMSHTMLString().toStdString();
    // Both pictures lie in the same folder and have the same kind of address. What makes this one
    // loadable is that it was inserted through InsertLocalPicture.
    EXPECT_EQ(e.FHTML->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(pic)).toByteArray(), "PNG:" + pic.toUtf8());
}

TEST(MailCompose, TheEndOfTheProgramAsksAboutANewMailNotSavedYet) {
    Compose v;
    v.t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
    // The main window is held by a pointer so that the test can destroy it before its own end.
    auto fm = std::make_unique<TfmMain>(*v.t.dm);
    fm->show();
    TMailParams mp;
    mp.Subject = "unsaved";
    // The main window is passed as the parent. This lets ConfirmLeaveAll find the composer, and
    // the composer goes away together with the window.
    QPointer<TfmMailCompose> c = OpenMailCompose(*v.t.dm, mp, -1, 1, -1, {}, fm.get());
    v.p.confirmAnswers = {true};
    // Answering yes saves the draft and lets the program end. The composer itself stays open until
    // the main window is destroyed.
    EXPECT_TRUE(fm->ConfirmLeaveAll());
    EXPECT_EQ(v.p.texts(), QStringList{"You can save your draft and send it later, save to draft folder now?"});
    EXPECT_EQ(v.t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE SYS_TREEVIEW_ID=46"), 1);
    // Asked once: the saved composer has nothing pending any more.
    v.p.clear();
    EXPECT_TRUE(fm->ConfirmLeaveAll());
    EXPECT_TRUE(v.p.records.empty());
    fm.reset();
    EXPECT_TRUE(c.isNull());
}
