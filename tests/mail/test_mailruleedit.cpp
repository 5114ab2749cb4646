// The assistant-rule editor's rules on the real database: the choices it offers, refusing what
// the assistant refuses (the same reason the assistant logs), the save of the whole list in one
// transaction, and the dry run of edited rules writing nothing.
#include "core/DbError.h"
#include "mail/uMailRuleEdit.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// A fixed day keeps the due dates independent of the clock; it is handed to each check, save and
// dry run, and set on the assistant.
const QDate Today(2026, 6, 15);

// Unlike a loaded rule, which may be disabled, the result is always enabled. Status and days are
// texts, so malformed input such as "3 days" can be tried, and the default template 1 is one that
// exists.
TMailRuleRow Rule(const QString& name, const QString& sign, const QString& status, const QString& date,
                  const QString& flag, const QString& days, bool forDo = false, qint64 tmpl = 1) {
    TMailRuleRow r;
    r.Name = name;
    r.Enabled = true;
    r.Sign = sign;
    r.OrderStatus = status;
    r.DateField = date;
    r.FlagField = flag;
    r.Days = days;
    r.IsForDo = forDo;
    r.TemplateId = tmpl;
    return r;
}

// Sorted by ID, not by running order, so a snapshot changes only when the stored data does.
QStringList RuleTable(const TestDb& t) {
    QStringList out;
    QSqlQuery q = ExecSql(t.db(), "SELECT ID,NAME,\"TYPE\",ENABLED,ISFORDO,SIGN,ORDERSTATUS,ORDERDATEFIELD,ORDERFLAGFIELD,DAYS,"
                                  "SO_DOTYPE_ID,SYS_MAILTEMPLATE_ID FROM SYS_MAILTYPE ORDER BY ID");
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 12; ++i) cells << q.value(i).toString();
        out << cells.join('|');
    }
    return out;
}
}  // namespace

TEST(MailRuleEditor, OffersTheColumnsTheAssistantAcceptsAndTheStatusTexts) {
    TestDb t;
    // The second argument chooses the table: false asks for the date columns of the order, true
    // for those of the delivery.
    EXPECT_EQ(MailRuleDateColumns(t.db(), false), QStringList({"COMPLETEDATE", "ORDERDATE", "PAYDATE"}));
    EXPECT_EQ(MailRuleDateColumns(t.db(), true), QStringList({"SHIPDATE"}));
    EXPECT_EQ(MailRuleFlagColumns(t.db()), QStringList({"FEEDBACKMAIL", "PAIDMAIL", "SHIPMAIL"}));
    // A column added later (a user-defined field) is offered at once.
    t.exec("ALTER TABLE SO_ORDER ADD REMINDMAIL INTEGER DEFAULT 0");
    t.reconnect();
    EXPECT_TRUE(MailRuleFlagColumns(t.db()).contains("REMINDMAIL"));
    // Only the flag column varies in this rule, so a failure means the editor offers a column that
    // the assistant's query builder refuses.
    for (const QString& c : MailRuleFlagColumns(t.db()))
        EXPECT_TRUE(BuildRuleQuery(t.db(), MailRuleOf(t.db(), Rule("r", "=", "351", "PAYDATE", c, "0")), Today, nullptr))
            << c.toStdString();
    EXPECT_EQ(RuleStatusText("=", {351}), "351");
    EXPECT_EQ(RuleStatusText("not in", {352, 353}), "(352,353)");
    EXPECT_EQ(RuleStatusIds("(352, 353)"), QList<int>({352, 353}));
    EXPECT_EQ(RuleStatusIds("351"), QList<int>({351}));
    // One bad part empties the whole result; the leading 351 is not salvaged, so no rule can be
    // read as something other than what its text says.
    EXPECT_TRUE(RuleStatusIds("351 OR 1=1").isEmpty());
    const std::vector<TMailRuleChoice> templates = MailTemplateChoices(t.db());
    ASSERT_GE(templates.size(), 3u);
    EXPECT_TRUE(std::any_of(templates.begin(), templates.end(),
                            [](const TMailRuleChoice& c) { return c.Id == 1 && c.Caption == "Order Templates / Payment Received"; }));
}

TEST(MailRuleEditor, RefusesWhatTheAssistantRefusesWithItsReason) {
    TestDb t;
    const TMailRuleRow good = Rule("ok", "=", "351", "PAYDATE", "PAIDMAIL", "3");
    struct Case {
        const char* name;
        TMailRuleRow row;
        QString problem;  // empty: accepted
    } cases[] = {
        {"good", good, {}},
        {"list", Rule("ok", "IN", "(352,353)", "SHIPDATE", "FEEDBACKMAIL", "14", true), {}},
        {"sign", Rule("r", "LIKE", "351", "PAYDATE", "PAIDMAIL", "0"), "SIGN \"LIKE\" is not a comparison"},
        {"two ids under =", Rule("r", "=", "351,352", "PAYDATE", "PAIDMAIL", "0"), "ORDERSTATUS \"351,352\" is not one status id"},
        {"SQL in the status", Rule("r", "=", "351 OR 1=1", "PAYDATE", "PAIDMAIL", "0"), "ORDERSTATUS \"351 OR 1=1\" is not a status id"},
        {"date of the order under a delivery", Rule("r", "=", "351", "PAYDATE", "PAIDMAIL", "0", true), "ORDERDATEFIELD \"PAYDATE\" is not a date column of SO_DO"},
        {"no date column", Rule("r", "=", "351", "ORDERNO", "PAIDMAIL", "0"), "ORDERDATEFIELD \"ORDERNO\" is not a date column of SO_ORDER"},
        {"flag no integer", Rule("r", "=", "351", "PAYDATE", "REMARKS", "0"), "ORDERFLAGFIELD \"REMARKS\" is not an integer column of SO_ORDER"},
        {"days", Rule("r", "=", "351", "PAYDATE", "PAIDMAIL", "3 days"), "DAYS \"3 days\" is not a number of days"},
        {"template", Rule("r", "=", "351", "PAYDATE", "PAIDMAIL", "0", false, 4711), "the mail template 4711 does not exist"},
        {"name", Rule("", "=", "351", "PAYDATE", "PAIDMAIL", "0"), "the name is empty"},
    };
    for (const Case& c : cases) {
        const QStringList got = MailRuleProblems(t.db(), {good, c.row}, Today);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << c.name << ": " << got.join('\n').toStdString();
            // Accepted rules stop here, because the assistant would run them instead of logging a
            // reason.
            continue;
        }
        ASSERT_EQ(got.size(), 1) << c.name << ": " << got.join('\n').toStdString();
        // The expected reasons are kept without the final full stop, which the editor adds, so the
        // same text can be compared with the end of the assistant's log line below.
        EXPECT_EQ(got[0], QStringLiteral("Rule 2 \"%1\": %2.").arg(c.row.Name, c.problem)) << c.name;
        // The assistant itself skips such a rule with the same reason.
        if (c.row.TemplateId == 1 && !c.row.Name.isEmpty()) {
            QStringList log;
            TMailAssistant a(t.db(), 0, "Clerk", "shop@x", [&log](const QString& l) { log << l; });
            a.Today = Today;
            a.GenerateMailsForType(MailRuleOf(t.db(), c.row));
            ASSERT_EQ(log.size(), 1) << c.name;
            EXPECT_TRUE(log[0].endsWith(QStringLiteral(" Rule \"r\" skipped: ") + c.problem)) << log[0].toStdString();
        }
    }
    const QStringList before = RuleTable(t);
    // cases[2] is the rule with the sign LIKE. One problem is expected for the pair, and the good
    // rule before it must not be stored either.
    std::vector<TMailRuleRow> rows{good, cases[2].row};
    EXPECT_EQ(SaveMailRuleRows(t.db(), rows, {}, Today).size(), 1);
    EXPECT_EQ(RuleTable(t), before);
}

TEST(MailRuleEditor, SavesTheListInRunningOrderInOneTransaction) {
    TestDb t;
    std::vector<TMailRuleRow> rows = LoadMailRuleRows(t.db());
    ASSERT_EQ(rows.size(), 3u);
    std::swap(rows[0], rows[2]);  // feedback first
    // After the swap the list is feedback, shipped, payment, so index 0 is the feedback rule and
    // index 1, erased below, the shipped one.
    rows[0].Enabled = true;
    rows[0].Days = "10";
    const qint64 shipped = rows[1].Id;
    rows.erase(rows.begin() + 1);
    rows.push_back(Rule("Reminder", "=", "350", "ORDERDATE", "PAIDMAIL", "2"));
    ASSERT_TRUE(SaveMailRuleRows(t.db(), rows, {shipped}, Today).isEmpty());
    EXPECT_GT(rows.back().Id, 0);
    EXPECT_EQ(LoadMailRuleRows(t.db()), rows);
    // What the assistant runs now: the enabled rules in the saved order.
    const std::vector<TMailRule> run = LoadMailRules(t.db());
    // Three rules were saved, but the payment rule between the other two is still disabled, so the
    // assistant gets two.
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0].Name, "Feedback request");
    EXPECT_EQ(run[0].Days, "10");
    EXPECT_EQ(run[1].Name, "Reminder");

    // A rule another workstation deleted meanwhile undoes the whole save.
    const QStringList before = RuleTable(t);
    QSqlDatabase other = t.secondConnection("other");
    // The row deleted is "Reminder", inserted by the save above. It has the highest ID, which is
    // why removeLast() below yields the expected table.
    ExecSql(other, "DELETE FROM SYS_MAILTYPE WHERE ID=?", {rows.back().Id});
    rows[0].Name = "renamed";
    rows.push_back(Rule("Another", "=", "350", "ORDERDATE", "PAIDMAIL", "2"));
    // The copy includes the ids, so the comparison after the exception also shows that the unsaved
    // rule "Another" was given none.
    const std::vector<TMailRuleRow> edited = rows;
    EXPECT_THROW(SaveMailRuleRows(t.db(), rows, {rows[1].Id}, Today), DbError);
    EXPECT_EQ(rows, edited);
    QStringList expected = before;
    expected.removeLast();
    EXPECT_EQ(RuleTable(t), expected);
}

TEST(MailRuleEditor, DryRunListsTheDueOrdersOfTheEditedRulesAndWritesNothing) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID,NAME,EMAIL) VALUES (901,'Ann','ann@x')");
    t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (1,'Shop One',343,1)");
    t.exec("INSERT INTO SYS_SHOP (ID,NAME,SYS_TREEVIEW_ID,ORDERSENDMAILON) VALUES (2,'Quiet',344,0)");
    // The order's status is stored in SYS_TREEVIEW_ID. PAIDMAIL starts at 0, so the flag holds no
    // order back and only status, shop and date decide.
    auto order = [&](int id, int status, int shop, const QDate& paid) {
        t.exec("INSERT INTO SO_ORDER (ID,SYS_TREEVIEW_ID,AR_ACCT_ID,SYS_SHOP_ID,PAYDATE,PAIDMAIL) VALUES (?,?,901,?,?,0)",
               {id, status, shop, paid});
    };
    order(1, 351, 1, Today.addDays(-3));
    order(2, 351, 1, Today.addDays(-2));  // not yet three days
    order(3, 351, 2, Today.addDays(-9));  // its shop sends no mails
    order(4, 352, 1, Today.addDays(-9));
    std::vector<TMailRuleRow> rows = LoadMailRuleRows(t.db());  // shipped, all disabled
    // With three days and Today at 15 June, order 1, paid on the 12th, is just due, while order 2,
    // paid on the 13th, is not.
    rows[0].Days = "3";
    rows.push_back(Rule("Any open", "IN", "(351,352)", "PAYDATE", "PAIDMAIL", "0"));
    rows.push_back(Rule("Broken", "=", "351", "PAYDATE", "PAIDMAIL", "x"));
    const int mails = t.rows("SYS_MAIL"), logs = t.rows("SO_ORDERLOG");
    const QStringList lines = DryRunMailRules(t.db(), rows, Today);
    // There is one line per rule in list order, three loaded and two added; disabled and broken
    // rules get theirs too.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Payment received (disabled): 1 order(s) due: 1");
    EXPECT_EQ(lines[1], "Order shipped (disabled): 0 order(s) due");
    // Zero days and both statuses let in orders 1, 2 and 4. Order 3 stays out although it was paid
    // nine days ago, because its shop has ORDERSENDMAILON 0.
    EXPECT_EQ(lines[3], "Any open: 3 order(s) due: 1, 2, 4");
    EXPECT_TRUE(lines[4].endsWith(" Rule \"Broken\" skipped: DAYS \"x\" is not a number of days")) << lines[4].toStdString();
    EXPECT_EQ(t.rows("SYS_MAIL"), mails);
    EXPECT_EQ(t.rows("SO_ORDERLOG"), logs);
    // The flags are checked as well as the row counts, since an update of SO_ORDER would leave
    // both counts unchanged.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_ORDER WHERE PAIDMAIL<>0"), 0);
}
