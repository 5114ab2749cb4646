// Cascading delete without the dialog: the SYS_DEPENDENCY rules of a parent, the sections they
// produce, and the record form's delete with the dependents in one transaction, over the real
// customer, invoice and receipt tables.
#include "core/DbError.h"
#include "records/uChildCore.h"
#include "records/uDelete.h"
#include "sales/uArTranSave.h"
#include "sales/uCBTranCore.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// The ID that customerFixture gives to Acme. The SQL texts write 510 out, so both have to change
// together.
constexpr int kCustomer = 510;

// The least a record form needs here: a table and the field whose value names the record in the
// delete question, as in "Are you sure to delete: Acme". It has no line table.
class CustomerCore : public TChildCore {
public:
    explicit CustomerCore(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_ACCT";
        FNameField = "NAME";
        FTVShow = true;
    }
};

// Besides its own table it names the table of its lines, the column that ties a line to its
// invoice, and the column with the line number.
class InvoiceCore : public TChildCore {
public:
    explicit InvoiceCore(TdmMain& dm) : TChildCore(dm) {
        FTableName = "AR_TRAN";
        FNameField = "INVOICENO";
        FTVShow = true;
        FSubTableName = "AR_TRANITEM";
        FSubLinkField = "AR_TRAN_ID";
        FSubLineField = "LINE";
    }
};

// Built like the invoice form. CB_TRANITEM holds two references: CB_TRAN_ID to its own receipt,
// which is the link used here, and AR_TRAN_ID to the invoice being paid.
class ReceiptCore : public TChildCore {
public:
    explicit ReceiptCore(TdmMain& dm) : TChildCore(dm) {
        FTableName = "CB_TRAN";
        FNameField = "TRANNO";
        FTVShow = true;
        FSubTableName = "CB_TRANITEM";
        FSubLinkField = "CB_TRAN_ID";
        FSubLineField = "LINE";
    }
};

// Customer 510 (folder 205) with two invoices, one receipt and one shop order; customer 511 has
// one invoice of its own. The customer's shipped rules are replaced by each test's.
void customerFixture(TestDb& t) {
    // Removes the shipped rules for customers, so that only those added with rule() apply. A test
    // of the shipped rules must not call this function.
    t.exec("DELETE FROM SYS_DEPENDENCY WHERE PTABLE='AR_ACCT'");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (510, 205, 'Acme')");
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (511, 205, 'Bolt')");
    // INV-B goes in before INV-A, with the lower ID and the later date, so that a list sorted by
    // the shown columns differs from one in order of insertion.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID) VALUES (810, 'INV-B', '2024-03-02', 510)");
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID) VALUES (811, 'INV-A', '2024-03-01', 510)");
    // Belongs to the other customer and must survive each delete of Acme; it would catch a delete
    // that reaches too far.
    t.exec("INSERT INTO AR_TRAN (ID, INVOICENO, INVOICEDATE, AR_ACCT_ID) VALUES (812, 'INV-C', '2024-03-03', 511)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, TRANDATE, AR_ACCT_ID) VALUES (900, 'R1', '2024-03-05', 510)");
    t.exec("INSERT INTO SO_ORDER (ID, ORDERNO, ORDERDATE, AR_ACCT_ID) VALUES (700, 'SO-1', '2024-02-01', 510)");
}

// Adds one rule with AR_ACCT as the parent table. delType 0 deletes the dependents silently, 1
// deletes them after showing them, 2 keeps them and 3 forbids the delete. f1 and f2 are the
// columns shown, titled First and Second. The names are stored unchecked, which lets a test name a
// column that does not exist.
void rule(TestDb& t, const QString& table, const QString& title, const QString& fkey, int delType, const QString& f1,
          const QString& f2) {
    t.exec("INSERT INTO SYS_DEPENDENCY (PTABLE, TABLENAME, TABLETITLE, FKEYFIELD, DELTYPE, FNAMEFIELD1, FNAMETITLE1, "
           "FNAMEWIDTH1, FNAMEFIELD2, FNAMETITLE2, FNAMEWIDTH2) VALUES ('AR_ACCT', ?, ?, ?, ?, ?, 'First', 10, ?, 'Second', 12)",
           {table, title, fkey, delType, f1, f2});
}

// The record form's hooks as the program installs them, with the dialog replaced by what it would
// have shown: the sections are kept and the answer is given.
struct Hooks {
    // Grows with each delete that asks for confirmation; clear it before looking at the captions
    // of a single one.
    std::vector<QString> captions;
    // Whether the dialog would have opened at the last confirmation.
    bool shown = false;
    bool answer = true;
    // Called once the dependents have been read and before the answer is returned, which is the
    // time a user would spend in the dialog.
    std::function<void()> betweenDialogAndDelete;
    // The confirm callback captures this, so the object must not be copied or moved while the
    // subscription is active.
    TSubscription confirm, dependents;
    Hooks() {
        confirm = DeleteDependencyHooks().Confirm.Subscribe({}, [this](TdmMain& dm, const QString& table, const QString&, qint64 id) {
            TDeleteCore c(dm, table, id);
            shown = c.PopulateSubDependenciesNeedToShowForm();
            for (const TDependencySection& s : c.Sections) captions.push_back(s.Caption);
            if (betweenDialogAndDelete) betweenDialogAndDelete();
            // With nothing to show the delete goes ahead unasked. Otherwise it needs both a yes
            // and the absence of forbidding rows: with a DELTYPE 3 section the result is false
            // even when answer is true.
            return !shown || (answer && c.DeleteAllowed());
        });
        // Runs as part of the form's own delete, so an error thrown here also keeps the parent
        // record.
        dependents = DeleteDependencyHooks().DeleteDependents.Subscribe({}, [](TdmMain& dm, const QString& table, qint64 id) {
            DeleteSubDependencies(dm.SQLConn_Main(), table, id);
        });
    }
};

// The customer form on folder 205 with Acme current.
std::unique_ptr<CustomerCore> customerForm(TestDb& t) {
    auto f = std::make_unique<CustomerCore>(*t.dm);
    // The order matters: the tree is loaded, then its folder 205 selected so that the list holds
    // the customers, and only then can Acme be found. Locate also makes it the current row, the
    // one Child_DeleteExecute works on.
    f->LoadTree();
    SelectTreeNodeById(f->TreeView1, 205);
    EXPECT_TRUE(f->Child_CDS.Locate("ID", kCustomer));
    return f;
}

}  // namespace

// Two of the three rules find rows and give a section each. Invoices come first although their
// rule was added second. The same TDeleteCore is then filled again after the rules have changed.
TEST(CascadingDelete, SectionsCaptionsAndWhetherTheUserMustSee) {
    TestDb t;
    customerFixture(t);
    rule(t, "SO_ORDER", "Shop Orders", "AR_ACCT_ID", 2, "ORDERNO", "ORDERDATE");
    rule(t, "AR_TRAN", "Invoices", "AR_ACCT_ID", 0, "INVOICENO", "INVOICEDATE");
    // R1 refers to its customer through AR_ACCT_ID, so this rule, which looks at another column,
    // finds nothing. It therefore neither forbids the delete nor asks for a dialog until its key
    // is changed below.
    rule(t, "CB_TRAN", "Receipts", "AP_ACCT_ID", 3, "TRANNO", "TRANDATE");  // no rows: no section

    TDeleteCore c(*t.dm, "AR_ACCT", kCustomer);
    EXPECT_TRUE(c.PopulateSubDependenciesNeedToShowForm()) << "a DELTYPE 2 rule has rows";
    EXPECT_TRUE(c.DeleteAllowed());
    ASSERT_EQ(c.Sections.size(), 2u);
    EXPECT_EQ(c.Sections[0].Caption,
              "This record has the following [2] [Invoices] records belonging to it, they will be deleted as well");
    EXPECT_EQ(c.Sections[1].Caption,
              "Below [1] records in [Shop Orders] table are referencing to this record, they will be kept (reference lost)");
    // Column 0 is the hidden ID, and columns 1 and 2 are the two fields named by the rule.
    const TClientDataSet& inv = *c.Sections[0].CDS;
    EXPECT_FALSE(inv.Fields(0)->Visible()) << "ID hidden";
    EXPECT_EQ(inv.Fields(1)->DisplayLabel(), "First");
    EXPECT_EQ(inv.Fields(2)->DisplayLabel(), "Second");
    EXPECT_EQ(inv.ValueAt(0, 1).toString(), "INV-A") << "ordered by the shown columns";
    EXPECT_EQ(inv.ValueAt(1, 1).toString(), "INV-B");

    // The captions of the other two kinds; only silent deletes need no dialog.
    EXPECT_EQ(GetDelTypeName(1, 3, "To-do Items"),
              "Below [3] records in [To-do Items] table are referencing to this record, they will be deleted as well");
    EXPECT_EQ(GetDelTypeName(3, 1, "Invoices"),
              "Below [1] records in [Invoices] table are referencing to this record, deletion not allowed");
    t.exec("DELETE FROM SYS_DEPENDENCY WHERE PTABLE='AR_ACCT' AND DELTYPE=2");
    // Only the silent rule on invoices still has rows, so there is a section but no need to show
    // it. The single section also shows that each call starts afresh and does not add to the
    // previous result.
    EXPECT_FALSE(c.PopulateSubDependenciesNeedToShowForm());
    EXPECT_EQ(c.Sections.size(), 1u);
    // Now the rule finds receipt R1, and one such row is enough to demand the dialog and forbid
    // the delete.
    t.exec("UPDATE SYS_DEPENDENCY SET FKEYFIELD='AR_ACCT_ID' WHERE PTABLE='AR_ACCT' AND DELTYPE=3");
    EXPECT_TRUE(c.PopulateSubDependenciesNeedToShowForm());
    EXPECT_FALSE(c.DeleteAllowed());
}

// Each case puts at most one rule on the invoices and runs the form's delete with both questions
// answered yes. What differs is whether the dialog was needed, whether the customer went and how
// many of the two invoices remain.
TEST(CascadingDelete, RecordFormDeleteByKindOfRule) {
    struct Case {
        const char* name;
        int delType;        // of the one rule on AR_TRAN; -1 = no rule at all
        bool dialog;        // the user had to see the invoices
        bool customerGone;  // and with it the invoices (0, 1) or not (2, 3)
        int invoicesLeft;   // of the customer's two
    };
    const Case cases[] = {{"no rules", -1, false, true, 2},
                          {"silent delete", 0, false, true, 0},
                          {"delete after showing", 1, true, true, 0},
                          {"kept, reference lost", 2, true, true, 2},
                          {"forbidden", 3, true, false, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestDb t;
        ScriptedPrompt p;
        customerFixture(t);
        // Without a rule the customer goes and the invoices stay behind unmentioned, as the first
        // case expects.
        if (k.delType >= 0) rule(t, "AR_TRAN", "Invoices", "AR_ACCT_ID", k.delType, "INVOICENO", "INVOICEDATE");
        Hooks h;
        auto f = customerForm(t);
        p.confirmAnswers = {true};
        f->Child_DeleteExecute();
        // The form's own question comes up once in each case; the dialog of dependents is answered
        // by Hooks and leaves no text here.
        EXPECT_EQ(p.texts(), QStringList{"Are you sure to delete: Acme"});
        EXPECT_EQ(h.shown, k.dialog);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), k.customerGone ? 0 : 1);
        EXPECT_EQ(f->Child_CDS.Locate("ID", kCustomer), !k.customerGone);
        // The invoices are looked up by the ID of the customer even when it is gone: for DELTYPE 2
        // the two rows found show that the reference is left as it was and not set to NULL.
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AR_ACCT_ID=510"), k.invoicesLeft) << "kept with the old ID";
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AR_ACCT_ID=511"), 1) << "another customer's invoice";
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRAN"), 1) << "no rule, untouched";
    }
}

// Two answers are involved: the form's question gets a yes, the dialog of dependents a no. The no
// must stop the delete before anything is removed.
TEST(CascadingDelete, CancelledDialogDeletesNothing) {
    TestDb t;
    ScriptedPrompt p;
    customerFixture(t);
    rule(t, "AR_TRAN", "Invoices", "AR_ACCT_ID", 1, "INVOICENO", "INVOICEDATE");
    Hooks h;
    h.answer = false;
    auto f = customerForm(t);
    p.confirmAnswers = {true};
    f->Child_DeleteExecute();
    EXPECT_TRUE(h.shown);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AR_ACCT_ID=510"), 2);
    EXPECT_TRUE(f->Child_CDS.Locate("ID", kCustomer));
}

// A failure after some dependents went: the receipts table refuses deletes, or a rule names a
// column that does not exist. Nothing may stay deleted.
TEST(CascadingDelete, FailureHalfWayKeepsEverything) {
    struct Case {
        const char* name;
        // Null when the case needs no change to the schema and fails through its fkey alone.
        const char* setup;
        const char* fkey;
    };
    const Case cases[] = {
        {"refusing trigger", "CREATE TRIGGER T_NO_DELETE FOR CB_TRAN BEFORE DELETE AS BEGIN EXCEPTION E_NO_DELETE; END",
         "AR_ACCT_ID"},
        {"missing column", nullptr, "NO_SUCH_COLUMN"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestDb t;
        ScriptedPrompt p;
        customerFixture(t);
        // A line below one of the invoices, to check that whatever goes along with an invoice
        // comes back as well.
        t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC) VALUES (810, 1, 'line')");
        if (k.setup) {
            // The exception has to exist before the trigger that raises it can be created.
            t.exec("CREATE EXCEPTION E_NO_DELETE 'receipts stay'");
            t.exec(k.setup);
        }
        rule(t, "AR_TRAN", "Invoices", "AR_ACCT_ID", 0, "INVOICENO", "INVOICEDATE");  // runs first
        rule(t, "CB_TRAN", "Receipts", k.fkey, 1, "TRANNO", "TRANDATE");
        Hooks h;
        auto f = customerForm(t);
        // The dialog's own reading of a broken rule fails too; let it through to the delete.
        h.confirm.Reset();
        p.confirmAnswers = {true};
        // By the time the receipts fail, the rule on invoices has already been carried out. The
        // counts below hold only if that work is rolled back with the rest.
        EXPECT_THROW(f->Child_DeleteExecute(), DbError);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN WHERE AR_ACCT_ID=510"), 2) << "the invoices came back";
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM"), 1);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRAN"), 1);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 1);
        EXPECT_TRUE(f->Child_CDS.Locate("ID", kCustomer)) << "the form still holds the row";
        // The dataset must not keep the failed delete as a change still waiting to be saved.
        EXPECT_EQ(f->Child_CDS.ChangeCount(), 0);
    }
}

// The dialog's reading of the rules is not the last word: the delete checks forbidding rules again
// when it runs. An invoice that appears in between must stop it and undo the receipts already
// deleted.
TEST(CascadingDelete, ForbiddingRowsAddedAfterTheDialogRefuseTheDelete) {
    TestDb t;
    ScriptedPrompt p;
    customerFixture(t);
    // Moves both of Acme's invoices to the other customer, so the forbidding rule has no rows when
    // the dialog's check is made.
    t.exec("UPDATE AR_TRAN SET AR_ACCT_ID=511 WHERE AR_ACCT_ID=510");
    rule(t, "AR_TRAN", "Invoices", "AR_ACCT_ID", 3, "INVOICENO", "INVOICEDATE");
    rule(t, "CB_TRAN", "Receipts", "AR_ACCT_ID", 0, "TRANNO", "TRANDATE");
    Hooks h;
    // Another workstation invoices the customer while the dialog is open.
    h.betweenDialogAndDelete = [&t] {
        // A second connection, so the new invoice comes from outside the transaction of the form.
        QSqlDatabase other = t.secondConnection("other");
        ExecSql(other, "INSERT INTO AR_TRAN (ID, INVOICENO, AR_ACCT_ID) VALUES (820, 'INV-NEW', 510)");
    };
    auto f = customerForm(t);
    p.confirmAnswers = {true};
    // Written as try and catch because the message is checked as well. It is the same sentence the
    // dialog uses for a forbidding section.
    try {
        f->Child_DeleteExecute();
        ADD_FAILURE() << "the delete went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Below [1] records in [Invoices] table are referencing to this record, deletion not allowed");
    }
    EXPECT_FALSE(h.shown) << "nothing forbade it when the user looked";
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM CB_TRAN WHERE AR_ACCT_ID=510"), 1) << "the silent delete rolled back";
    EXPECT_TRUE(f->Child_CDS.Locate("ID", kCustomer));
}

TEST(CascadingDelete, ReservedWordColumnsAndNamesFromTheRules) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("INSERT INTO SYS_USER (ID, CODE, NAME) VALUES (30, 'u30', 'Temp')");
    // LEVEL and ACTION need quotes as column names. This row has the higher level and goes in
    // first, so the expected order, Action List at level 0 and then Invoices at level 1, can only
    // come from sorting.
    t.exec("INSERT INTO SYS_USER_ACCESS (SYS_USER_ID, \"LEVEL\", \"ACTION\", VISIBLE) VALUES (30, 1, 'Invoices', 0)");
    t.exec("INSERT INTO SYS_USER_ACCESS (SYS_USER_ID, \"LEVEL\", \"ACTION\", VISIBLE) VALUES (30, 0, 'Action List', 0)");
    // The shipped rule shows LEVEL and ACTION, both reserved words.
    TDeleteCore c(*t.dm, "SYS_USER", 30);
    // False because the rule deletes silently; the section is built all the same.
    EXPECT_FALSE(c.PopulateSubDependenciesNeedToShowForm());
    ASSERT_EQ(c.Sections.size(), 1u);
    const TClientDataSet& access = *c.Sections[0].CDS;
    EXPECT_EQ(access.Fields(2)->FieldName(), "ACTION");
    EXPECT_EQ(access.ValueAt(0, 2).toString(), "Action List");
    EXPECT_EQ(access.ValueAt(1, 2).toString(), "Invoices");
    // Called without a form, so the transaction has to be supplied here.
    RunInMainTransaction(*t.dm, [](const QSqlDatabase& db) { DeleteSubDependencies(db, "SYS_USER", 30); });
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_USER_ACCESS WHERE SYS_USER_ID=30"), 0);

    // A rule is data: a name that is not a plain SQL name never reaches a statement.
    t.exec("INSERT INTO SYS_DEPENDENCY (PTABLE, TABLENAME, TABLETITLE, FKEYFIELD, DELTYPE, FNAMEFIELD1, FNAMEFIELD2) "
           "VALUES ('SYS_USER', 'SYS_USER_TODO', 'x', 'SYS_USER_ID=0 OR 1', 0, 'SUBJECT', 'DUEDATE')");
    // Pasted into a condition for user 30, the rule's key would read SYS_USER_ID=0 OR 1=30 and
    // match this row of user 0. The name must be refused both when the dependents are read and
    // when they are deleted.
    t.exec("INSERT INTO SYS_USER_TODO (SYS_USER_ID, SUBJECT) VALUES (0, 'keep me')");
    EXPECT_THROW(c.PopulateSubDependenciesNeedToShowForm(), DbError);
    EXPECT_THROW(RunInMainTransaction(*t.dm, [](const QSqlDatabase& db) { DeleteSubDependencies(db, "SYS_USER", 30); }),
                 DbError);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_USER_TODO"), 1);
}

// The shipped rules: a customer, its invoices and its receipts go only in an order that leaves
// no row pointing at a deleted one.
TEST(CascadingDelete, ShippedRulesLeaveNothingOrphaned) {
    // Does not use customerFixture, which would remove the customer rules under test.
    TestDb t;
    ScriptedPrompt p;
    Hooks h;
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (510, 205, 'Acme')");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_TRANTYPE_ID, AR_ACCT_ID, AMTTOTAL) "
           "VALUES (810, 220, 'INV-1', 1, 510, 100)");
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, ITEMDESC) VALUES (810, 1, 'goods')");
    t.exec("INSERT INTO CB_TRAN (ID, SYS_TREEVIEW_ID, TRANNO, AR_ACCT_ID) VALUES (900, 240, 'R1', 510)");
    // Ties the receipt to the invoice, so the invoice cannot go while this line exists.
    t.exec("INSERT INTO CB_TRANITEM (CB_TRAN_ID, LINE, AR_TRAN_ID, AMOUNT) VALUES (900, 1, 810, 60)");
    UpdateInvoiceAmtPaid(*t.dm, 810);
    // Adds up the rows that point at a missing parent: invoices and receipts without their
    // customer, invoice lines without their invoice, and receipt lines without their receipt or
    // the invoice they pay. Counts cannot be negative, so 0 means that none of the four has any. A
    // receipt without a customer is allowed, while an invoice without one is counted.
    const auto orphans = [&t] {
        return t.count("SELECT COUNT(*) FROM AR_TRAN WHERE NOT EXISTS (SELECT 1 FROM AR_ACCT A WHERE A.ID=AR_TRAN.AR_ACCT_ID)") +
               t.count("SELECT COUNT(*) FROM CB_TRAN WHERE AR_ACCT_ID IS NOT NULL AND "
                        "NOT EXISTS (SELECT 1 FROM AR_ACCT A WHERE A.ID=CB_TRAN.AR_ACCT_ID)") +
               t.count("SELECT COUNT(*) FROM AR_TRANITEM WHERE NOT EXISTS (SELECT 1 FROM AR_TRAN I WHERE I.ID=AR_TRAN_ID)") +
               t.count("SELECT COUNT(*) FROM CB_TRANITEM WHERE NOT EXISTS (SELECT 1 FROM CB_TRAN R WHERE R.ID=CB_TRAN_ID) "
                        "OR (AR_TRAN_ID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM AR_TRAN I WHERE I.ID=AR_TRAN_ID))");
    };
    auto customers = customerForm(t);
    // The forms are opened on the folders into which the rows were inserted, 220 for the invoice
    // and 240 for the receipt, so that each can find its record.
    InvoiceCore invoices(*t.dm);
    invoices.LoadTree();
    SelectTreeNodeById(invoices.TreeView1, 220);
    ReceiptCore receipts(*t.dm);
    receipts.LoadTree();
    SelectTreeNodeById(receipts.TreeView1, 240);

    // The customer has invoices and receipts; the invoice has a receipt line.
    p.confirmAnswers = {true};
    // The question is answered yes and the dialog too, yet the forbidding sections still stop the
    // delete.
    customers->Child_DeleteExecute();
    EXPECT_TRUE(h.shown);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 1) << "forbidden rows cannot be confirmed past";
    // The attempt on the customer has already added its captions, and only those of the invoice
    // are compared next.
    h.captions.clear();
    p.confirmAnswers = {true};
    invoices.Child_DeleteExecute();
    EXPECT_EQ(h.captions, std::vector<QString>(
                              {"This record has the following [1] [Invoice Lines] records belonging to it, they will be deleted as well",
                               "Below [1] records in [Receipt Lines] table are referencing to this record, deletion not allowed"}));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRAN"), 1);
    EXPECT_EQ(orphans(), 0);

    // Receipt first, then the invoice, then the customer.
    for (TChildCore* f : {static_cast<TChildCore*>(&receipts), static_cast<TChildCore*>(&invoices), static_cast<TChildCore*>(customers.get())}) {
        p.confirmAnswers = {true};
        // Picks the record that belongs to the form: 900 for the receipt, 810 for the invoice, 510
        // for the customer. It is fatal because the delete works on the current row.
        ASSERT_TRUE(f->Child_CDS.Locate("ID", f == customers.get() ? 510 : f == &invoices ? 810 : 900));
        f->Child_DeleteExecute();
        // Checked after each delete and not just at the end, since a later one could remove a row
        // that was left dangling in between.
        EXPECT_EQ(orphans(), 0);
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE ID=510"), 0);
    // No line was deleted directly, so both tables being empty shows that lines go together with
    // their invoice or receipt.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_TRANITEM") + t.count("SELECT COUNT(*) FROM CB_TRANITEM"), 0);
}
