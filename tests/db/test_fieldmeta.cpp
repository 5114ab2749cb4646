// The column set of a record-form dataset built from SYS_OBJECT, lookup columns and the shared
// lookup datasets, on a real database.
#include "core/DbError.h"
#include "data/uClientDataSet.h"
#include "records/uFieldMeta.h"
#include "tests/common/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Receives what PopulateCDSWithLookupFields reports besides the fields themselves, and counts how
// often each of its two callbacks runs.
struct Built {
    std::vector<TLookupField> lookups;
    QString orderBy;
    QStringList titles, names;
    int layoutDeletes = 0, filterLoads = 0;
    // The target holds pointers to this object's members and lambdas that capture this, so the
    // object must stay alive and in place for as long as the target is used.
    TColumnSetTarget target() {
        TColumnSetTarget t;
        t.Lookups = &lookups;
        t.OrderByField = &orderBy;
        t.FilterTitles = &titles;
        t.FilterNames = &names;
        t.DeleteGridLayout = [this] { ++layoutDeletes; };
        t.FilterLoad = [this] { ++filterLoads; };
        return t;
    }
};

QStringList visibleFields(const TClientDataSet& ds) {
    QStringList out;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i)->Visible()) out << ds.Fields(i)->FieldName();
    return out;
}

// The order matters: the connection and query are set first, the column set is built from them,
// and only then is the dataset opened. The where text goes to the end of the statement, so callers
// may add an ORDER BY to it. fill asks for the filter lists and changed reports an altered table.
void openMaster(TestDb& t, TClientDataSet& ds, const QString& table, const QString& where, Built& b,
                bool fill = true, bool changed = false) {
    ds.SetConnection(t.db());
    ds.SetCommandText("SELECT * FROM " + table + " WHERE " + where);
    auto target = b.target();
    PopulateCDSWithLookupFields(*t.dm, ds, table, fill, changed, target);
    ds.Open();
}

}  // namespace

class FieldMeta : public ::testing::Test {
protected:
    // Building columns registers lookup datasets in a process-wide registry. Clearing it before
    // and after each test keeps one test from finding datasets bound to another's database.
    void SetUp() override { TLookupRegistry::Instance().Clear(); }
    void TearDown() override { TLookupRegistry::Instance().Clear(); }
};

TEST_F(FieldMeta, InvoiceColumnSetFromMetadata) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME, SYS_TREEVIEW_ID) VALUES (7, 'Acme Ltd', 205)");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, AR_ACCT_ID, AR_TRANTYPE_ID, SYS_USER_ID, AMTTOTAL, XRATE) "
           "VALUES (1, 220, 'INV1', 7, 2, 0, 1234.5, 1.25)");
    TClientDataSet ds;
    Built b;
    openMaster(t, ds, "AR_TRAN", "SYS_TREEVIEW_ID=220", b);

    // Titles, visibility and formats.
    EXPECT_EQ(ds.FieldByName("INVOICENO")->DisplayLabel(), "Invoice No.");
    EXPECT_FALSE(ds.FieldByName("ID")->Visible());
    EXPECT_FALSE(ds.FieldByName("REMARKS")->Visible());
    EXPECT_EQ(ds.FieldByName("AMTTOTAL")->DisplayFormat(), "#,##0.00");
    // The format adds the thousands separator and a second decimal, so 1234.5 becomes "1,234.50".
    // The rate 1.25 is shown with four decimals by its own format.
    EXPECT_EQ(RecordDisplayText(*ds.FieldByName("AMTTOTAL"), ds.Value("AMTTOTAL")), "1,234.50");
    EXPECT_EQ(RecordDisplayText(*ds.FieldByName("XRATE"), ds.Value("XRATE")), "1.2500");
    EXPECT_EQ(ds.FieldByName("INVOICEDATE")->DefaultExpression(), "TODAY");
    EXPECT_EQ(ds.FieldByName("INVOICENO")->DefaultExpression(), "");
    EXPECT_TRUE(ds.FieldByName("INVOICENO")->DisplayFormat().isEmpty()) << "formats go to numbers and dates only";

    // A lookup column follows its hidden key column and shows the looked-up text.
    const int key = ds.FieldIndex("AR_ACCT_ID");
    EXPECT_FALSE(ds.Fields(key)->Visible());
    // Takes the column by position, not by name, because its place right after the key is part of
    // what is tested.
    TField* cust = ds.Fields(key + 1);
    EXPECT_EQ(cust->FieldName(), "AR_ACCT_ID_LOOKUP");
    EXPECT_EQ(cust->FieldKind(), TFieldKind::Lookup);
    EXPECT_EQ(cust->DisplayLabel(), "Customer");
    EXPECT_EQ(cust->AsString(), "Acme Ltd");
    EXPECT_EQ(ds.FieldByName("AR_TRANTYPE_ID_LOOKUP")->AsString(), "Credit Note");
    EXPECT_EQ(ds.FieldByName("SYS_USER_ID_LOOKUP")->AsString(), "Administrator");
    // SYS_TAX_ID_1 is hidden in the metadata. Its key column would be hidden anyway, so the
    // setting shows in the lookup column.
    EXPECT_FALSE(ds.FieldByName("SYS_TAX_ID_1_LOOKUP")->Visible()) << "VISIBLE 0 hides the lookup column too";

    // Lookup entries, default sort, filter field lists at matching positions.
    const int i = GetLookupFieldIndexByLookupFieldName(b.lookups, "AR_TRAN", "AR_ACCT_ID_LOOKUP");
    // Must be fatal: the function returns -1 when nothing is found, and the cast below would turn
    // that into a huge index.
    ASSERT_GE(i, 0);
    const TLookupField& l = b.lookups[static_cast<size_t>(i)];
    EXPECT_EQ(l.BaseFieldName, "AR_ACCT_ID");
    EXPECT_EQ(l.LookupTableName, "AR_ACCT");
    EXPECT_EQ(l.LookupResultFields, "NAME");
    EXPECT_EQ(l.LookupCDSComponentName, "AR_ACCT_ID_LOOKUP_CDS");
    // The table name is part of the search, so the same lookup field name under another table is
    // not a match.
    EXPECT_EQ(GetLookupFieldIndexByLookupFieldName(b.lookups, "AR_TRANITEM", "AR_ACCT_ID_LOOKUP"), -1);
    EXPECT_EQ(b.orderBy, "INVOICENO");
    // The two lists are parallel: the position of a title in one gives the field name in the
    // other. A lookup column is listed under its own name, so a filter on "Customer" works on the
    // looked-up text and not on the key.
    ASSERT_EQ(b.titles.size(), b.names.size());
    EXPECT_EQ(b.names.at(b.titles.indexOf("Customer")), "AR_ACCT_ID_LOOKUP");
    EXPECT_EQ(b.names.at(b.titles.indexOf("Invoice No.")), "INVOICENO");
    // REMARKS is hidden, and hidden columns are not offered for filtering.
    EXPECT_FALSE(b.names.contains("REMARKS"));
    EXPECT_EQ(b.filterLoads, 1);
    // The saved grid layout is dropped only when the caller reports a changed table, which this
    // call does not.
    EXPECT_EQ(b.layoutDeletes, 0);
}

TEST_F(FieldMeta, MultiColumnLookupAndNullParts) {
    QString col;
    // A single result column is selected as it is, and col returns the name under which the text
    // can be read.
    EXPECT_EQ(LookupCDSQuery("AR_ACCT", "NAME", col), "SELECT ID,NAME FROM AR_ACCT ORDER BY ID");
    EXPECT_EQ(col, "NAME");
    // With several columns, each NULL becomes an empty text, since joining with NULL would make
    // the whole result NULL. A blank follows each part, and the joined text takes the name of the
    // first column, which is what col then returns.
    EXPECT_EQ(LookupCDSQuery("IC_ITEM", "ITEMNO,NAME", col),
              "SELECT ID, CASE WHEN ITEMNO IS NULL THEN '' ELSE ITEMNO END || ' ' ||  CASE WHEN NAME IS NULL THEN '' "
              "ELSE NAME END || ' ' AS ITEMNO FROM IC_ITEM ORDER BY ID");
    EXPECT_EQ(col, "ITEMNO");
    // The names go straight into the SQL text, so anything but a comma-separated list of plain
    // column names is refused: a trailing clause, an expression, an empty list and an empty item.
    for (const char* bad : {"NAME FROM SYS_USER --", "NAME,PASSWD||'x'", "", "A,,B"})
        EXPECT_THROW(LookupCDSQuery("AR_ACCT", bad, col), DbError) << bad;
    EXPECT_THROW(LookupCDSQuery("AR_ACCT X", "NAME", col), DbError);

    TestDb t;
    t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME) VALUES (1, 'P-1', 'Widget')");
    // The missing item number tests the NULL handling: the lookup must still show the name.
    t.exec("INSERT INTO IC_ITEM (ID, ITEMNO, NAME) VALUES (2, NULL, 'Gadget')");
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, IC_ITEM_ID) VALUES (1, 1, 1)");
    t.exec("INSERT INTO AR_TRANITEM (AR_TRAN_ID, LINE, IC_ITEM_ID) VALUES (1, 2, 2)");
    TClientDataSet ds;
    Built b;
    openMaster(t, ds, "AR_TRANITEM", "1=1 ORDER BY LINE", b, false);
    // "P-1", a blank, "Widget", a blank: the final blank is part of the value. For the second item
    // the empty number leaves just its blank, which gives " Gadget ".
    EXPECT_EQ(ds.FieldByName("IC_ITEM_ID_LOOKUP")->AsString(), "P-1 Widget ");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("IC_ITEM_ID_LOOKUP")->AsString(), " Gadget ");
    EXPECT_TRUE(b.titles.isEmpty()) << "a detail dataset fills no filter lists";
    EXPECT_EQ(b.filterLoads, 0);
    // The sort column is still determined when the filter lists are not asked for.
    EXPECT_EQ(b.orderBy, "LINE");
}

TEST_F(FieldMeta, OrderByAndColumnsWithoutMetadata) {
    TestDb t;
    // Together with NICKNAME, which already has the flag, this makes three candidates for the
    // default sort.
    t.exec("UPDATE SYS_OBJECT SET ORDERBY=1 WHERE OBJECT='AR_ACCT' AND FIELD IN ('NAME', 'SYS_CURRENCY_ID')");
    // Leaves URL as a table column without a metadata row. It then stays visible under its field
    // name but is not offered as a filter.
    t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT='AR_ACCT' AND FIELD='URL'");
    {
        TClientDataSet ds;
        Built b;
        openMaster(t, ds, "AR_ACCT", "1=1", b);
        EXPECT_EQ(b.orderBy, "NICKNAME") << "the first in select-list order wins";
        EXPECT_EQ(ds.FieldByName("URL")->DisplayLabel(), "URL");
        EXPECT_TRUE(ds.FieldByName("URL")->Visible());
        EXPECT_FALSE(b.names.contains("URL"));
    }
    // With the first candidate gone the next one in select-list order takes over, which is NAME
    // before SYS_CURRENCY_ID.
    t.exec("UPDATE SYS_OBJECT SET ORDERBY=0 WHERE OBJECT='AR_ACCT' AND FIELD='NICKNAME'");
    TClientDataSet ds;
    Built b;
    openMaster(t, ds, "AR_ACCT", "1=1", b);
    EXPECT_EQ(b.orderBy, "NAME");
    Built own;
    own.orderBy = "ZIPCODE";  // a form that names its sort column keeps it
    TClientDataSet ds2;
    openMaster(t, ds2, "AR_ACCT", "1=1", own);
    EXPECT_EQ(own.orderBy, "ZIPCODE");
    // The currency lookup is the second ORDERBY column: lookup name when it would win.
    t.exec("UPDATE SYS_OBJECT SET ORDERBY=0 WHERE OBJECT='AR_ACCT'");
    t.exec("UPDATE SYS_OBJECT SET ORDERBY=1 WHERE OBJECT='AR_ACCT' AND FIELD='SYS_CURRENCY_ID'");
    Built lk;
    TClientDataSet ds3;
    openMaster(t, ds3, "AR_ACCT", "1=1", lk);
    EXPECT_EQ(lk.orderBy, "SYS_CURRENCY_ID_LOOKUP");
}

TEST_F(FieldMeta, SharedLookupDatasetsAndRefresh) {
    TestDb t;
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (1, 'First')");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, AR_ACCT_ID) VALUES (1, 220, 1)");
    // Refers to customer 2, who does not exist yet, so the lookup text is empty until a refresh
    // finds the new row.
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, AR_ACCT_ID) VALUES (2, 220, 2)");
    TClientDataSet inv, bank;
    Built bi, bb;
    openMaster(t, inv, "AR_TRAN", "SYS_TREEVIEW_ID=220 ORDER BY ID", bi);
    openMaster(t, bank, "CB_TRAN", "1=1", bb);
    // The shared dataset's name is built from the key field, so AR_TRAN and CB_TRAN, which both
    // have AR_ACCT_ID, arrive at the same one.
    TClientDataSet* shared = TLookupRegistry::Instance().Find("AR_ACCT_ID_LOOKUP_CDS");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(bi.lookups[static_cast<size_t>(GetLookupFieldIndexByLookupFieldName(bi.lookups, "AR_TRAN", "AR_ACCT_ID_LOOKUP"))]
                  .LookupCDSComponentName,
              bb.lookups[static_cast<size_t>(GetLookupFieldIndexByLookupFieldName(bb.lookups, "CB_TRAN", "AR_ACCT_ID_LOOKUP"))]
                  .LookupCDSComponentName);
    inv.Last();
    EXPECT_EQ(inv.FieldByName("AR_ACCT_ID_LOOKUP")->AsString(), "");
    // A customer added elsewhere appears after the refresh that follows every open.
    t.exec("INSERT INTO AR_ACCT (ID, NAME) VALUES (2, 'Second')");
    // The lookups in bi belong to AR_TRAN, so a refresh for another table matches no entry and
    // leaves the old text.
    RefreshLookupCDS(bi.lookups, "AR_TRANITEM");
    EXPECT_EQ(inv.FieldByName("AR_ACCT_ID_LOOKUP")->AsString(), "");
    RefreshLookupCDS(bi.lookups, "AR_TRAN");
    // inv was neither reopened nor moved. Its lookup value is taken from the shared dataset again
    // at each read, so refreshing that dataset is enough.
    EXPECT_EQ(inv.FieldByName("AR_ACCT_ID_LOOKUP")->AsString(), "Second");
}

TEST_F(FieldMeta, RebuildAfterTableChangeAndLayoutHook) {
    TestDb t;
    TClientDataSet ds;
    Built b;
    openMaster(t, ds, "AR_ACCT", "1=1", b);
    const QStringList before = visibleFields(ds);
    // The same dataset is used again below with its old fields still in it, which is what makes
    // the check for duplicate fields meaningful.
    ds.Close();
    t.exec("ALTER TABLE AR_ACCT ADD UDF_COLOUR VARCHAR(20)");
    // The metadata row supplies the title; without it the new column would appear under its field
    // name.
    t.exec("INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, VISIBLE, UDF) VALUES ('AR_ACCT', 'UDF_COLOUR', 'Colour', 1, 1)");
    Built again;
    // The last argument reports the table as changed, which triggers the single layout deletion
    // checked next.
    openMaster(t, ds, "AR_ACCT", "1=1", again, true, true);
    EXPECT_EQ(again.layoutDeletes, 1);
    // The columns seen before keep their order, and the new one comes at the end.
    EXPECT_EQ(visibleFields(ds), before + QStringList{"UDF_COLOUR"});
    EXPECT_EQ(ds.FieldByName("UDF_COLOUR")->DisplayLabel(), "Colour");
    const QStringList names = ds.FieldNames();
    // A set drops repeated names, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << "no field twice after a rebuild";
}

TEST_F(FieldMeta, PasswordsAreNeverSelected) {
    TestDb t;
    // For a table with a secret column the star is replaced by an explicit list without it.
    // AR_ACCT has none, so its star is returned unchanged.
    const QString list = SafeSelectList(t.db(), "SYS_USER", "*");
    EXPECT_FALSE(list.toUpper().contains("PASSWD"));
    EXPECT_TRUE(list.startsWith("ID,"));
    EXPECT_TRUE(list.contains("CODE"));
    EXPECT_EQ(SafeSelectList(t.db(), "SYS_USER", "ID, PASSWD, NAME"), "ID,NAME");
    // Neither the table prefix nor the alias hides the column: the whole item is dropped.
    EXPECT_EQ(SafeSelectList(t.db(), "SYS_USER", "ID,U.PASSWD AS P"), "ID");
    EXPECT_EQ(SafeSelectList(t.db(), "AR_ACCT", "*"), "*");
    TClientDataSet ds;
    ds.SetConnection(t.db());
    // Runs the list as real SQL, which shows that it is valid and that the opened dataset has no
    // such field.
    ds.SetCommandText("SELECT " + list + " FROM SYS_USER");
    ds.Open();
    EXPECT_EQ(ds.FindField("PASSWD"), nullptr);
    // Table and column names are compared without regard to case.
    EXPECT_TRUE(IsSecretColumn("sys_mailacct", "passwd"));
}
