// The mail-filter editor's rules on the real database: the checks before a save, the save of the
// whole list in one transaction, and "Try" routing stored mails as the download does (checked
// against a real download from the POP3 fixture) without writing anything.
#include "mail/uMailFilterEdit.h"
#include "tests/mail/MailTestSupport.h"
#include <gtest/gtest.h>

namespace {
// The result is a row not stored yet: Id and Enabled keep the struct's defaults, which the tests
// below rely on as 0 and true. With the default arguments it has one condition only, because AndOr
// and Field2 are both IGNORE.
TMailFilterRow Row(const QString& name, const QString& f1, const QString& s1, const QString& v1, int box,
                   const QString& andOr = QStringLiteral("IGNORE"), const QString& f2 = QStringLiteral("IGNORE"),
                   const QString& s2 = QString(), const QString& v2 = QString()) {
    TMailFilterRow r;
    r.Name = name;
    r.Field1 = f1;
    r.Sign1 = s1;
    r.Value1 = v1;
    r.AndOr = andOr;
    r.Field2 = f2;
    r.Sign2 = s2;
    r.Value2 = v2;
    r.BoxId = box;
    return r;
}

// Every column of every SYS_FILTER row, to see that nothing was written.
QStringList FilterTable(const TestDb& t) {
    // The rows come in ID order, so two snapshots can be compared as lists, and dropping the last
    // entry stands for losing the row with the highest ID. NULL and an empty text look alike here,
    // since toString() gives an empty string for both.
    QStringList out;
    QSqlQuery q = ExecSql(t.db(), "SELECT ID,TABLENAME,NAME,ENABLED,LOADORDER,FIELD1,SIGN1,VALUE1_VARCHAR,ANDOR,FIELD2,SIGN2,"
                                  "VALUE2_VARCHAR,SYS_TREEVIEW_ID FROM SYS_FILTER ORDER BY ID");
    while (q.next()) {
        QStringList cells;
        // The bound must match the 13 columns of the SELECT; a column added there alone would not
        // be compared.
        for (int i = 0; i < 13; ++i) cells << q.value(i).toString();
        out << cells.join('|');
    }
    return out;
}
}  // namespace

TEST(MailFilterEditor, RefusesARowWithoutTextOrWithABoxThatIsNoMailBox) {
    TestDb t;
    const TMailFilterRow good = Row("ok", "SENDER", "LIKE", "@x", 44);
    struct Case {
        const char* name;
        TMailFilterRow row;
        QString problem;  // empty: accepted
    } cases[] = {
        {"good", good, {}},
        {"second condition", Row("ok", "SUBJECT", "LIKE", "a", 87, "AND", "BODY", "NOT LIKE", "b"), {}},
        {"empty first text", Row("n", "SENDER", "LIKE", "", 44), "the text of the first condition is empty."},
        {"empty second text", Row("n", "SENDER", "LIKE", "a", 44, "OR", "SUBJECT", "LIKE", ""), "the text of the second condition is empty."},
        {"IGNORE needs no second text", Row("n", "SENDER", "LIKE", "a", 44, "IGNORE", "IGNORE", "", ""), {}},
        {"no name", Row(" ", "SENDER", "LIKE", "a", 44), "the name is empty."},
        {"unknown field", Row("n", "FROM", "LIKE", "a", 44), "the first condition has no field or comparison."},
        {"unknown sign", Row("n", "SENDER", "=", "a", 44), "the first condition has no field or comparison."},
        {"box gone", Row("n", "SENDER", "LIKE", "a", 4711), "the mail box 4711 does not exist."},
        {"a folder of another tree", Row("n", "SENDER", "LIKE", "a", 351), "the mail box 351 does not exist."},
        {"the tree's root", Row("n", "SENDER", "LIKE", "a", 12), "the mail box 12 does not exist."},
        {"the Outbox", Row("n", "SENDER", "LIKE", "a", 45), "downloaded mails cannot go to the Outbox."},
    };
    for (const Case& c : cases) {
        // The row under test comes second, behind a good one, so the message must count from 1 and
        // name Filter 2, and the good row must add no problem of its own.
        const QStringList got = MailFilterProblems(t.db(), {good, c.row});
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << c.name << ": " << got.join('\n').toStdString();
        } else {
            ASSERT_EQ(got.size(), 1) << c.name << ": " << got.join('\n').toStdString();
            EXPECT_EQ(got[0], QStringLiteral("Filter 2 \"%1\": ").arg(c.row.Name) + c.problem) << c.name;
        }
    }
    // A refused list writes nothing, not even its good rows.
    const QStringList before = FilterTable(t);
    std::vector<TMailFilterRow> rows{good, Row("bad", "SENDER", "LIKE", "", 44)};
    EXPECT_EQ(SaveMailFilterRows(t.db(), rows, {}).size(), 1);
    EXPECT_EQ(FilterTable(t), before);
    EXPECT_EQ(rows[0].Id, 0);
}

TEST(MailFilterEditor, SavesOrderEditsRemovalsAndNewRowsTogetherAndLeavesSavedSearchesAlone) {
    TestDb t;
    // SYS_FILTER also holds saved searches, told apart by TABLENAME. This one is enabled with
    // LOADORDER 1, so a load or save that ignored TABLENAME would pick it up or change it.
    t.exec("INSERT INTO SYS_FILTER (ID, TABLENAME, NAME, ENABLED, LOADORDER, FIELD1, SIGN1, VALUE1_VARCHAR) "
           "VALUES (5000, 'AR_ACCT', 'my search', 1, 1, 'NAME', 'LIKE', 'x')");
    std::vector<TMailFilterRow> rows = LoadMailFilterRows(t.db());
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(rows.back().Name, "All other mails to Inbox");
    // The catch-all goes first, eBay is edited and switched on, Amazon removed, one added.
    std::rotate(rows.rbegin(), rows.rbegin() + 1, rows.rend());
    // Rotating the reversed range by one moved the last row to the front and kept the order of the
    // others. Index 1 is therefore eBay and index 2 Amazon.
    rows[1].Enabled = true;
    rows[1].Value1 = "@ebay.com";
    // The id is taken before the erase, because the save learns of a removed row only through the
    // separate list of ids.
    const qint64 amazon = rows[2].Id;
    rows.erase(rows.begin() + 2);
    rows.push_back(Row("Boss", "SUBJECT", "LIKE", "urgent", 46, "AND", "SENDER", "LIKE", "boss@"));
    ASSERT_TRUE(SaveMailFilterRows(t.db(), rows, {amazon}).isEmpty());
    // The save writes the new ID back into the caller's row; the comparison with the reloaded list
    // and the LOADORDER lookup below need it.
    EXPECT_GT(rows.back().Id, 0);

    const std::vector<TMailFilterRow> back = LoadMailFilterRows(t.db());
    EXPECT_EQ(back, rows);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_FILTER WHERE ID=?", {amazon}), 0);
    // LOADORDER is the position counted from 1 in the saved list: five rows loaded, one removed,
    // one added at the end, so 5.
    EXPECT_EQ(t.count("SELECT LOADORDER FROM SYS_FILTER WHERE ID=?", {rows.back().Id}), 5);
    EXPECT_EQ(t.scalar("SELECT NAME FROM SYS_FILTER WHERE ID=5000").toString(), "my search");
    // What the download reads now: the saved list, enabled rows only, in the new order.
    TMailFilters f;
    f.Load(t.db());
    ASSERT_EQ(f.Rules.size(), 3u);
    EXPECT_EQ(f.Rules[0].BoxId, 44);
    EXPECT_EQ(f.Rules[1].Value1, "@ebay.com");
    EXPECT_EQ(f.Rules[2].Field2, "SENDER");
}

TEST(MailFilterEditor, AFailingRowUndoesTheWholeSave) {
    TestDb t;
    std::vector<TMailFilterRow> rows = LoadMailFilterRows(t.db());
    const QStringList before = FilterTable(t);
    // Another workstation deletes the last row while this list is being edited.
    QSqlDatabase other = t.secondConnection("other");
    ExecSql(other, "DELETE FROM SYS_FILTER WHERE ID=?", {rows.back().Id});
    rows.front().Name = "renamed";
    rows.insert(rows.begin(), Row("new", "SENDER", "LIKE", "a", 44));
    // The copy is made before the call because a successful save fills in ids. After the failure
    // the new row must still have Id 0, not the ID of an insert that was undone.
    const std::vector<TMailFilterRow> edited = rows;
    EXPECT_THROW(SaveMailFilterRows(t.db(), rows, {rows[2].Id}), DbError);
    EXPECT_EQ(rows, edited);  // the editor keeps what the user typed
    QStringList expected = before;
    // The other connection's deletion is the only difference allowed. removeLast() fits because
    // the last filter in load order also has the highest ID.
    expected.removeLast();
    EXPECT_EQ(FilterTable(t), expected);
}

TEST(MailFilterTry, RoutesTheLastDownloadedMailsWithTheEditedListAndWritesNothing) {
    TestDb t;
    // The subject is spliced into the SQL text, so it must not contain a single quote; the sender
    // is bound. All these mails share one date and time, which leaves the ID to tell the newest.
    auto mail = [&](int id, int box, int sentBox, const QString& sender, const QString& subject) {
        t.exec("INSERT INTO SYS_MAIL (ID, SYS_TREEVIEW_ID, SYS_TREEVIEW_ID_SENT, SENDER, RECEIVER, SUBJECT, BODY, RECEIVEDATE, "
               "RECEIVETIME) VALUES (?,?,?,?,'shop@me','" + subject + "','body text',DATE '2026-12-01',TIME '10:00:00')",
               {id, box, sentBox, sender});
    };
    mail(9001, 44, 82, "Ann <ann@ebay.com>", "Order 1");
    mail(9002, 44, 82, "bob@x", "New order 7");
    mail(9003, 47, 47, "me@x", "written here");  // sent by us: not a downloaded mail
    mail(9004, 48, 82, "spam@x", "spam");
    std::vector<TMailFilterRow> rows = LoadMailFilterRows(t.db());
    rows[0].Enabled = true;  // eBay -> its notification box (site 343), not saved
    // Box 4711 does not exist, so a save would refuse this row; "Try" must still route with it and
    // report the missing box.
    TMailFilterRow orders = Row("orders", "SUBJECT", "LIKE", "New order", 4711);
    rows.insert(rows.begin(), orders);
    rows.push_back(Row("spam", "SUBJECT", "LIKE", "spam", 48));
    rows.back().Enabled = false;
    rows[rows.size() - 2].Value1 = "@x";  // the catch-all now only for senders at x
    rows[rows.size() - 2].AndOr = "IGNORE";
    rows[rows.size() - 2].Field2 = "IGNORE";
    const QStringList filtersBefore = FilterTable(t);
    const int mailsBefore = t.rows("SYS_MAIL");

    const std::vector<TMailTryRow> got = TryMailFilters(t.db(), rows);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].MailId, 9004);  // newest first
    EXPECT_EQ(got[0].CurrentBox, 48);
    EXPECT_TRUE(got[0].Route.Matched);  // the disabled spam filter is not used
    EXPECT_EQ(got[0].Route.BoxId, 44);
    EXPECT_EQ(got[1].MailId, 9002);
    // The sender bob@x would also fit the catch-all, but the first matching row in list order
    // decides.
    EXPECT_EQ(got[1].Route.BoxId, 4711);
    EXPECT_FALSE(got[1].Route.BoxExists);
    // "Order 1" does not contain "New order", so mail 9001 passes the first row and reaches eBay.
    // The row's target 343 comes back as SiteOrderNo, while BoxId is the box the mail would lie
    // in.
    EXPECT_EQ(got[2].Route.BoxId, 84);
    EXPECT_TRUE(got[2].Route.Notification);
    EXPECT_EQ(got[2].Route.SiteOrderNo, "343");
    EXPECT_EQ(got[2].Sender, "Ann <ann@ebay.com>");
    EXPECT_EQ(got[2].Received, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    rows.pop_back();
    // With the spam row popped, the catch-all is last again. Its new text no longer fits spam@x,
    // so the newest mail matches nothing.
    rows.back().Value1 = "@nowhere";
    EXPECT_FALSE(TryMailFilters(t.db(), rows)[0].Route.Matched);
    EXPECT_EQ(TryMailFilters(t.db(), rows, 1).size(), 1u);

    EXPECT_EQ(FilterTable(t), filtersBefore);
    EXPECT_EQ(t.rows("SYS_MAIL"), mailsBefore);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAIL WHERE ID=9004 AND SYS_TREEVIEW_ID=48"), 1);
}

// TEST_F takes the suite name from the class, so the empty subclass gives this test its own suite
// on the shared mail fixture.
class MailFilterTryDownload : public MailFixture {};

// Mails a real download filed are routed by "Try" with the same list to the boxes they are in.
TEST_F(MailFilterTryDownload, PutsEveryDownloadedMailWhereTheDownloadPutIt) {
    addAccount("u1", "pw", false);
    std::vector<TMailFilterRow> rows = LoadMailFilterRows(t->db());
    for (TMailFilterRow& r : rows) r.Enabled = true;
    // The two conditions are reached separately: mail 2 matches by its receiver, mail 3 only by
    // its body.
    rows.insert(rows.begin() + 1, Row("cc", "RECEIVER", "LIKE", "second@", 46, "OR", "BODY", "LIKE", "needle"));
    ASSERT_TRUE(SaveMailFilterRows(t->db(), rows, {}).isEmpty());
    const QStringList senders = {"Ann <ann@ebay.com>", "bob@amazon.de", "carl@x", "dora@y", "\"Eve\" <eve@taobao.com>", "fred@z", "gina@w"};
    for (int i = 0; i < senders.size(); ++i) {
        const QString to = i == 2 ? "u1@test, second@test" : i == 5 ? "shop@test" : "u1@test";
        const QByteArray body = i == 3 ? "a needle here" : "plain";
        dove->deliver("u1", MailText(senders[i], to, i == 5 ? "New order 5" : QString("mail %1").arg(i), MailDate(i + 1), body));
    }
    const MailRun r = run();
    ASSERT_FALSE(r.failed) << r.log.join('\n').toStdString();
    ASSERT_EQ(mails(), senders.size()) << r.log.join('\n').toStdString();

    const std::vector<TMailTryRow> tried = TryMailFilters(t->db(), LoadMailFilterRows(t->db()));
    ASSERT_EQ(tried.size(), size_t(senders.size()));
    QSet<int> boxes;
    for (const TMailTryRow& m : tried) {
        const int stored = t->count("SELECT SYS_TREEVIEW_ID FROM SYS_MAIL WHERE ID=?", {m.MailId});
        const int notification = t->count("SELECT ISNOTIFICATION FROM SYS_MAIL WHERE ID=?", {m.MailId});
        EXPECT_TRUE(m.Route.Matched) << m.Subject.toStdString();
        EXPECT_EQ(m.Route.BoxId, stored) << m.Subject.toStdString();
        EXPECT_EQ(m.Route.Notification ? 1 : 0, notification) << m.Subject.toStdString();
        EXPECT_EQ(m.Route.SiteOrderNo, t->scalar("SELECT SITEORDERNO FROM SYS_MAIL WHERE ID=?", {m.MailId}).toString());
        boxes.insert(stored);
    }
    // Seven mails reach six boxes because mails 2 and 3 both go to 46. Without this check the loop
    // would also pass if every mail had ended in the same box.
    EXPECT_EQ(boxes, QSet<int>({84, 85, 86, 46, 87, 44})) << "the fixture should reach every filter";
}
