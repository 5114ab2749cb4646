// Searches over a record form's table on the real database: rows found for each kind of
// condition (values bound, never pasted), the refusals of fields, operators and lookups the
// form does not offer, the saved rows, and the quick date filters on the rows loaded.
#include "core/DbError.h"
#include "records/uChildCore.h"
#include "records/uSearch.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// The smallest form a search can run on: it names its table, name field and date field, and its
// columns and lookups are there once it has been opened.
class InvoiceList : public TChildCore {
public:
    explicit InvoiceList(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_TRAN";
        FNameField = "INVOICENO";
        FFilterField = "INVOICEDATE";
    }
};

// Three invoices that differ in customer, date, total and reference, so each condition picks its
// own subset. A change to these rows changes the expected lists of nearly all the tests below.
class Search : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    void SetUp() override {
        // The registry is one shared instance that outlives each TestDb. It is cleared before and
        // after every test, so that a lookup definition changed in one test, as RESULTFIELD is
        // below, cannot reach the next.
        TLookupRegistry::Instance().Clear();
        t.exec("INSERT INTO AR_ACCT (ID, NAME, NICKNAME) VALUES (101, 'Acme Ltd', 'AC')");
        t.exec("INSERT INTO AR_ACCT (ID, NAME, NICKNAME) VALUES (102, 'O''Brien & Co', 'OB')");
        t.exec("INSERT INTO AR_ACCT (ID, NAME, NICKNAME) VALUES (103, 'Zeta', 'ZZ-top')");
        // The references ab'c and abc differ only by the quote: a search that lost the quote would
        // find INV-3 in place of INV-1.
        invoice(1, "INV-1", 101, "2026-01-05", "100", "ab'c");
        invoice(2, "INV-2", 102, "2026-02-10", "250.5", "xyz");
        invoice(3, "INV-3", 103, "2026-03-01", "50", "abc");
    }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
    void invoice(int id, const QString& no, int cust, const QString& date, const QString& total, const QString& ref) {
        t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, INVOICEDATE, "
               "AMTTOTAL, REF1) VALUES (?, 220, ?, 1, ?, ?, ?, ?)",
               {id, no, cust, QDate::fromString(date, Qt::ISODate), total, ref});
    }
    // The list opened empty, as the search panel opens it: the column set and field lists exist.
    std::unique_ptr<InvoiceList> list() {
        auto f = std::make_unique<InvoiceList>(*t.dm);
        f->OpenMasterWhere("ID IS NULL");
        return f;
    }
    // Reads the rows the dataset shows at the moment, so an active quick filter counts. The quick
    // filter tests depend on that.
    static QStringList numbers(const TChildCore& f) {
        QStringList out;
        const int fi = f.Child_CDS.FieldIndex("INVOICENO");
        for (int i = 0; i < f.Child_CDS.RecordCount(); ++i) out << f.Child_CDS.ValueAt(i, fi).toString();
        // Sorted because no search here asks for an order; expected lists must therefore be
        // written in sorted order too.
        out.sort();
        return out;
    }
};

// A search with condition 1 only. The rest keeps its defaults, which the saved row test below
// shows as ANDOR 'IGNORE' and an empty second condition.
TSearch one(const QString& field, const QString& sign, const QString& value) {
    TSearch s;
    s.C1 = {field, sign, value};
    return s;
}
TSearch two(TSearchCondition a, const QString& andOr, TSearchCondition b) {
    TSearch s;
    s.C1 = std::move(a);
    s.AndOr = andOr;
    s.C2 = std::move(b);
    return s;
}

}  // namespace

TEST_F(Search, ConditionsFindTheirRows) {
    struct Case {
        const char* what;
        TSearch search;
        QStringList found;
    };
    // The values are chosen to show a wrong comparison. As text, "50" sorts after "100", so a
    // total compared as text would let INV-3 into the >= 100 case. NOT LIKE cme drops only Acme
    // Ltd, since the pattern matches anywhere in the name.
    const Case cases[] = {
        {"quote in a value", one("REF1", "LIKE", "ab'c"), {"INV-1"}},
        {"a value cannot close its literal", one("REF1", "=", "x' OR '1'='1"), {}},
        {"lookup, one result column", one("AR_ACCT_ID_LOOKUP", "=", "O'Brien & Co"), {"INV-2"}},
        {"lookup, not contains", one("AR_ACCT_ID_LOOKUP", "NOT LIKE", "cme"), {"INV-2", "INV-3"}},
        {"numeric compared as a number", one("AMTTOTAL", ">=", "100"), {"INV-1", "INV-2"}},
        {"date compared as a date", one("INVOICEDATE", ">", "2026-02-01"), {"INV-2", "INV-3"}},
        {"and", two({"AMTTOTAL", ">", "60"}, "AND", {"REF1", "LIKE", "x"}), {"INV-2"}},
        {"or", two({"INVOICENO", "=", "INV-1"}, "OR", {"AMTTOTAL", "<", "60"}), {"INV-1", "INV-3"}},
        {"ignore leaves condition 2 out", two({"INVOICENO", "=", "INV-1"}, "IGNORE", {"REF1", "=", "zzz"}), {"INV-1"}},
    };
    // One form runs all the cases, so each search has to replace the rows of the one before it,
    // also after the second case has found nothing.
    auto f = list();
    for (const Case& c : cases) {
        const bool found = SearchRecords(*f, c.search);
        // The return value says whether any row was found, which is checked apart from the rows
        // themselves.
        EXPECT_EQ(found, !c.found.isEmpty()) << c.what;
        EXPECT_EQ(numbers(*f), c.found) << c.what;
    }
}

TEST_F(Search, TheQueryTextShowsTheValuesAsLiterals) {
    auto f = list();
    const TSearchFields fields{f->FTableName, f->FFilterFieldNames, f->FLookupFieldsArray};
    const TSearchWhere w = BuildSearchWhere(one("REF1", "LIKE", "ab'c"), fields);
    // The display text doubles the quote, as a literal in SQL needs; the bound value keeps the
    // text as typed and gains only the % signs of LIKE.
    EXPECT_EQ(w.DisplayText, "\"REF1\" LIKE '%ab''c%'");
    EXPECT_EQ(w.Binds, QVariantList{"%ab'c%"});
    EXPECT_EQ(BuildSearchWhere(one("AR_ACCT_ID_LOOKUP", "=", "abc"), fields).DisplayText,
              "\"AR_ACCT_ID\" IN (SELECT ID FROM AR_ACCT WHERE \"NAME\" = 'abc')");
}

TEST_F(Search, ALookupWithSeveralResultColumnsMatchesAnyOfThem) {
    // Changed before list() builds and opens the form, so that the form's lookup array already
    // carries both columns, in this order.
    t.exec("UPDATE SYS_OBJECT SET RESULTFIELD='NICKNAME,NAME' WHERE OBJECT='AR_TRAN' AND FIELD='AR_ACCT_ID'");
    auto f = list();
    const TSearch byNick = one("AR_ACCT_ID_LOOKUP", "LIKE", "ZZ");
    EXPECT_EQ(BuildSearchWhere(byNick, {f->FTableName, f->FFilterFieldNames, f->FLookupFieldsArray}).DisplayText,
              "\"AR_ACCT_ID\" IN (SELECT ID FROM AR_ACCT WHERE \"NICKNAME\" LIKE '%ZZ%' OR \"NAME\" LIKE '%ZZ%')");
    // ZZ occurs only in the nickname ZZ-top and Acme only in a customer's name, so the two
    // searches together prove that either column is enough for a match.
    ASSERT_TRUE(SearchRecords(*f, byNick));
    EXPECT_EQ(numbers(*f), QStringList{"INV-3"});
    ASSERT_TRUE(SearchRecords(*f, one("AR_ACCT_ID_LOOKUP", "LIKE", "Acme")));
    EXPECT_EQ(numbers(*f), QStringList{"INV-1"});
}

TEST_F(Search, AMalformedNumberReportsTheQueryAndLeavesTheListClosed) {
    auto f = list();
    try {
        SearchRecords(*f, one("AMTTOTAL", "=", "abc"));
        // FAIL leaves the test at once, so the check on the closed list is reached only after the
        // expected error.
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("SELECT * FROM AR_TRAN WHERE \"AMTTOTAL\" = 'abc'\n\n" + MismatchedTypeText +
                                           ": "))
            << e.message().toStdString();
    }
    // A failed search may not leave earlier rows on show as if they were its result.
    EXPECT_FALSE(f->Child_CDS.Active());
}

TEST_F(Search, OnlyTheFormsFieldsOperatorsAndLookupsReachTheStatement) {
    auto f = list();
    TSearchFields fields{f->FTableName, f->FFilterFieldNames, f->FLookupFieldsArray};
    // Both checks are needed for the cases to mean something: the lookup is on offer, so its
    // refusal can come only from the altered columns, and REMARKS is refused because the form does
    // not list it.
    ASSERT_TRUE(fields.Names.contains("AR_ACCT_ID_LOOKUP"));
    ASSERT_FALSE(fields.Names.contains("REMARKS"));  // not visible
    // Result columns stand in the statement as names and cannot be bound like values, so they need
    // a check of their own. The copy alters just the AR_ACCT_ID lookup and leaves the form's own
    // list intact.
    TSearchFields tampered = fields;
    for (TLookupField& l : tampered.Lookups)
        if (l.BaseFieldName == "AR_ACCT_ID") l.LookupResultFields = "NAME FROM AR_ACCT) OR (1=1";
    struct Case {
        const char* what;
        TSearch search;
        const TSearchFields* fields;
    };
    // Each case has one bad part and is otherwise valid, so the refusal can be traced to that
    // part. The second condition is checked as strictly as the first.
    const Case cases[] = {
        {"field text", one("1=1 OR REF1", "=", "x"), &fields},
        {"hidden column", one("REMARKS", "=", "x"), &fields},
        {"operator", one("REF1", "= 'x' OR 1=1 OR REF1 =", "x"), &fields},
        {"combination", two({"REF1", "=", "x"}, "OR 1=1 OR", {"REF1", "=", "x"}), &fields},
        {"second field", two({"REF1", "=", "x"}, "OR", {"ID", "=", "1"}), &fields},
        {"lookup result columns", one("AR_ACCT_ID_LOOKUP", "=", "x"), &tampered},
    };
    // The error comes while the condition is being built, before any statement has been run.
    for (const Case& c : cases) EXPECT_THROW(BuildSearchWhere(c.search, *c.fields), DbError) << c.what;
}

TEST_F(Search, ASearchKeepsTheFormsStandingRestriction) {
    t.exec("INSERT INTO SYS_USER_TODO (SYS_USER_ID, SUBJECT) VALUES (0, 'call mine')");
    t.exec("INSERT INTO SYS_USER_TODO (SYS_USER_ID, SUBJECT) VALUES (1, 'call theirs')");
    TChildCore todo(*t.dm);
    todo.FTableName = "SYS_USER_TODO";
    todo.SetMasterRestriction("SYS_USER_ID=?", {0});
    todo.OpenMasterWhere("ID IS NULL");
    // AND binds tighter than OR in SQL. Without brackets round the search, "SYS_USER_ID=0 AND call
    // OR theirs" would let in the other user's row through its second half; with them only one row
    // is left.
    ASSERT_TRUE(SearchRecords(todo, two({"SUBJECT", "LIKE", "call"}, "OR", {"SUBJECT", "LIKE", "theirs"})));
    ASSERT_EQ(todo.Child_CDS.RecordCount(), 1);
    EXPECT_EQ(todo.Child_CDS.Value("SUBJECT").toString(), "call mine");
}

TEST_F(Search, SavedRowsAreStoredReadAndDeletedByName) {
    // A fixed moment, so that the stored VALUE1_DATE can be compared exactly.
    const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9));
    InsertSysFilter(t.db(), SearchFilterRow("AR_TRAN", "Big ones", one("AMTTOTAL", ">", "100"), now));
    InsertSysFilter(t.db(), SearchFilterRow("AR_TRAN", "Acme or x",
                                            two({"AR_ACCT_ID_LOOKUP", "LIKE", "Acme"}, "OR", {"REF1", "=", "x"}), now));
    InsertSysFilter(t.db(), SearchFilterRow("AR_ACCT", "Other table", one("NAME", "=", "x"), now));
    // The names come in the order they were saved, not alphabetically, and the filter of AR_ACCT
    // stays out.
    EXPECT_EQ(SysFilterNames(t.db(), "AR_TRAN"), (QStringList{"Big ones", "Acme or x"}));
    // Unused parts are stored as empty text and not as NULL: a comparison such as FIELD2='' is not
    // true for NULL, and the count would then be 0.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_FILTER WHERE NAME='Big ones' AND FIELD2='' AND SIGN2='' AND "
                      "VALUE2_VARCHAR='' AND ANDOR='IGNORE' AND SYS_TREEVIEW_ID=-9999 AND ENABLED=1 AND "
                      "VALUE1_BOOLEAN=1 AND VALUE2_BOOLEAN=1 AND VALUE1_INT=0 AND LOADORDER=0 AND VALUE1_DATE=?",
                      {now.date()}),
              1);
    const auto row = ReadSysFilter(t.db(), "AR_TRAN", "Acme or x");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Field1, "AR_ACCT_ID_LOOKUP");
    EXPECT_EQ(row->AndOr, "OR");
    EXPECT_EQ(row->Value2, "x");
    // Unlike the stored name, the check for a taken name ignores case. It looks within one table
    // only, so the name saved for AR_ACCT is still free for AR_TRAN.
    EXPECT_TRUE(SysFilterNameTaken(t.db(), "AR_TRAN", "BIG ONES"));
    EXPECT_FALSE(SysFilterNameTaken(t.db(), "AR_TRAN", "Other table"));
    DeleteSysFilter(t.db(), "AR_TRAN", "Big ones");
    EXPECT_EQ(SysFilterNames(t.db(), "AR_TRAN"), QStringList{"Acme or x"});
    EXPECT_FALSE(ReadSysFilter(t.db(), "AR_TRAN", "Big ones"));
}

TEST_F(Search, QuickDateFiltersKeepTheirRowsOnASundayAndOnAMonthsFirstDay) {
    invoice(4, "SUN-MON", 101, "2026-12-07", "1", "");     // Monday of the week of Sunday 13 December
    invoice(5, "SUN-SUN", 101, "2026-12-13", "1", "");
    invoice(6, "SUN-PREV", 101, "2026-12-06", "1", "");    // the Sunday before
    invoice(7, "NOV-30", 101, "2026-11-30", "1", "");      // Monday of the week of 1 December
    invoice(8, "DEC-01", 101, "2026-12-01", "1", "");
    auto f = list();
    f->OpenMasterWhere("INVOICENO LIKE 'SUN-%' OR INVOICENO IN ('NOV-30', 'DEC-01')");
    struct Case {
        QDate today;
        int tag;
        QStringList found;
    };
    // A week starts on Monday and has no upper limit. For Sunday 13 December it starts on the 7th,
    // so the 6th drops out; for Tuesday 1 December it starts on 30 November, and the later rows of
    // 6, 7 and 13 December stay. The month likewise starts on its first day, which drops 30
    // November.
    const Case cases[] = {
        {QDate(2026, 12, 13), QuickFilterToday, {"SUN-SUN"}},
        {QDate(2026, 12, 13), QuickFilterWeek, {"SUN-MON", "SUN-SUN"}},
        {QDate(2026, 12, 1), QuickFilterWeek, {"DEC-01", "NOV-30", "SUN-MON", "SUN-PREV", "SUN-SUN"}},
        {QDate(2026, 12, 1), QuickFilterMonth, {"DEC-01", "SUN-MON", "SUN-PREV", "SUN-SUN"}},
        {QDate(2026, 12, 1), QuickFilterNone, {"DEC-01", "NOV-30", "SUN-MON", "SUN-PREV", "SUN-SUN"}},
    };
    for (const Case& c : cases) {
        // The rows are loaded once and each call replaces the filter before it, so the last case,
        // without a filter, must bring back all five.
        ApplyDateQuickFilter(f->Child_CDS, "INVOICEDATE", "x", {}, {}, c.tag, c.today);
        EXPECT_EQ(numbers(*f), c.found) << c.today.toString(Qt::ISODate).toStdString() << " " << c.tag;
    }
}

TEST_F(Search, AQuickFilterStaysWhenTheListIsOpenedAgainAndTakesTheStandingFilter) {
    auto f = list();
    EXPECT_EQ(ApplyDateQuickFilter(f->Child_CDS, "INVOICEDATE", "This Month's New Invoices", {}, {}, QuickFilterMonth,
                                   QDate(2026, 2, 20)),
              "Filtered By: This Month's New Invoices");
    // The filter was set while the list was empty and has to apply to the rows loaded now. From 1
    // February on, INV-1 drops out, while INV-3 of March stays because there is no upper limit.
    f->OpenMasterWhere("1=1");
    EXPECT_EQ(numbers(*f), (QStringList{"INV-2", "INV-3"}));
    EXPECT_EQ(RecordCountText(f->Child_CDS), "Record Count: 2");
    const int ref = f->Child_CDS.FieldIndex("REF1");
    const auto standing = [ref](const TRowRef& r) { return r.value(ref).toString().startsWith("ab'"); };
    // A row must pass both filters. The week starts on Monday 5 January and all three dates pass,
    // so the reference alone narrows the list to INV-1. The standing filter's text is added to the
    // caption.
    EXPECT_EQ(ApplyDateQuickFilter(f->Child_CDS, "INVOICEDATE", "This Week", "Ref ab'", standing, QuickFilterWeek,
                                   QDate(2026, 1, 7)),
              "Filtered By: This Week Ref ab'");
    EXPECT_EQ(numbers(*f), QStringList{"INV-1"});
    // With this field name there is no date to filter on: the label Today is dropped from the
    // caption, and the earlier date and standing filters are both taken off.
    EXPECT_EQ(ApplyDateQuickFilter(f->Child_CDS, "NOT APPLICABLE", "Today", {}, {}, QuickFilterToday), "Filtered By: ");
    EXPECT_FALSE(f->Child_CDS.Filtered());
    EXPECT_EQ(numbers(*f).size(), 3);
    f->Child_CDS.Close();
    // A closed list shows no number at all, which keeps it apart from an open list with 0 rows.
    EXPECT_EQ(RecordCountText(f->Child_CDS), "Record Count: ");
}
