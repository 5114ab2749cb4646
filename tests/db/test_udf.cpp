// User-defined fields on the real engine: every kind's column and type read back from the system
// tables with its metadata, dictionary, template and catalogue rows; the name and size rules;
// failures forced through objects the test creates leaving nothing half done; the deletion
// checks; placement; the consistency check.
#include "core/DbError.h"
#include "core/uDmMain.h"
#include "data/uClientDataSet.h"
#include "records/uUdf.h"
#include "sales/uArStatus.h"
#include "tests/common/TestSupport.h"
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// The column as the system tables describe it: domain, type code, characters, precision, scale.
struct TColumn {
    // Stays false when the table has no such column; the other members then keep their empty
    // values.
    bool Exists = false;
    QString Source;
    // Scale is negative for decimals, as the system tables store it: two decimals read as -2.
    int Type = 0, Chars = 0, Precision = 0, Scale = 0;
};
// The names are compared exactly as the system tables hold them, so callers pass them in upper
// case. The domain name is trimmed because it comes padded with blanks. Attributes that a type
// does not have, such as the length of a date, are null there and read as 0.
TColumn column(const TestDb& t, const QString& table, const QString& field) {
    QSqlQuery q = ExecSql(t.db(),
                          "SELECT TRIM(R.RDB$FIELD_SOURCE), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, "
                          "F.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE "
                          "WHERE R.RDB$RELATION_NAME=? AND R.RDB$FIELD_NAME=?",
                          {table, field});
    TColumn c;
    if (!q.next()) return c;
    c.Exists = true;
    c.Source = q.value(0).toString();
    c.Type = q.value(1).toInt();
    c.Chars = q.value(2).toInt();
    c.Precision = q.value(3).toInt();
    c.Scale = q.value(4).toInt();
    return c;
}

// The defaults describe a plain text field of 30 characters on the customers, shown in print
// templates, so a test names only what matters to it. Tests fill it with designated initializers,
// which must follow the order of the members.
struct TNewField {
    QString Table = "AR_ACCT";
    QString Field{};
    QString Title = "Caption";
    int Type = udfText;
    int Size = 30;
    int Decimals = 0;
    QString Format{};
    QString LookupTable{}, ResultField{};
    bool NeedPrint = true;
};

// A field as the wizard makes it: the new row with its defaults, the user's choices, createUDF.
bool create(TestDb& t, const TNewField& f, QString& err, TClientDataSet* keep = nullptr, qint64* id = nullptr) {
    // A caller that passes its own dataset can look at the pending row after a failure and use it
    // again; otherwise the row ends with this call.
    TClientDataSet local;
    TClientDataSet& cds = keep ? *keep : local;
    NewUdfRow(*t.dm, cds, f.Table, 1, 300);
    cds.SetValue("FIELD", f.Field);
    cds.SetValue("TITLE", f.Title);
    cds.SetValue("UDFTYPE", f.Type);
    cds.SetValue("UDFSIZE", f.Size);
    cds.SetValue("UDFSIZEDECIMAL", f.Decimals);
    // Format, lookup table and result field are set only when given, so that the values NewUdfRow
    // put there stay.
    if (!f.Format.isEmpty()) cds.SetValue("FORMATSTR", f.Format);
    if (!f.LookupTable.isEmpty()) cds.SetValue("LOOKUPTABLE", f.LookupTable);
    if (!f.ResultField.isEmpty()) cds.SetValue("RESULTFIELD", f.ResultField);
    // Taken before the field is created, so the caller has the key even when the creation fails.
    if (id) *id = cds.Value("ID").toLongLong();
    // The template bands are read fresh for the table on each call, so the field goes to the
    // templates that exist at this moment.
    return createUDF(*t.dm, cds, err, "Customers", "Customer", f.NeedPrint, UdfTemplateBands(t.db(), f.Table));
}

// For fields a test merely needs. A failure is reported with the field name and the error, and the
// test goes on: the ASSERT macros cannot be used in a function that returns a value.
qint64 createOk(TestDb& t, const TNewField& f) {
    QString err;
    qint64 id = 0;
    EXPECT_TRUE(create(t, f, err, nullptr, &id)) << f.Field.toStdString() << ": " << err.toStdString();
    return id;
}

// A few customers: the shipped database has none.
void customers(TestDb& t) {
    // Keys 101 to 104.
    for (int i = 1; i <= 4; ++i)
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME) VALUES (?, 205, ?)", {100 + i, QString("Customer %1").arg(i)});
}

// Everything a field leaves in the database, to compare before and after a failure.
struct TTrace {
    // The members are filled by position in trace and in the expected values of the tests, so
    // their order must not change on its own.
    bool Column;
    int Meta, Dict, DictVal, Templates, Merge;
    bool operator==(const TTrace&) const = default;
};
// Looks in each place where creating a field writes something. Dictionary values are reached
// through their dictionary row, so values whose row is gone are not counted. Template rows are
// counted by field name alone, whichever table they belong to; tests that expect a fixed number
// therefore use names of their own.
TTrace trace(const TestDb& t, const QString& table, const QString& field) {
    return {column(t, table, field).Exists,
            t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE OBJECT=? AND FIELD=?", {table, field}),
            t.count("SELECT COUNT(*) FROM SYS_DICT WHERE TABLENAME=? AND FIELD=?", {table, field}),
            t.count("SELECT COUNT(*) FROM SYS_DICTVAL V JOIN SYS_DICT D ON D.ID=V.DICTID WHERE D.TABLENAME=? AND D.FIELD=?",
                    {table, field}),
            t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE DATAFIELD=?", {field}),
            t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE TABLENAME=? AND VALFIELD=?", {table, field})};
}
}  // namespace

// Creates one field of each kind on the customers and follows it from the system tables to the
// metadata, the mail merge and the print templates.
TEST(UdfEngine, EachKindAddsItsColumnTypeAndMetadata) {
    struct Case {
        int type;
        int size, dec;
        QString source;  // domain of the column ("" = a type of its own)
        int fbType, chars, precision, scale;
    };
    // A 0 under chars or precision means that this attribute is not compared. The image row asks
    // for size 0 and still expects 200 characters, so that length does not come from the size
    // given.
    const Case cases[] = {
        {udfText, 30, 0, "", 37, 30, 0, 0},
        {udfMemo, 300, 0, "", 37, 300, 0, 0},
        {udfNumeric, 10, 2, "", 16, 0, 10, -2},
        {udfDate, 0, 0, "", 12, 0, 0, 0},
        {udfCheckBox, 0, 0, "BOOLINT", 7, 0, 0, 0},
        {udfDropDown, 25, 0, "", 37, 25, 0, 0},
        {udfLookup, 0, 0, "ID", 8, 0, 0, 0},
        {udfImage, 0, 0, "", 37, 200, 0, 0},
    };
    TestDb t;
    // The last check needs rows: an update that touches no row never reaches the domain's check.
    customers(t);
    for (const Case& k : cases) {
        // The number of the kind becomes part of the name; the UPDATE after the loop relies on
        // UDF_KIND0, UDF_KIND2 and UDF_KIND4.
        const QString name = QStringLiteral("UDF_KIND%1").arg(k.type);
        SCOPED_TRACE(name.toStdString());
        TNewField f;
        f.Field = name;
        f.Title = QStringLiteral("Kind %1").arg(k.type);
        f.Type = k.type;
        f.Size = k.size;
        f.Decimals = k.dec;
        // A lookup field without a valid table and result field would be refused by the attribute
        // rules.
        if (k.type == udfLookup) {
            f.LookupTable = "IC_ITEM";
            f.ResultField = "NAME";
        }
        const qint64 id = createOk(t, f);
        const TColumn c = column(t, "AR_ACCT", name);
        ASSERT_TRUE(c.Exists);
        // Check boxes and lookups use a domain of the database, BOOLINT or ID. For a type given
        // directly the engine makes a domain of its own, whose name starts with RDB$.
        if (!k.source.isEmpty()) EXPECT_EQ(c.Source, k.source);
        else EXPECT_TRUE(c.Source.startsWith("RDB$"));
        EXPECT_EQ(c.Type, k.fbType);
        if (k.chars) {
            EXPECT_EQ(c.Chars, k.chars);
        }
        if (k.precision) {
            EXPECT_EQ(c.Precision, k.precision);
            EXPECT_EQ(c.Scale, k.scale);
        }
        QSqlQuery m = ExecSql(t.db(), "SELECT OBJECT, TITLE, UDF, UDFTYPE, UDFPRINT, VISIBLE FROM SYS_OBJECT WHERE ID=?", {id});
        ASSERT_TRUE(m.next());
        EXPECT_EQ(m.value(0).toString(), "AR_ACCT");
        EXPECT_EQ(m.value(1).toString(), f.Title);
        EXPECT_EQ(m.value(2).toInt(), 1);
        EXPECT_EQ(m.value(3).toInt(), k.type);
        EXPECT_EQ(m.value(4).toInt(), 1);
        // Two ways to the same type text: read back from the column, and built from kind, size and
        // decimals. The built one starts with a blank, hence the trimming.
        EXPECT_EQ(UdfColumnTypeInDatabase(t.db(), "AR_ACCT", name), UdfColumnType(k.type, k.size, k.dec).trimmed());
        // Customers are in the mail merge and in the headers of the invoice, receipt and statement templates.
        EXPECT_EQ(t.scalar("SELECT CAPTION FROM SYS_MAILMERGE WHERE TABLENAME='AR_ACCT' AND VALFIELD=?", {name}).toString(),
                  "[Customer." + f.Title + "]");
        // One hidden row for each template of these document types, placed at the end by its order
        // number. The expected number is counted and not fixed, so another template of these types
        // does not break the check.
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SYS_OBJECT_ID=? AND DATAFIELD=? AND VISIBLE=0 "
                          "AND ORDERINGROUP=999 AND TITLE=?",
                          {id, name, "Customer.UDF." + f.Title}),
                  t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE DOCTYPE IN (6, 8, 10)"));
    }
    // The table takes values of the new columns.
    t.exec("UPDATE AR_ACCT SET UDF_KIND2=12.5, UDF_KIND4=1, UDF_KIND0='x' WHERE ID=(SELECT MIN(ID) FROM AR_ACCT)");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM AR_ACCT WHERE UDF_KIND4=1 AND UDF_KIND2=12.5"), 1);
    EXPECT_ANY_THROW(t.exec("UPDATE AR_ACCT SET UDF_KIND4=2"));  // the domain's check
}

// Three fields that differ in what they leave behind: a drop-down with its dictionary row, an item
// field that the mail merge does not take, and a field kept out of the print templates.
TEST(UdfEngine, DropDownDictionaryRowAndTablesOutsideTheMailMerge) {
    TestDb t;
    // Read before the field is created, as creating it draws the dictionary key.
    const qint64 gen = t.generator("SYS_DICT");
    TNewField f;
    f.Field = "REGION";
    f.Title = "Region";
    f.Type = udfDropDown;
    createOk(t, f);
    QSqlQuery d = ExecSql(t.db(), "SELECT ID, NAME FROM SYS_DICT WHERE TABLENAME='AR_ACCT' AND FIELD='REGION'");
    ASSERT_TRUE(d.next());
    // The key is the next generator value with 100 added: a generator standing at 40 would give
    // 141.
    EXPECT_EQ(d.value(0).toLongLong(), gen + 1 + 100);
    EXPECT_EQ(d.value(1).toString(), "Customers - Region");

    TNewField item;
    item.Table = "IC_ITEM";
    item.Field = "ORIGIN";
    // The apostrophe must arrive in the metadata unchanged.
    item.Title = "O'Brien's origin";
    createOk(t, item);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE VALFIELD='ORIGIN'"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_OBJECT WHERE FIELD='ORIGIN' AND TITLE=?", {item.Title}), 1);
    // Being outside the mail merge does not keep a table out of the print templates.
    EXPECT_GT(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE DATAFIELD='ORIGIN' AND DATATABLE='IC_ITEM'"), 0);

    TNewField quiet;
    quiet.Field = "NOPRINT";
    quiet.NeedPrint = false;
    createOk(t, quiet);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE DATAFIELD='NOPRINT'"), 0);
}

// A kind number outside the list gives an empty name, on either side. Suppliers and invoices put
// their own word before the title in a caption; items have none, so only the title stands in the
// brackets.
TEST(UdfEngine, KindNamesAndCatalogueCaptions) {
    EXPECT_EQ(GetUdfTypeName(0), "Text Field");
    EXPECT_EQ(GetUdfTypeName(6), "Lookup Field");
    EXPECT_EQ(GetUdfTypeName(8), "");
    EXPECT_EQ(GetUdfTypeName(-1), "");
    EXPECT_EQ(UdfColumnType(udfCheckBox, 0, 0), " BOOLINT");
    EXPECT_EQ(tableFieldDescWithBracket("AP_ACCT", "Terms"), "[Supplier.Terms]");
    EXPECT_EQ(tableFieldDescWithBracket("AR_TRAN", "Ref"), "[Invoice.Ref]");
    EXPECT_EQ(tableFieldDescWithBracket("IC_ITEM", "Colour"), "[Colour]");
    EXPECT_TRUE(tableNeededInMailMerge("AP_ACCT"));
    EXPECT_FALSE(tableNeededInMailMerge("IC_ITEM"));
}

// 8 is the first number after the known kinds. It must be refused before the column or any row is
// written, which the empty trace confirms.
TEST(UdfEngine, AKindOutsideTheTableRunsNothing) {
    TestDb t;
    TNewField f;
    f.Field = "BADKIND";
    f.Type = 8;
    QString err;
    EXPECT_FALSE(create(t, f, err));
    EXPECT_EQ(err, "Invalid data type specified.");
    EXPECT_EQ(trace(t, "AR_ACCT", "BADKIND"), (TTrace{false, 0, 0, 0, 0, 0}));
}

TEST(UdfEngine, NameRules) {
    TestDb t;
    // One name taken with its metadata row and, on the next line, one that exists only as a
    // column. The two are refused with different sentences.
    createOk(t, {.Field = "ORDER_NO"});
    t.exec("ALTER TABLE AR_ACCT ADD BARECOL VARCHAR(10)");
    const QString used = "Field name already been used in the database, (can try to add a pre-fix: \"AR_ACCT_\" in front)";
    const QString chars = "Field name contains invaid characters, please only use upper case \"A\"~\"Z\" or \"0\"~\"9\" or \"_\"";
    struct Case { QString name; QString err; };
    // The lengths are tested on both sides of the limit: 32 characters are refused and 31 pass.
    // 1ST_FIELD and _FIELD contain only permitted characters and fail on the first one alone.
    // ORDER_NO2 passes, so a taken name does not block longer names that begin with it.
    const Case cases[] = {
        {"", "Field name cannot be empty"},
        {"   ", "Field name cannot be empty"},
        {"ORDER NO", "Field name cannot contain any space"},
        {"order_no", chars},
        {"PRICE-2", chars},
        {"NAME'X", chars},
        {"ORDER_NO", used},
        {"1ST_FIELD", "Field name must start with a letter \"A\"~\"Z\""},
        {"_FIELD", "Field name must start with a letter \"A\"~\"Z\""},
        {"SELECT", "Field name is a reserved word of the database"},
        {"ORDER", "Field name is a reserved word of the database"},
        {QString(32, 'A'), "Field name cannot be longer than 31 characters"},
        {"BARECOL", "Field name already exists as a column of table AR_ACCT"},
        {QString(31, 'A'), ""},
        {"ORDER_NO2", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        QString err;
        // An empty expected text marks a name that must be accepted.
        EXPECT_EQ(UdfFieldValidate(*t.dm, "AR_ACCT", k.name, err), k.err.isEmpty());
        if (!k.err.isEmpty()) {
            EXPECT_EQ(err, k.err);
        }
    }
    // The wizard's wording around a refusal.
    EXPECT_EQ(UdfInvalidNameText("X Y", "Field name cannot contain any space"),
              "Invalid field name: X Y, error: Field name cannot contain any space, please enter a valid field name and try again.");
}

// Names the program makes or uses itself are refused on the wizard's check and again when the
// field is created, with a sentence naming the field, and nothing is written.
TEST(UdfEngine, NamesTheProgramUsesAreRefusedBeforeAnythingIsWritten) {
    TestDb t;
    // Builds the expected sentence for a name with a reserved ending. For COLOUR_LOOKUP_CDS it
    // must name the longer ending, _LOOKUP_CDS.
    const auto lookup = [](const QString& name, const char* suffix) {
        return QStringLiteral("Field name %1 ends in \"%2\", which the program keeps for the names of its lookup columns")
            .arg(name, QLatin1String(suffix));
    };
    const auto working = [](const QString& name) {
        return QStringLiteral("Field name %1 ends in \"_\", which the program keeps for the names of its working columns").arg(name);
    };
    const QString used = "Field name already been used in the database, (can try to add a pre-fix: \"AR_TRAN_\" in front)";
    t.exec("ALTER TABLE AR_TRAN ADD BARECOL VARCHAR(10)");
    struct Case { QString table, name, err; };
    // The accepted names at the end mark the limits of the rules: LOOKUP at the start or with an S
    // after it is allowed, an underscore counts only as the last character, and STATUS is kept for
    // the invoices but free on the customers.
    const Case cases[] = {
        {"AR_TRAN", "AR_ACCT_ID_LOOKUP", lookup("AR_ACCT_ID_LOOKUP", "_LOOKUP")},
        {"AR_ACCT", "SYS_CURRENCY_ID_LOOKUP", lookup("SYS_CURRENCY_ID_LOOKUP", "_LOOKUP")},
        {"AR_ACCT", "COLOUR_LOOKUP_CDS", lookup("COLOUR_LOOKUP_CDS", "_LOOKUP_CDS")},
        {"AR_TRAN", "TOTAL_", working("TOTAL_")},
        {"CB_TRAN", "DOC_ID_", working("DOC_ID_")},
        {"AR_TRAN", ArStatusField, "Field name STATUS is the name of a column the program adds to table AR_TRAN"},
        {"AR_TRAN", "AR_ACCT_ID", used},  // a column with its metadata row
        {"AR_TRAN", "INVOICENO", used},
        {"AR_TRAN", "BARECOL", "Field name already exists as a column of table AR_TRAN"},
        {"AR_TRAN", "ORDER", "Field name is a reserved word of the database"},
        {"AR_TRAN", "TIMESTAMP", "Field name is a reserved word of the database"},
        {"AR_ACCT", "STATUS", ""},  // no window adds it to customers
        {"AR_TRAN", "LOOKUP_NOTE", ""},
        {"AR_TRAN", "PAID_BY", ""},
        {"AR_TRAN", "LOOKUPS", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.table + "." + k.name).toStdString());
        QString err;
        EXPECT_EQ(UdfFieldValidate(*t.dm, k.table, k.name, err), k.err.isEmpty());
        // Some of these names, such as INVOICENO, already have a column and a metadata row. The
        // state before is therefore the yardstick, not an empty trace.
        const TTrace before = trace(t, k.table, k.name);
        QString createErr;
        // Creation is tried even for names the check has just refused, because createUDF has to
        // apply the rules itself and not rely on its caller.
        EXPECT_EQ(create(t, {.Table = k.table, .Field = k.name}, createErr), k.err.isEmpty()) << createErr.toStdString();
        // An accepted name must really end in a column; there is no refusal text to compare, so
        // the rest is skipped.
        if (k.err.isEmpty()) {
            EXPECT_TRUE(column(t, k.table, k.name).Exists);
            continue;
        }
        EXPECT_EQ(err, k.err);
        // createUDF puts the plain reason from the check into the wizard's longer sentence.
        EXPECT_EQ(createErr, UdfInvalidNameText(k.name, k.err));
        EXPECT_EQ(trace(t, k.table, k.name), before);
    }
}

// Checks the attributes without creating a field: the pending row is filled in and handed to
// UdfAttributesValid.
TEST(UdfEngine, AttributeRules) {
    TestDb t;
    struct Case { int type; int size, dec; QString def, lookupTable, resultField; QString err; };
    const QString size = "Field size cannot be smaller than 0";
    // Size 1 is the smallest accepted for a kind that has a size, while dates and lookups pass
    // with 0. Decimals equal to the size are already too many. For lookups the table is judged
    // before the field, so an empty table with the field NAME is reported as a bad table, and
    // SYS_USER is not accepted as a lookup table.
    const Case cases[] = {
        {udfText, 0, 0, "", "", "", size},
        {udfMemo, 1, 0, "", "", "", ""},
        {udfDropDown, -1, 0, "", "", "", size},
        {udfNumeric, 0, 0, "0", "", "", size},
        {udfNumeric, 10, 10, "0", "", "", "Field decimal points cannot be greater than field size"},
        {udfNumeric, 10, 2, "abc", "", "", "Default value is not a valid numeric value"},
        {udfNumeric, 10, 2, "12.5", "", "", ""},
        {udfLookup, 0, 0, "", "", "NAME", "Invalid lookup table"},
        {udfLookup, 0, 0, "", "SYS_USER", "CODE", "Invalid lookup table"},
        {udfLookup, 0, 0, "", "IC_ITEM", "NOSUCH", "Invalid lookup field"},
        {udfLookup, 0, 0, "", "IC_ITEM", "NAME", ""},
        {udfDate, 0, 0, "", "", "", ""},
    };
    for (const Case& k : cases) {
        // Kind and size in one number tell the cases apart in a failure message; kind 2 with size
        // 10 shows as 210.
        SCOPED_TRACE(k.type * 100 + k.size);
        TClientDataSet cds;
        NewUdfRow(*t.dm, cds, "AR_ACCT", 1, 300);
        cds.SetValue("UDFTYPE", k.type);
        cds.SetValue("UDFSIZE", k.size);
        cds.SetValue("UDFSIZEDECIMAL", k.dec);
        cds.SetValue("DEFAULTVAL", k.def);
        cds.SetValue("LOOKUPTABLE", k.lookupTable);
        cds.SetValue("RESULTFIELD", k.resultField);
        QString err;
        EXPECT_EQ(UdfAttributesValid(*t.dm, cds, err), k.err.isEmpty());
        // On success the error text must stay empty too.
        EXPECT_EQ(err, k.err);
    }
}

// The trigger makes the mail merge row fail, by which time the column has been added. Column,
// metadata, dictionary and template rows must all disappear with it.
TEST(UdfEngine, AFailureAfterTheAlterLeavesNothingAndTheRowCanBeCreatedAgain) {
    TestDb t;
    t.exec("CREATE EXCEPTION E_TEST_REFUSE 'merge catalogue refused by the test'");
    t.exec("CREATE TRIGGER TEST_MM_REFUSE FOR SYS_MAILMERGE ACTIVE BEFORE INSERT AS BEGIN EXCEPTION E_TEST_REFUSE; END");
    // The whole table is counted as well, so that a row left under some other field name would
    // also be noticed.
    const int templates = t.rows("SO_DOTEMPLATEFIELD");
    // Held by the test and not by create, because the same row is used for the second attempt.
    TClientDataSet cds;
    TNewField f{.Field = "CITYX", .Type = udfDropDown};
    QString err;
    EXPECT_FALSE(create(t, f, err, &cds));
    EXPECT_TRUE(err.contains("merge catalogue refused by the test")) << err.toStdString();
    EXPECT_EQ(trace(t, "AR_ACCT", "CITYX"), (TTrace{false, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.rows("SO_DOTEMPLATEFIELD"), templates);
    // The wizard's row is still pending: once the cause is gone, the same row creates the field.
    t.exec("DROP TRIGGER TEST_MM_REFUSE");
    EXPECT_EQ(cds.ChangeCount(), 1);
    // Called directly, since create would begin with a new row and not show that the old one still
    // works.
    ASSERT_TRUE(createUDF(*t.dm, cds, err, "Customers", "Customer", true, UdfTemplateBands(t.db(), "AR_ACCT")))
        << err.toStdString();
    // Success clears the pending change, so the same row is not applied twice.
    EXPECT_EQ(cds.ChangeCount(), 0);
    // The column, one metadata row, one dictionary row without values, the headers of three
    // templates and one merge caption.
    EXPECT_EQ(trace(t, "AR_ACCT", "CITYX"), (TTrace{true, 1, 1, 0, 3, 1}));
}

TEST(UdfEngine, ADdlErrorFailsInsideTheTransaction) {
    TestDb t;
    // Too long for a VARCHAR: the ALTER itself is refused after the checks let it through.
    TNewField f{.Field = "HUGE", .Size = 40000};
    QString err;
    // Only some error text is asked for, since its wording comes from the engine.
    EXPECT_FALSE(create(t, f, err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(trace(t, "AR_ACCT", "HUGE"), (TTrace{false, 0, 0, 0, 0, 0}));
    // The same name taken by another table's metadata meanwhile: the unique key refuses the row
    // after the ALTER ran, and the column goes with it.
    t.exec("INSERT INTO SYS_OBJECT (ID, OBJECT, FIELD, UDF) VALUES (GEN_ID(SYS_OBJECT_ID_GEN, 1), 'AR_ACCT', 'TAKEN', 0)");
    EXPECT_FALSE(create(t, {.Field = "TAKEN"}, err));
    // The metadata row inserted by the test itself remains, so the full trace would not be empty;
    // the column and the merge caption are checked on their own.
    EXPECT_FALSE(column(t, "AR_ACCT", "TAKEN").Exists);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE VALFIELD='TAKEN'"), 0);
}

// First a deletion the engine refuses, which must change nothing, then the same deletion once the
// obstacle is gone, which must leave nothing.
TEST(UdfEngine, ARefusedDropLeavesEverythingAndTheDeleteRemovesEverything) {
    TestDb t;
    const qint64 id = createOk(t, {.Field = "SHADE", .Title = "Shade", .Type = udfDropDown});
    const qint64 dict = t.scalar("SELECT ID FROM SYS_DICT WHERE FIELD='SHADE'").toLongLong();
    t.exec("INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (?, 'Red')", {dict});
    // A second dictionary row of the same field: the value delete must take both.
    t.exec("INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (?, 'again', 'AR_ACCT', 'SHADE')", {dict + 1});
    t.exec("INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (?, 'Blue')", {dict + 1});
    // A view that uses the column makes the engine refuse to drop it.
    t.exec("CREATE VIEW V_TEST_SHADE AS SELECT ID, SHADE FROM AR_ACCT");
    const TTrace before = trace(t, "AR_ACCT", "SHADE");
    // Two dictionary rows with one value each, next to the metadata row, three template rows and
    // the merge caption. Fixing these numbers first shows that the later zeros are the work of the
    // deletion.
    EXPECT_EQ(before, (TTrace{true, 1, 2, 2, 3, 1}));
    QString err;
    EXPECT_FALSE(deleteUDF(*t.dm, id, err));
    EXPECT_FALSE(err.isEmpty());
    // Whatever had been deleted before the drop was refused must be back.
    EXPECT_EQ(trace(t, "AR_ACCT", "SHADE"), before);
    t.exec("DROP VIEW V_TEST_SHADE");
    EXPECT_TRUE(deleteUDF(*t.dm, id, err)) << err.toStdString();
    EXPECT_EQ(trace(t, "AR_ACCT", "SHADE"), (TTrace{false, 0, 0, 0, 0, 0}));
    // The metadata row is gone, so a second deletion ends with its own sentence and not with a
    // database error.
    EXPECT_FALSE(deleteUDF(*t.dm, id, err));
    EXPECT_EQ(err, "Cannot find field id in SYS_OBJECT.");
}

TEST(UdfEngine, BandsOfDeletedTemplatesAreNotCopied) {
    TestDb t;
    // A field row left behind by a template that is gone.
    t.exec("INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, DATASET, DATATABLE, DATAFIELD) "
           "VALUES (9999, 'Header', 'Tran_CDS', 'AP_ACCT', 'NAME')");
    // The only supplier row names template 9999, which does not exist, so there is no band to
    // copy.
    EXPECT_TRUE(UdfTemplateBands(t.db(), "AP_ACCT").empty());
    const std::vector<TUdfBand> bands = UdfTemplateBands(t.db(), "AR_ACCT");
    // The test stops here if the number is wrong, because the first band is read by index next.
    ASSERT_EQ(bands.size(), 3u);  // the invoice's, the receipt's and the statement's header
    EXPECT_EQ(bands[0].DataSet, "Tran_CDS");
    EXPECT_EQ(bands[0].GroupName, "Header");
    // Without bands the field is still created. It gets no template row, but suppliers are in the
    // mail merge, so its caption is written from the default title.
    createOk(t, {.Table = "AP_ACCT", .Field = "SUPPX"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE DATAFIELD='SUPPX'"), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SYS_MAILMERGE WHERE VALFIELD='SUPPX' AND CAPTION='[Supplier.Caption]'"), 1);
}

TEST(UdfEngine, DeletionChecks) {
    TestDb t;
    customers(t);
    const qint64 id = createOk(t, {.Field = "TIERX", .Title = "Grade"});
    QString msg;
    // True means that nothing links to the field and it may be deleted. UdfValueCount on the next
    // line works the other way: false means that no record holds a value.
    EXPECT_TRUE(UdfLinkedBy(t.db(), id, "AR_ACCT", "TIERX", msg));
    EXPECT_FALSE(UdfValueCount(t.db(), "AR_ACCT", "TIERX", msg));

    // The field is the second one of the saved search, so looking only at FIELD1 would miss it.
    t.exec("INSERT INTO SYS_FILTER (ID, TABLENAME, NAME, FIELD1, SIGN1, FIELD2) VALUES (GEN_ID(SYS_FILTER_ID_GEN, 1), "
           "'AR_ACCT', 'Good grades', 'NAME', '=', 'TIERX')");
    createOk(t, {.Table = "IC_ITEM", .Field = "BUYERGRADE", .Title = "Buyer grade", .Type = udfLookup,
                 .LookupTable = "AR_ACCT", .ResultField = "TIERX"});
    t.exec("UPDATE SYS_OBJECT SET LOOKUPTABLE='AR_ACCT', RESULTFIELD='TIERX' WHERE FIELD='BUYERGRADE'");
    EXPECT_FALSE(UdfLinkedBy(t.db(), id, "AR_ACCT", "TIERX", msg));
    // The message lists the links it found, each after a carriage return: the search with its
    // table and name, the lookup with its table, field and title.
    EXPECT_EQ(msg, "Cannot delete this user defined field, it is being linked by\r\r Self-defined Search: AR_ACCT (Good grades)"
                   "\r UDF Lookup Field: IC_ITEM.BUYERGRADE (Buyer grade)");

    // Three of the four customers get a value, so the number in the question cannot be mistaken
    // for the number of records.
    t.exec("UPDATE AR_ACCT SET TIERX='A' WHERE ID IN (SELECT FIRST 3 ID FROM AR_ACCT)");
    EXPECT_TRUE(UdfValueCount(t.db(), "AR_ACCT", "TIERX", msg));
    EXPECT_EQ(msg, "This UDF field has value(s) in 3 record(s), are you sure to delete?");
    // Names reach the SQL only when they are names; values are bound.
    EXPECT_FALSE(UdfLinkedBy(t.db(), id, "AR_ACCT' OR ''='", "TIERX", msg));
    EXPECT_FALSE(msg.contains("Self-defined Search"));  // only the lookup, found by the bound ID
    // A field name that is no plain name must end in an error and never in a count.
    EXPECT_THROW(UdfValueCount(t.db(), "AR_ACCT", "TIERX) FROM SYS_USER --", msg), DbError);
}

TEST(UdfEngine, PlacementDownThePageThenIntoANewColumn) {
    TestDb t;
    // Page 1 with a ceiling of 110. On an empty page the first field goes to the top left corner
    // and gets tab number 1.
    const TUdfPosition first = getUDFPosition(t.db(), "AR_ACCT", 1, 110);
    EXPECT_EQ(first.Top, 13);
    EXPECT_EQ(first.Left, 16);
    EXPECT_EQ(first.TabNo, 1);
    // A field never laid out has no height: the default 45 places the next below it.
    const qint64 a = createOk(t, {.Field = "PLACE_A"});
    t.exec("UPDATE SYS_OBJECT SET UDFLEFT=16, UDFTOP=13, UDFHEIGHT=NULL, UDFTABNO=1 WHERE ID=?", {a});
    TUdfPosition p = getUDFPosition(t.db(), "AR_ACCT", 1, 110);
    EXPECT_EQ(p.Left, 16);
    // 13 for the top of the field above, 45 for its assumed height and 5 for the gap.
    EXPECT_EQ(p.Top, 63);
    EXPECT_EQ(p.TabNo, 2);
    const qint64 b = createOk(t, {.Field = "PLACE_B"});
    t.exec("UPDATE SYS_OBJECT SET UDFLEFT=16, UDFTOP=63, UDFHEIGHT=45, UDFWIDTH=150, UDFTABNO=2 WHERE ID=?", {b});
    // 63 + 45 + 5 passes the ceiling (110): a new column right of the last one.
    p = getUDFPosition(t.db(), "AR_ACCT", 1, 110);
    // The next top would be 63 + 45 + 5 = 113, above 110. The new column starts at 16 + 150 + 5 =
    // 171, again at the top, while the tab number simply goes on to 3.
    EXPECT_EQ(p.Left, 16 + 150 + 5);
    EXPECT_EQ(p.Top, 13);
    EXPECT_EQ(p.TabNo, 3);
    // Another page is empty.
    EXPECT_EQ(getUDFPosition(t.db(), "AR_ACCT", 2, 110).TabNo, 1);

    // Negative positions are stored as 0, and a width or height that is not positive is replaced
    // by the default, 120 and 45.
    saveUdfPosition(t.db(), b, -4, -9, 0, -1);
    QSqlQuery q = ExecSql(t.db(), "SELECT UDFLEFT, UDFTOP, UDFWIDTH, UDFHEIGHT FROM SYS_OBJECT WHERE ID=?", {b});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 120);
    EXPECT_EQ(q.value(3).toInt(), 45);
}

TEST(UdfEngine, DatasetsOnTheTableAreClosedForTheDdlAndOpenedAfterEvenOnFailure) {
    TestDb t;
    customers(t);
    // The registry is shared by the whole process. The dataset is registered on this test's
    // connection, which is why it is taken out again at the end.
    TClientDataSet* lookup = TLookupRegistry::Instance().GetOrCreate("TEST_UDF_ACCT_LOOKUP_CDS");
    lookup->SetConnection(t.db());
    lookup->SetCommandText("SELECT ID,NAME FROM AR_ACCT ORDER BY ID");
    lookup->Open();
    TClientDataSet* other = TLookupRegistry::Instance().GetOrCreate("TEST_UDF_ITEM_LOOKUP_CDS");
    other->SetConnection(t.db());
    other->SetCommandText("SELECT ID,NAME FROM IC_ITEM");
    other->Open();
    QStringList calls;
    // Each call notes whether the lookup is open at that moment. It is open in both, so the first
    // hook comes before the datasets are closed and the second after they are open again.
    TSubscription before = UdfHooks().BeforeDdl.Subscribe({"AR_ACCT"}, [&](const QString& table) {
        calls << "before:" + table + (lookup->Active() ? ":open" : ":closed");
    });
    TSubscription after = UdfHooks().AfterDdl.Subscribe({"AR_ACCT"}, [&](const QString& table) {
        calls << "after:" + table + (lookup->Active() ? ":open" : ":closed");
    });
    // Subscribed to another table; a call would add a text to the list and fail the comparison.
    TSubscription duringOther = UdfHooks().BeforeDdl.Subscribe({"IC_ITEM"}, [&](const QString&) { calls << "wrong table"; });
    createOk(t, {.Field = "HOLDX"});
    EXPECT_EQ(calls, QStringList({"before:AR_ACCT:open", "after:AR_ACCT:open"}));
    EXPECT_TRUE(lookup->Active());
    EXPECT_TRUE(other->Active());
    calls.clear();
    // Makes the deletion fail, to show that both hooks still run and the lookup is open again
    // afterwards.
    t.exec("CREATE VIEW V_TEST_HOLD AS SELECT HOLDX FROM AR_ACCT");
    QString err;
    EXPECT_FALSE(deleteUDF(*t.dm, t.scalar("SELECT ID FROM SYS_OBJECT WHERE FIELD='HOLDX'").toLongLong(), err));
    EXPECT_EQ(calls, QStringList({"before:AR_ACCT:open", "after:AR_ACCT:open"}));
    EXPECT_TRUE(lookup->Active());
    // Open is not enough: the lookup must have its rows again.
    EXPECT_GT(lookup->RecordCount(), 0);
    TLookupRegistry::Instance().Unregister("TEST_UDF_ACCT_LOOKUP_CDS");
    TLookupRegistry::Instance().Unregister("TEST_UDF_ITEM_LOOKUP_CDS");
}

// Firebird 3 lets the drop through while another attachment reads the table; whatever the engine
// decides, the change is whole or not at all, and the reader goes on.
TEST(UdfEngine, AnotherWorkstationReadingTheTableNeverSeesHalfAChange) {
    TestDb t;
    // The reader fetches one row before the deletion and another after it, so the table needs more
    // than one customer.
    customers(t);
    createOk(t, {.Field = "HELDX"});
    const qint64 id = t.scalar("SELECT ID FROM SYS_OBJECT WHERE FIELD='HELDX'").toLongLong();
    QSqlDatabase other = t.secondConnection("udf_other");
    {
        // The other connection stays in a transaction with a half-read query that includes the
        // very column to be dropped.
        ASSERT_TRUE(other.transaction());
        QSqlQuery held(other);
        ASSERT_TRUE(held.exec("SELECT ID, HELDX FROM AR_ACCT"));
        ASSERT_TRUE(held.next());
        QString err;
        const bool dropped = deleteUDF(*t.dm, id, err);
        // Whatever the engine decides, never half of it.
        const TTrace after = trace(t, "AR_ACCT", "HELDX");
        if (dropped) EXPECT_EQ(after, (TTrace{false, 0, 0, 0, 0, 0}));
        else {
            EXPECT_FALSE(err.isEmpty());
            // The full set of a text field: no dictionary rows, three template rows and one merge
            // caption.
            EXPECT_EQ(after, (TTrace{true, 1, 0, 0, 3, 1}));
        }
        EXPECT_TRUE(held.next());
        // The query is finished before its transaction ends, and it leaves the block before the
        // connection is closed.
        held.finish();
        other.rollback();
    }
    other.close();
}

TEST(UdfEngine, ConsistencyCheckListsAndRepairsMissingColumnsOnly) {
    TestDb t;
    // The database starts without mismatches, so the two found later come from this test.
    EXPECT_TRUE(CheckUdfFields(t.db()).empty());
    const qint64 gone = createOk(t, {.Field = "GONEX", .Type = udfDropDown});
    const qint64 changed = createOk(t, {.Field = "CHANGEDX", .Size = 30});
    createOk(t, {.Field = "FINEX", .Type = udfCheckBox});
    // Done with plain SQL past deleteUDF, so the metadata stays behind and no longer fits the
    // table.
    t.exec("ALTER TABLE AR_ACCT DROP GONEX");
    t.exec("ALTER TABLE AR_ACCT ALTER CHANGEDX TYPE VARCHAR(50)");
    const std::vector<TUdfMismatch> found = CheckUdfFields(t.db());
    ASSERT_EQ(found.size(), 2u);
    // CHANGEDX is listed first although it was created second; the order is not that of creation.
    EXPECT_EQ(found[0].Id, changed);
    EXPECT_FALSE(found[0].ColumnMissing);
    EXPECT_EQ(found[0].Text(), QString("AR_ACCT.CHANGEDX (ID %1): the column is VARCHAR(50), the field metadata says VARCHAR(30)").arg(changed));
    EXPECT_EQ(found[1].Id, gone);
    EXPECT_TRUE(found[1].ColumnMissing);
    // The result counts the repaired fields. Only the one without a column is removed, because for
    // a changed type the column still holds the users' data.
    EXPECT_EQ(FixUdfFields(t.db()), 1);
    EXPECT_EQ(trace(t, "AR_ACCT", "GONEX"), (TTrace{false, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(column(t, "AR_ACCT", "CHANGEDX").Exists);
    // The changed type is still reported, so a repair does not hide what it left alone.
    ASSERT_EQ(CheckUdfFields(t.db()).size(), 1u);
}

TEST(UdfEngine, CliCheckListsThenRepairsWithoutDroppingAColumn) {
    TestDb t;
    const qint64 gone = createOk(t, {.Field = "CLIGONE"});
    createOk(t, {.Field = "CLIWIDE"});
    createOk(t, {.Field = "CLIFINE"});
    t.exec("ALTER TABLE AR_ACCT DROP CLIGONE");
    t.exec("ALTER TABLE AR_ACCT ALTER CLIWIDE TYPE VARCHAR(60)");
    // Taken while the test's own data module is still there; the command line gets the folder and
    // opens the database by itself.
    const QString dir = t.folder.path();
    t.dm.reset();  // the command opens the database itself
    // Runs the command line program to its end, waiting at most two minutes, and returns its exit
    // code with what it wrote to standard output.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(INVOICE_CLI), args);
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()));
    };
    auto [code, out] = run({"check", "--udf", "--dir", dir});
    // Exit code 1 says that mismatches were found, so a script can react without reading the text.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QString("AR_ACCT.CLIGONE (ID %1): the column is missing").arg(gone))) << out.toStdString();
    EXPECT_TRUE(out.contains("AR_ACCT.CLIWIDE")) << out.toStdString();
    // A field in order is not mentioned at all.
    EXPECT_FALSE(out.contains("CLIFINE"));
    std::tie(code, out) = run({"check", "--udf", "--fix", "--dir", dir});
    EXPECT_EQ(code, 1);  // the changed type stays: it is never repaired by dropping
    EXPECT_TRUE(out.contains("Removed the metadata of 1 field(s) without a column")) << out.toStdString();
    // The traces below read through the test's data module, so a new one is connected once the
    // command has ended.
    t.dm = std::make_unique<TdmMain>();
    QString err;
    ASSERT_TRUE(t.dm->ConnectAll(err));
    EXPECT_EQ(trace(t, "AR_ACCT", "CLIGONE"), (TTrace{false, 0, 0, 0, 0, 0}));
    // The widened field keeps its column and its rows, just like the one that was never touched.
    EXPECT_EQ(trace(t, "AR_ACCT", "CLIWIDE"), (TTrace{true, 1, 0, 0, 3, 1}));
    EXPECT_EQ(trace(t, "AR_ACCT", "CLIFINE"), (TTrace{true, 1, 0, 0, 3, 1}));
}
