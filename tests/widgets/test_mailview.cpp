// The mail view offscreen: brought up by "Mails", both body views with the charset rewrite, the
// attachments and the warning mark, both deletes, reading/editing, the jobs it starts, and an
// HTML view that never reaches out.
#include "core/ui/uMain.h"
#include "tests/common/ScriptedDialogs.h"
#include "mail/uMailStore.h"
#include "mail/uMailView.h"
#include "mail/ui/uMail.h"
#include "core/uLibProc.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Sets up the main window with the mail view registered in it, and records what would leave the
// program: files to open and web addresses. Members are destroyed in reverse order, so fm goes
// before the database it works on.
struct MailView {
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    TfmMain fm{*t.dm};
    TfmMail* mail = new TfmMail(*t.dm);
    QStringList opened, urls;
    MailView() {
        // Keeps the tip window away; it is modal and would wait for a user.
        t.exec("UPDATE SYS_USER SET SHOWTIP=0 WHERE ID=0");
        fm.RegisterWindow(mail, IMainWindow::TRecordWindow::Mail);
        fm.FirstBringUpHook = ChildFormFirstBringUp;
        fm.OpenUrlHook = [this](const QString& u) { urls << u; };
        // Answers true as if the file had been opened, so no outside program is started.
        dialogs.Show = [this](const QString& f) { opened << f; return true; };
        fm.show();
    }
    // Reports failure by an exception because the ASSERT macros of gtest need a function returning
    // void, and this one returns the new row's ID.
    qint64 add(int box, const QString& subject, const QString& body, bool html, const QString& attachment = {}) {
        qint64 id = 0;
        QString err;
        if (!InsertMail(t.db(), "s@x.com", "r@x.com", "c@x.com", subject, body, attachment, box, 82, false, false,
                        QDateTime::currentDateTime(), QDateTime::currentDateTime(), html, false, {}, id, err))
            throw std::runtime_error(err.toStdString());
        return id;
    }
    // Goes through the menu command, as a user would, then loads the box again so that mails added
    // directly to the table are in the list.
    void show(int box) {
        fm.CustRelation_MyMail->trigger();
        mail->RefreshMailBox(box);
    }
    // Makes the mail the current record, which is what the body views and the commands work on.
    // False when the open box has no such subject.
    bool select(const QString& subject) { return mail->Child_CDS.Locate("SUBJECT", subject); }
    // Creates the attachment folder if needed and returns the full path. The folder path is joined
    // to the name as it is, so it has to end with a separator.
    QString attachFile(const QString& name, const QByteArray& data) {
        QDir().mkpath(GetEmailAttachPath());
        QFile f(GetEmailAttachPath() + name);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return GetEmailAttachPath() + name;
    }
};
}  // namespace

TEST(MailView, HtmlViewRewritesADeclaredUtf8Charset) {
    const std::pair<QString, QString> cases[] = {
        {"<meta charset=utf-8><p>x</p>", "<meta charset=GB2312><p>x</p>"},
        {"<meta content=\"text/html; charset=utf-8\">", "<meta content=\"text/html; charset=GB2312\">"},
        {"<meta charset=\"utf-8\">", "<meta charset=\"utf-8\">"},  // quoted: left as it is
        {"<meta charset=big5>", "<meta charset=big5>"},
        {"no declaration", "no declaration"},
    };
    // What counts is the text right after "charset=". In the second case utf-8 follows it directly
    // and is replaced, although a quote comes later; in the third a quote stands in between and
    // the text stays.
    for (const auto& [in, out] : cases) EXPECT_EQ(MailBodyForHtmlView(in), out) << in.toStdString();
}

TEST(MailView, MailsBringsItUpAndShowsTheBodyAttachmentsAndWarning) {
    MailView v;
    const QString a1 = v.attachFile("a.pdf", "A"), a2 = v.attachFile("b.txt", "B");
    // The 16001 filler characters alone exceed the limit of 16000, so the warning is due however
    // long the markup is. Attachments are stored as one path per line, each ended by "\r\n", which
    // makes two entries here.
    v.add(44, "html mail", "<html><head><meta charset=utf-8></head><body><p>Hello HTML</p></body></html>" + QString(16001, 'x'), true,
          a1 + "\r\n" + a2 + "\r\n");
    v.add(44, "text mail", "plain <b>text</b>", false);
    v.show(44);
    ASSERT_TRUE(v.mail->isVisible());
    EXPECT_EQ(v.mail->CurrentFolderId(), 44);
    EXPECT_EQ(v.mail->Child_CDS.RecordCount(), 2);

    ASSERT_TRUE(v.select("html mail"));
    EXPECT_TRUE(v.mail->btnHTML->isChecked());
    EXPECT_EQ(v.mail->stackView->currentWidget(), v.mail->WebBrowser1);
    EXPECT_TRUE(v.mail->WebBrowser1->toPlainText().contains("Hello HTML"));
    // isVisibleTo asks whether the mark would show if the view does, so the result does not depend
    // on the windows around it.
    EXPECT_TRUE(v.mail->sbWarning->isVisibleTo(v.mail));
    EXPECT_EQ(v.mail->sbWarning->toolTip(), "This message is too big, system has truncated to 16000 characters only");
    EXPECT_TRUE(v.mail->sbAttach->isVisibleTo(v.mail));
    EXPECT_EQ(v.mail->sbAttach->text(), " (2)");
    QStringList captions;
    for (QAction* a : v.mail->PopupAttach->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{a1, a2}));
    v.mail->PopupAttach->actions().at(1)->trigger();
    // The menu shows the path as stored, but the opener receives the resolved one, so the expected
    // path is resolved as well.
    EXPECT_EQ(v.opened, QStringList{QFileInfo(a2).canonicalFilePath()});

    // The text view shows the same body as plain text.
    v.mail->btnText->click();
    EXPECT_EQ(v.mail->stackView->currentWidget(), v.mail->memoText);
    // Still utf-8 here: the charset rewrite applies to what the HTML view is given and leaves the
    // record's body alone.
    EXPECT_TRUE(v.mail->memoText->toPlainText().startsWith("<html><head><meta charset=utf-8>"));

    ASSERT_TRUE(v.select("text mail"));
    EXPECT_TRUE(v.mail->btnText->isChecked());
    EXPECT_EQ(v.mail->memoText->toPlainText(), "plain <b>text</b>");
    // Both marks were on for the previous mail, so this also shows that they are reset when the
    // record changes.
    EXPECT_FALSE(v.mail->sbAttach->isVisibleTo(v.mail));
    EXPECT_FALSE(v.mail->sbWarning->isVisibleTo(v.mail));

    // An empty box shows nothing.
    v.mail->RefreshMailBox(47);
    EXPECT_EQ(v.mail->Child_CDS.RecordCount(), 0);
    // Both body views are checked, since the one not in front could otherwise keep the text of the
    // last mail.
    EXPECT_TRUE(v.mail->memoText->toPlainText().isEmpty());
    EXPECT_TRUE(v.mail->WebBrowser1->toPlainText().isEmpty());
}

TEST(MailView, TheHtmlViewLoadsNothingFromOutsideAndHandsOnlyWebLinksToTheMainWindow) {
    MailView v;
    const QString pic = v.attachFile("pic.png", "PNGDATA");
    QFile big(GetEmailAttachPath() + "big.png");
    // The folder exists already because attachFile made it. Resizing gives a file one byte over
    // the cap without writing its content.
    big.open(QIODevice::WriteOnly);
    big.resize(MailViewResourceCap + 1);
    big.close();
    QTemporaryDir outside;
    QFile secret(outside.path() + "/secret.txt");
    secret.open(QIODevice::WriteOnly);
    secret.write("secret");
    secret.close();
    // The link's name lies inside the attachment folder but its target does not, so this case
    // passes only if the link is resolved before the location is judged.
    QFile::link(secret.fileName(), GetEmailAttachPath() + "link.png");
    TMailHtmlView* w = v.mail->WebBrowser1;
    // An empty expected value means that the request is refused. A bare name is looked up in the
    // attachment folder, so "pic.png" gives the same bytes as its full file address. The last
    // address names a host but no scheme, so its empty scheme alone does not tell it from a bare
    // name.
    struct Case {
        QUrl url;
        QByteArray expected;
    } cases[] = {
        {QUrl::fromLocalFile(pic), "PNGDATA"},
        {QUrl("pic.png"), "PNGDATA"},
        {QUrl("http://127.0.0.1:9/track.png"), {}},
        {QUrl("https://example.com/x.css"), {}},
        {QUrl::fromLocalFile(secret.fileName()), {}},
        {QUrl::fromLocalFile(GetEmailAttachPath() + "../../OM.txt"), {}},
        {QUrl("../OM.txt"), {}},
        {QUrl::fromLocalFile(GetEmailAttachPath() + "link.png"), {}},
        {QUrl::fromLocalFile(GetEmailAttachPath() + "big.png"), {}},
        {QUrl("//evil.example/x.png"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w->loadResource(QTextDocument::ImageResource, c.url).toByteArray(), c.expected) << c.url.toString().toStdString();

    // A body asking for remote and local files gets none of them; its script is never run.
    v.add(44, "hostile", "<html><body><script>document.write('ran')</script><img src=\"http://127.0.0.1:9/t.png\">"
                         "<img src=\"file://" + secret.fileName() + "\"><a href=\"https://example.com/\">w</a></body></html>", true);
    v.show(44);
    ASSERT_TRUE(v.select("hostile"));
    EXPECT_FALSE(w->toPlainText().contains("ran"));
    EXPECT_GE(w->ResourceRequests, 2);
    // Emits the signal directly in place of a mouse click. The http and https addresses reach the
    // main window's hook in the order sent; the file and javascript ones are dropped.
    for (const QString& link : {QString("https://example.com/"), QString("file:///etc/passwd"), QString("javascript:alert(1)"),
                                QString("http://example.com/a")})
        emit w->anchorClicked(QUrl(link));
    EXPECT_EQ(v.urls, (QStringList{"https://example.com/", "http://example.com/a"}));
}

TEST(MailView, DeleteMovesToDeletedItemsWithoutAQuestionAndDeletesThereForGood) {
    MailView v;
    const qint64 id = v.add(44, "to delete", "b", false);
    v.add(44, "stays", "b", false);
    v.show(44);
    ASSERT_TRUE(v.select("to delete"));
    v.mail->btnDel->click();
    // No prompt was recorded: a mail outside box 48 is moved without asking, as it can still be
    // found there.
    EXPECT_TRUE(v.p.records.empty());
    // count() simply returns the first number of the query, here the folder the row now lies in.
    EXPECT_EQ(v.t.count("SELECT SYS_TREEVIEW_ID FROM SYS_MAIL WHERE ID=?", {id}), 48);
    EXPECT_EQ(v.mail->Child_CDS.RecordCount(), 1);
    // Both boxes show their new counts.
    auto total = [&](int box) {
        // Walks the whole tree for the box. -1 marks a box that is not there, so it cannot be
        // taken for one with no mails.
        for (auto n = v.mail->TreeView1.Root(); n; n = v.mail->TreeView1.GetNext(n))
            if (v.mail->TreeView1.Data(n).ID == box) return v.mail->TreeView1.Data(n).RecCountTotal;
        return -1;
    };
    EXPECT_EQ(total(44), 1);
    EXPECT_EQ(total(48), 1);
    v.mail->RefreshMailBox(48);
    ASSERT_TRUE(v.select("to delete"));
    // In box 48 the same button removes the row itself, so this time it asks and needs an answer.
    v.p.confirmAnswers = {true};
    v.mail->btnDel->click();
    // The list holds every prompt since the start of the test, so this also proves that there was
    // just one question.
    EXPECT_EQ(v.p.texts(), QStringList{"Are you sure to delete: to delete"});
    EXPECT_EQ(v.t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE ID=?", {id}), 0);
}

TEST(MailView, DeleteSelectedMessagesAsksOnceAndRemovesThemForGood) {
    MailView v;
    const qint64 a = v.add(44, "m1", "b", false), b = v.add(44, "m2", "b", false);
    v.add(44, "m3", "b", false);
    v.show(44);
    // With nothing selected the command must neither ask nor delete, and the empty prompt record
    // shows it.
    v.mail->DBGrid1->SelectBookmarks({});
    v.mail->DeleteSelectedMessages1->trigger();
    EXPECT_TRUE(v.p.records.empty());
    std::vector<TBookmark> marks;
    // A bookmark belongs to the current record, so each mail is located first and its bookmark
    // kept for the selection.
    for (const char* s : {"m1", "m2"}) {
        ASSERT_TRUE(v.select(s));
        marks.push_back(v.mail->Child_CDS.Bookmark());
    }
    v.mail->DBGrid1->SelectBookmarks(marks);
    v.p.confirmAnswers = {false};
    v.mail->DeleteSelectedMessages1->trigger();
    EXPECT_EQ(v.p.last(), "Warning: Selected 2 messages will be removed permanently, are you sure?");
    EXPECT_EQ(v.t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE ID IN (?,?)", {a, b}), 2);
    // Selected again so that the second run does not rely on what the refused one left selected.
    v.mail->DBGrid1->SelectBookmarks(marks);
    v.p.confirmAnswers = {true};
    v.mail->DeleteSelectedMessages1->trigger();
    // Counts in the whole table and not in box 44, so mails merely moved to another box would
    // still be found.
    EXPECT_EQ(v.t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE ID IN (?,?)", {a, b}), 0);
    EXPECT_EQ(v.mail->Child_CDS.RecordCount(), 1);
}

TEST(MailView, ReadOrEditByBoxThroughTheComposer) {
    MailView v;
    const qint64 draft = v.add(46, "draft", "draft body", false, "/x\r\n");
    v.add(44, "inbox", "<p>in</p>", true);
    std::vector<std::pair<qint64, int>> calls;
    v.show(46);
    ASSERT_TRUE(v.select("draft"));
    // The entry gets its caption when the menu is about to open: "Edit Mail" in box 46, "Read
    // Mail" in box 44.
    v.mail->PopupDbGridPopup();
    EXPECT_EQ(v.mail->MenuMailEdit->text(), "Edit Mail");
    // Without the composer the view says so instead of pretending.
    v.mail->MenuMailEdit->trigger();
    EXPECT_EQ(v.p.last(), "\"Edit Mail\" is not available yet.");
    // A subscriber is what makes the command available. It receives the row ID and a mode, 2 for
    // editing and 0 for reading; the mail's content is in the view's FMailParams.
    TSubscription compose = TfmMail::OpenMailComposeHooks().Subscribe({}, [&](TfmMail&, qint64 id, int mode) { calls.emplace_back(id, mode); });
    v.mail->EditCurrentMail();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(draft, 2));
    EXPECT_EQ(v.mail->FMailParams.SYS_MAIL_ID.toLongLong(), draft);
    EXPECT_TRUE(v.mail->FMailParams.AR_ACCT_ID.isNull());
    EXPECT_EQ(v.mail->FMailParams.SendTo, "r@x.com");
    EXPECT_EQ(v.mail->FMailParams.CCTo, "c@x.com");
    EXPECT_EQ(v.mail->FMailParams.Subject, "draft");
    EXPECT_EQ(v.mail->FMailParams.Body, "draft body");
    EXPECT_EQ(v.mail->FMailParams.Attachment, "/x\r\n");
    EXPECT_TRUE(v.mail->FMailParams.ForEditing);
    v.mail->RefreshMailBox(44);
    ASSERT_TRUE(v.select("inbox"));
    v.mail->PopupDbGridPopup();
    EXPECT_EQ(v.mail->MenuMailEdit->text(), "Read Mail");
    // The double click takes the same path as the menu entry, so it adds a second call, with the
    // mode for reading.
    v.mail->DBGrid1DblClick();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].second, 0);
    EXPECT_EQ(v.mail->FMailParams.Body, "<p>in</p>");
    EXPECT_TRUE(v.mail->FMailParams.IsHtml);
    // An empty list opens nothing.
    v.mail->RefreshMailBox(47);
    // With no current record the subscriber is not called and the count stays at 2.
    v.mail->EditCurrentMail();
    EXPECT_EQ(calls.size(), 2u);
}

TEST(MailView, AttachmentsOpenOnlyFromTheFolderAndProgramsOnlyWhenConfirmed) {
    MailView v;
    const QString doc = v.attachFile("doc.pdf", "%PDF");
    const QString script = v.attachFile("run.sh", "#!/bin/sh\n");
    QTemporaryDir outside;
    const QString foreign = outside.path() + "/x.pdf";
    // The file is really created, so the refusal is due to where it lies and not to its absence.
    QFile(foreign).open(QIODevice::WriteOnly);
    v.mail->a1Click(foreign);
    EXPECT_TRUE(v.opened.isEmpty());
    EXPECT_EQ(v.p.records.back().kind, "warning");
    // This path starts with the attachment folder but leads out of it by "..", so comparing the
    // start of the text would not be enough.
    v.mail->a1Click(GetEmailAttachPath() + "../" + QFileInfo(v.t.folder.file("OM.txt")).fileName());
    EXPECT_TRUE(v.opened.isEmpty());
    // The No is for the script. The two refusals above did not ask, and the PDF below opens
    // without a question.
    v.p.confirmAnswers = {false};
    v.mail->a1Click(script);
    EXPECT_TRUE(v.opened.isEmpty());
    EXPECT_EQ(v.p.last(), "\"run.sh\" is a program or script and would be run, not shown.\rRun it anyway?");
    v.mail->a1Click(doc);
    EXPECT_EQ(v.opened, QStringList{QFileInfo(doc).canonicalFilePath()});
}

TEST(MailView, TheMailDropDownStartsJobsThroughTheTimerView) {
    MailView v;
    v.show(44);
    QStringList captions;
    for (QAction* a : v.mail->MenuMail->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Download Mails From Internet", "Send \"Outbox\" Folder Mails", "发送邮件(发件箱中)",
                                     "自动生成邮件(邮件助理)", "定时器", "Settings", "邮件过滤器设置", "邮件助理设置"}));
    // Nobody has subscribed to the run-now hook yet, so the command ends in a message and no job
    // starts.
    v.mail->Mail_Send->trigger();
    EXPECT_EQ(v.p.last(), "\"发送邮件(发件箱中)\" is not available yet.");
    std::vector<int> started;
    // The number is the timer folder of the job, 395 for sending and 394 for generating; true
    // reports that the job was started.
    TSubscription runNow = TfmMail::TimerRunNowHooks().Subscribe({}, [&](TfmMail&, int folder) {
        started.push_back(folder);
        return true;
    });
    // Every start asks whether to go to the timer view, so two starts need two answers.
    v.p.confirmAnswers = {false, false};
    v.mail->Mail_Send->trigger();
    v.mail->Mail_Gen->trigger();
    EXPECT_EQ(started, (std::vector<int>{395, 394}));
    EXPECT_EQ(v.p.last(), "开始了[邮件助理]定时器的后台运行\r您如果需要查看运行状态或设置[邮件助理]为自动定时执行\r可以在[Relations]->[定时器]中实现\r\r您要转入到[定时器]界面吗?");
    // The wizards are the main window's own commands.
    v.p.clear();
    // The message carries the caption of the main window's command, which shows that the entry was
    // passed on to it.
    v.mail->Mail_WizardDownload->trigger();
    EXPECT_EQ(v.p.last(), "\"Download Mails From Internet\" is not available yet.");
}
