// The options window's "Mail Accounts" page offscreen: new (the new account becomes the default
// and the last), duplicates, modify (only what changed is written, passwords never shown and
// stored protected), delete of the default, up and down.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "mail/uMailAccounts.h"
#include "mail/uMailPassword.h"
#include "mail/uMailSettings.h"
#include "mail/ui/uMailAcctPage.h"
#include "sales/ui/uSysOptions.h"
#include "tests/common/TestSupport.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Drives the mail accounts page inside a real options window and compares what the list shows with
// what the table holds. It is a plain struct rather than a fixture because each test, and each
// case in a loop, needs its own database and seed. The constructor seeds first, then subscribes
// the hook that installs the page, then builds the window and selects the page's node. Tests fill
// the boxes, click, and read the result back through listed and stored.
struct AcctPage {
    TestDb t;
    ScriptedPrompt p;
    TfmMailAcctPage* page = nullptr;
    std::unique_ptr<TfmSysOptions> fm;
    TSubscription pageHook;
    explicit AcctPage(const std::function<void(TestDb&)>& before = {}) {
        // Runs before the window exists, so the page finds the seeded rows, or the changed
        // settings file, when it first loads.
        if (before) before(t);
        // Must come before the window is made: page stays null until this hook has run. The lambda
        // holds this, so an AcctPage must stay where it was constructed.
        pageHook = TfmSysOptions::MailAccountsPageHooks().Subscribe({}, [this](TfmSysOptions& f, TdmMain& d) {
            page = InstallMailAcctPage(d, f.TabMailAccounts, f.PageControl1, 3);
        });
        fm = std::make_unique<TfmSysOptions>(*t.dm);
        fm->SelectNode(3);
    }
    // A ticked account gets a trailing "*", so "a@x*" is the default.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < page->clbMailAcct->count(); ++i)
            out << page->clbMailAcct->item(i)->text() + (page->clbMailAcct->item(i)->checkState() == Qt::Checked ? "*" : "");
        return out;
    }
    // EMAIL:LOADORDER:DEFACCT of every row, by LOADORDER.
    QStringList stored() const {
        QStringList out;
        QSqlQuery q = ExecSql(t.db(), "SELECT EMAIL, LOADORDER, DEFACCT FROM SYS_MAILACCT ORDER BY LOADORDER, ID");
        while (q.next()) out << QString("%1:%2:%3").arg(q.value(0).toString()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
        return out;
    }
    // Sets the text boxes only; the check boxes and the date and time pickers keep what the page
    // last put there.
    void fill(const QString& email, const QString& pop3, const QString& passwd) {
        page->edEmail->setText(email);
        page->edPop3->setText(pop3);
        page->edSmtp->setText("smtp.x");
        page->edAcct->setText(email);
        page->edPasswd->setText(passwd);
    }
    void select(const QString& email) {
        // The tick is not part of the item's text, so the plain address matches a default account
        // as well.
        const auto items = page->clbMailAcct->findItems(email, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        page->clbMailAcct->setCurrentItem(items.first());
    }
    QString passwordOf(const QString& email) const {
        return t.scalar("SELECT PASSWD FROM SYS_MAILACCT WHERE EMAIL=?", {email}).toString();
    }
};

// The first account is the default, has a password in plain text and a last download date; the
// second has an empty password and neither date nor time.
void seedTwo(TestDb& t) {
    t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,POP3,SMTP,ACCT,PASSWD,SMTPAUTH,SSL,DEFACCT,LOADORDER,LASTDATE,LASTTIME) "
           "VALUES (201,'a@x','pop.a','smtp.a','a','legacy-pw',1,0,1,0,'2026-01-02','08:00:00')");
    t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,POP3,SMTP,ACCT,PASSWD,SMTPAUTH,SSL,DEFACCT,LOADORDER) "
           "VALUES (202,'b@x','pop.b','smtp.b','b','',0,1,0,1)");
}

// Unseals a stored password with the key file named in the current settings. A failure comes back
// as "error: ...", so the comparison in the test fails and prints the reason.
QString opened(const QString& stored) {
    QByteArray plain;
    QString err;
    if (!OpenMailPassword(TMailSettings::Read().KeyFile, stored, plain, err)) return "error: " + err;
    const QString s = QString::fromUtf8(plain);
    WipeBytes(plain);
    return s;
}
}  // namespace

TEST(MailAccounts, NewAccountsBecomeTheDefaultAndTheLastAndDuplicatesAreRefused) {
    AcctPage v(seedTwo);
    EXPECT_EQ(v.listed(), (QStringList{"a@x*", "b@x"}));
    EXPECT_EQ(v.page->edEmail->text(), "a@x");
    EXPECT_TRUE(v.page->edPasswd->text().isEmpty());  // never shown, not even protected
    EXPECT_EQ(v.page->edPasswd->echoMode(), QLineEdit::Password);
    // Enabled even on the first account; pressing it there simply changes nothing, as the up and
    // down test shows.
    EXPECT_TRUE(v.page->btnUp->isEnabled());

    // Outer spaces are to be trimmed, while the one inside "secret c" belongs to the password and
    // must stay.
    v.fill("  c@x  ", " pop.c ", "  secret c  ");
    v.page->btnAdd->click();
    EXPECT_TRUE(v.p.records.empty());
    EXPECT_EQ(v.listed(), (QStringList{"a@x", "b@x", "c@x*"}));
    // The new account takes the next LOADORDER, 2, and the default moves from the first account to
    // it, so one row at a time has DEFACCT 1.
    EXPECT_EQ(v.stored(), (QStringList{"a@x:0:0", "b@x:1:0", "c@x:2:1"}));
    EXPECT_EQ(v.t.scalar("SELECT POP3 FROM SYS_MAILACCT WHERE EMAIL='c@x'").toString(), "pop.c");
    // Stored protected, trimmed; the key file is the owner's only.
    const QString sealed = v.passwordOf("c@x");
    EXPECT_TRUE(sealed.startsWith(MailPasswordMarker));
    EXPECT_FALSE(sealed.contains("secret"));
    EXPECT_EQ(opened(sealed), "secret c");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(TMailSettings::Read().KeyFile).constData(), &st), 0);
    // The mask keeps the permission bits; 0600 is read and write for the owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_TRUE(v.page->edPasswd->text().isEmpty());

    // The same address again, whatever the spaces and the letter case.
    for (const char* again : {"b@x ", "B@X", " c@X"}) {
        SCOPED_TRACE(again);
        // Messages from the round before are dropped, so the list compared below holds this
        // round's refusal alone.
        v.p.clear();
        v.fill(again, "p", "q");
        v.page->btnAdd->click();
        EXPECT_EQ(v.p.texts(), QStringList{"Mail account already exists"});
        EXPECT_EQ(v.t.rows("SYS_MAILACCT"), 3);
    }
    // An address with a quote is a value like any other.
    v.fill("o'hara@x", "p", "");
    v.page->btnAdd->click();
    // Stored intact by the insert; the second try then shows that the duplicate check copes with
    // the quote too.
    EXPECT_EQ(v.stored().last(), "o'hara@x:3:1");
    v.fill("o'hara@x", "p", "");
    v.p.clear();
    v.page->btnAdd->click();
    EXPECT_EQ(v.p.texts(), QStringList{"Mail account already exists"});
}

TEST(MailAccounts, ModifyWritesOnlyWhatChangedSoADownloadMeanwhileSurvives) {
    AcctPage v(seedTwo);
    v.select("a@x");
    // A download moves the last date after the page showed the account.
    v.t.exec("UPDATE SYS_MAILACCT SET LASTDATE='2026-03-04', LASTTIME='09:10:11' WHERE ID=201");
    v.page->edPop3->setText("  pop.new ");
    v.page->btnEdit->click();
    EXPECT_EQ(v.t.scalar("SELECT POP3 FROM SYS_MAILACCT WHERE ID=201").toString(), "pop.new");
    // The page still holds 2026-01-02 08:00 from when it was loaded. Writing every box back would
    // undo the download's newer date, so only fields that differ from what was loaded may be
    // written.
    EXPECT_EQ(v.t.scalar("SELECT LASTDATE FROM SYS_MAILACCT WHERE ID=201").toDate(), QDate(2026, 3, 4));
    EXPECT_EQ(v.t.scalar("SELECT LASTTIME FROM SYS_MAILACCT WHERE ID=201").toTime(), QTime(9, 10, 11));
    // The legacy plain password, left untouched, is kept and now stored protected.
    const QString sealed = v.passwordOf("a@x");
    EXPECT_TRUE(sealed.startsWith(MailPasswordMarker));
    EXPECT_EQ(opened(sealed), "legacy-pw");
    // An empty box therefore means "unchanged", not "no password".
    EXPECT_TRUE(v.page->edPasswd->text().isEmpty());
    // Untouched again: the stored value stays as it is.
    v.page->btnEdit->click();
    // Compares the stored text itself, not what it opens to, so sealing the same password anew
    // would fail here.
    EXPECT_EQ(v.passwordOf("a@x"), sealed);
    // Typed: it replaces the stored one. The pickers, when changed, are written.
    v.page->edPasswd->setText(" new pw ");
    v.page->dtLastDate->setDate(QDate(2025, 12, 31));
    v.page->cbSSL->setChecked(true);
    v.page->edEmail->setText(" a2@x ");
    v.page->btnEdit->click();
    // The address changed in the same click, so the password is looked up under the new one; the
    // row is still ID 201.
    EXPECT_EQ(opened(v.passwordOf("a2@x")), "new pw");
    EXPECT_EQ(v.t.scalar("SELECT LASTDATE FROM SYS_MAILACCT WHERE ID=201").toDate(), QDate(2025, 12, 31));
    EXPECT_EQ(v.t.count("SELECT SSL FROM SYS_MAILACCT WHERE ID=201"), 1);
    EXPECT_EQ(v.listed(), (QStringList{"a2@x*", "b@x"}));
    EXPECT_TRUE(v.p.records.empty());
}

TEST(MailAccounts, DeletingTheDefaultTicksTheFirstRemainingAccount) {
    // The remaining accounts are renumbered without gaps. Removing a@x (0, default) turns b@x from
    // 1:0 into 0:1 and c@x from 2:0 into 1:0; removing b@x leaves the default alone and only moves
    // c@x from 2 to 1.
    struct Case {
        QString remove;
        bool answer;
        QStringList listed, stored;
    } cases[] = {
        {"a@x", false, {"a@x*", "b@x", "c@x"}, {"a@x:0:1", "b@x:1:0", "c@x:2:0"}},
        {"a@x", true, {"b@x*", "c@x"}, {"b@x:0:1", "c@x:1:0"}},  // the first and the default
        {"b@x", true, {"a@x*", "c@x"}, {"a@x:0:1", "c@x:1:0"}},
    };
    for (const Case& c : cases) {
        AcctPage v([](TestDb& t) {
            seedTwo(t);
            t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,DEFACCT,LOADORDER) VALUES (203,'c@x',0,2)");
        });
        v.select(c.remove);
        // The answer has to be waiting before the click, because the question is asked during it.
        v.p.confirmAnswers = {c.answer};
        v.page->btnDel->click();
        EXPECT_EQ(v.p.texts(), QStringList{"Are you sure to delete " + c.remove + "?"});
        EXPECT_EQ(v.listed(), c.listed) << c.remove.toStdString();
        EXPECT_EQ(v.stored(), c.stored) << c.remove.toStdString();
        if (c.answer) {
            // After a delete the boxes show the first remaining account, not the values of the one
            // removed.
            EXPECT_EQ(v.page->edEmail->text(), QString(c.listed.first()).remove('*'));
        }
    }
    // The last account goes: nothing is left to tick.
    AcctPage one([](TestDb& t) { t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,DEFACCT,LOADORDER) VALUES (204,'only@x',1,0)"); });
    one.p.confirmAnswers = {true};
    // Nothing is selected beforehand: the page opens with its first account current.
    one.page->btnDel->click();
    EXPECT_EQ(one.t.rows("SYS_MAILACCT"), 0);
    EXPECT_TRUE(one.listed().isEmpty());
}

TEST(MailAccounts, UpDownAndTickingKeepTheOrderAndTheSingleDefault) {
    AcctPage v([](TestDb& t) {
        seedTwo(t);
        t.exec("INSERT INTO SYS_MAILACCT (ID,EMAIL,DEFACCT,LOADORDER) VALUES (203,'c@x',0,2)");
    });
    v.select("c@x");
    v.page->btnUp->click();
    // Moving swaps LOADORDER with the neighbour, c@x from 2 to 1 and b@x from 1 to 2; the default
    // stays with its account, not with its position.
    EXPECT_EQ(v.stored(), (QStringList{"a@x:0:1", "c@x:1:0", "b@x:2:0"}));
    v.page->btnUp->click();
    v.page->btnUp->click();  // not past the top
    EXPECT_EQ(v.stored(), (QStringList{"c@x:0:0", "a@x:1:1", "b@x:2:0"}));
    v.select("b@x");
    v.page->btnDown->click();  // not past the end
    EXPECT_EQ(v.stored(), (QStringList{"c@x:0:0", "a@x:1:1", "b@x:2:0"}));
    // Ticking in the list is stored at once, without the modify button, and clears the previous
    // default while the order stays as it was.
    v.page->clbMailAcct->currentItem()->setCheckState(Qt::Checked);
    EXPECT_EQ(v.listed(), (QStringList{"c@x", "a@x", "b@x*"}));
    EXPECT_EQ(v.stored(), (QStringList{"c@x:0:0", "a@x:1:0", "b@x:2:1"}));
}

TEST(MailAccounts, AKeyFileThatCannotBeMadeIsAClearErrorAndNothingIsStored) {
    AcctPage v([](TestDb& t) {
        QFile om(t.folder.file("OM.txt"));
        // Appended, so the settings already in the file remain in force.
        om.open(QIODevice::Append);
        // Its folder is a file: the key can be neither read nor made.
        om.write(("\n[Mail]\nKeyFile=" + t.folder.file("OM.txt") + "/mail.key\n").toUtf8());
    });
    v.fill("new@x", "pop", "secret");
    v.page->btnAdd->click();
    ASSERT_EQ(v.p.records.size(), 1u);
    EXPECT_EQ(v.p.records[0].kind, "error");
    // The message may name the cause but must not repeat the password that was typed.
    EXPECT_FALSE(v.p.records[0].text.contains("secret"));
    // No account was seeded, so zero rows means the failed sealing left no half-made account
    // behind.
    EXPECT_EQ(v.t.rows("SYS_MAILACCT"), 0);
    EXPECT_TRUE(v.listed().isEmpty());
}
