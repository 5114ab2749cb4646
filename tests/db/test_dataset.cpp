// The client dataset against the real embedded engine: reading types, applying cached
// updates by key and by all columns, the one-row rule, keys read back, master/detail and
// lookups. Every test works on its own database copy with a small fixture table.
#include "data/uClientDataSet.h"
#include "data/uDataSetModel.h"
#include "core/DbError.h"
#include "core/MaskFormat.h"
#include "core/uTransaction.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

class DatasetDb : public ::testing::Test {
protected:
    TestDb t;

    void SetUp() override {
        ddl("CREATE TABLE DS_ITEM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMT NUMERIC(18,4), "
            "RATE DOUBLE PRECISION, DUE DATE, NOTE BLOB SUB_TYPE TEXT, QTY INTEGER, PARENT_ID INTEGER)");
        ddl("CREATE GENERATOR DS_ITEM_ID_GEN");
        ddl("CREATE TRIGGER DS_ITEM_BI FOR DS_ITEM BEFORE INSERT AS BEGIN "
            "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(DS_ITEM_ID_GEN, 1); END");
        ddl("SET GENERATOR DS_ITEM_ID_GEN TO 100");
        t.exec("INSERT INTO DS_ITEM VALUES (1, 'Pen', 1.5, 0.25, '2024-03-05', 'blue ink', 10, NULL)");
        t.exec("INSERT INTO DS_ITEM VALUES (2, 'Ink', NULL, NULL, NULL, NULL, 3, NULL)");
        t.exec("INSERT INTO DS_ITEM VALUES (3, 'Pad', 912345678901.2345, 1e10, '2024-01-31', 'lined', 3, NULL)");
    }
    void ddl(const QString& sql) {
        QSqlQuery q(t.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    void open(TClientDataSet& ds, const QString& sql = "SELECT * FROM DS_ITEM ORDER BY ID",
              TUpdateMode mode = TUpdateMode::WhereKey) {
        ds.SetConnection(t.db());
        ds.SetCommandText(sql);
        ds.SetUpdateTable("DS_ITEM");
        ds.SetUpdateMode(mode);
        ds.Open();
    }
    QVariant col(const QString& column, int id) {
        return t.scalar("SELECT " + column + " FROM DS_ITEM WHERE ID = ?", {id});
    }
};

}  // namespace

TEST_F(DatasetDb, ReadsTypedValuesAndKeepsTheFieldSetAcrossReopen) {
    TClientDataSet ds;
    open(ds);
    EXPECT_EQ(ds.ConnectionName(), t.db().connectionName());
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("ID")->DataType(), TFieldType::Integer);
    EXPECT_EQ(ds.FieldByName("NAME")->DataType(), TFieldType::String);
    EXPECT_EQ(ds.FieldByName("NAME")->Size(), 40);
    EXPECT_EQ(ds.FieldByName("AMT")->DataType(), TFieldType::Money);
    EXPECT_EQ(ds.FieldByName("RATE")->DataType(), TFieldType::Float);
    EXPECT_EQ(ds.FieldByName("DUE")->DataType(), TFieldType::Date);
    EXPECT_EQ(ds.FieldByName("NOTE")->DataType(), TFieldType::Memo);
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromRaw(15000));
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "blue ink");
    EXPECT_EQ(ds.FieldByName("DUE")->AsDate(), QDate(2024, 3, 5));
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("AMT")->IsNull());
    EXPECT_TRUE(ds.FieldByName("DUE")->IsNull());
    ds.Next();
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromRaw(9123456789012345));

    ds.FieldByName("NAME")->SetDisplayLabel("Item name");
    ds.FieldByName("QTY")->SetVisible(false);
    TField* before = ds.FieldByName("NAME");
    ds.Reopen();
    EXPECT_EQ(ds.FieldByName("NAME"), before);
    EXPECT_EQ(ds.FieldByName("NAME")->DisplayLabel(), "Item name");
    EXPECT_FALSE(ds.FieldByName("QTY")->Visible());

    // Columns of the same name are all there, by position; by name the first one answers.
    TClientDataSet dup;
    open(dup, "SELECT ID, NAME AS PY, QTY AS PY FROM DS_ITEM ORDER BY ID");
    ASSERT_EQ(dup.FieldCount(), 3);
    EXPECT_EQ(dup.Value(1).toString(), "Pen");
    EXPECT_EQ(dup.Value(2).toInt(), 10);
    EXPECT_EQ(dup.FieldByName("PY")->Index(), 1);
    dup.Reopen();
    EXPECT_EQ(dup.Value(2).toInt(), 10);
}

TEST_F(DatasetDb, MoneyRoundTripsExactlyUpToNineHundredBillion) {
    const std::vector<QString> values = {"912345678901.2345", "900000000000.0001", "0.29", "-0.0001",
                                         "123456789.9999", "-99999999999.9999", "-123.0456"};
    TClientDataSet ds;
    open(ds);
    for (const QString& v : values) {
        ds.Append();
        ds.SetValue("NAME", v);
        ds.SetValue("AMT", v);
        ds.Post();
    }
    ds.ApplyUpdates();
    for (const QString& v : values) {
        EXPECT_EQ(t.scalar("SELECT CAST(AMT AS VARCHAR(30)) FROM DS_ITEM WHERE NAME = ?", {v}).toString(),
                  Money::parse(v)->toString(4))
            << v.toStdString();
    }
    ds.Reopen();
    for (const QString& v : values) {
        ASSERT_TRUE(ds.Locate("NAME", v));
        EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), *Money::parse(v)) << v.toStdString();
    }
    // An update by all columns finds the row by its exact amount.
    ds.SetUpdateMode(TUpdateMode::WhereAll);
    ASSERT_TRUE(ds.Locate("NAME", "912345678901.2345"));
    ds.Edit();
    ds.SetValue("QTY", 7);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(), 1);
}

// Past about 10^11 the driver's double misses the last digit (99999999999964.77 came back as
// ...964.78): the list shows the stored amount through the grid's format, after a reopen and a
// record refresh alike.
TEST_F(DatasetDb, LargeAmountsReadBackExactlyThroughTheDisplayFormat) {
    struct Case { const char* stored; const char* shown; };
    const Case cases[] = {
        {"99999999999964.7700", "99,999,999,999,964.77"},
        {"123456789012964.7700", "123,456,789,012,964.77"},
        {"410149467219.8437", "410,149,467,219.84"},
        {"333187079808.5746", "333,187,079,808.57"},
        {"5000000000000.0001", "5,000,000,000,000.00"},
        {"922337203685477.5807", "922,337,203,685,477.58"},
        {"98765432109876.5432", "98,765,432,109,876.54"},
    };
    ddl("DELETE FROM DS_ITEM");
    int id = 10;
    for (const Case& c : cases) t.exec("INSERT INTO DS_ITEM (ID, AMT) VALUES (?, CAST(? AS VARCHAR(30)))", {id++, c.stored});
    TClientDataSet ds;
    ds.SetKeyFields({"ID"});
    ds.SetParams({10});
    open(ds, "SELECT ID, AMT, NAME, AMT AS AMT2 FROM DS_ITEM WHERE ID >= ? ORDER BY ID");
    ds.FieldByName("AMT")->SetDisplayFormat("#,##0.00");
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass == 0 ? "open" : pass == 1 ? "reopen" : "refresh record");
        ds.First();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            if (pass == 2) ds.RefreshRecord();
            EXPECT_EQ(ds.FieldByName("AMT")->AsMoney().toString(4), QString::fromLatin1(c.stored));
            EXPECT_EQ(ds.FieldByName("AMT")->DisplayText(), QString::fromLatin1(c.shown));
            EXPECT_EQ(FormatValue("#,##0.00", ds.Fields(3)->Value()), QString::fromLatin1(c.shown));  // a second column of it
            ds.Next();
        }
        if (pass == 0) ds.Reopen();
    }
}

// Large amounts that turn up late and in a second money column: the read starts over with
// those columns exact, and rows read before keep their values.
TEST_F(DatasetDb, LargeAmountsAppearingLateInAnotherColumnStayExact) {
    ddl("DELETE FROM DS_ITEM");
    const char* stored[] = {"1.2500", "2.5000", "99999999999964.7700", "-7.1250", "123456789012964.7700", "3.0001"};
    int id = 10;
    for (const char* a : stored) t.exec("INSERT INTO DS_ITEM (ID, AMT) VALUES (?, CAST(? AS VARCHAR(30)))", {id++, a});
    TClientDataSet ds;
    // A: every amount below 10^6 plus the last large one; B: only the third row's.
    open(ds, "SELECT ID, CASE WHEN ABS(AMT) < 1000000 OR ID = 14 THEN AMT END AS A, "
             "CASE WHEN ID = 12 THEN AMT ELSE AMT / 2 END AS B FROM DS_ITEM ORDER BY ID");
    ASSERT_EQ(ds.RecordCount(), 6);
    const char* wantA[] = {"1.2500", "2.5000", "", "-7.1250", "123456789012964.7700", "3.0001"};
    const char* wantB[] = {"0.6250", "1.2500", "99999999999964.7700", "-3.5625", "61728394506482.3850", "1.5000"};
    ds.First();
    for (int i = 0; i < 6; ++i, ds.Next()) {
        SCOPED_TRACE(i);
        const QString a = ds.FieldByName("A")->IsNull() ? QString() : ds.FieldByName("A")->AsMoney().toString(4);
        EXPECT_EQ(a, QString::fromLatin1(wantA[i]));
        EXPECT_EQ(ds.FieldByName("B")->AsMoney().toString(4), QString::fromLatin1(wantB[i]));
    }
}

TEST_F(DatasetDb, ApplyByKeySetsOnlyChangedColumnsAndKeepsAnotherUsersChange) {
    TClientDataSet ds;
    open(ds);
    ds.Locate("ID", 1);
    ds.Edit();
    ds.SetValue("NAME", "Pencil");
    ds.SetValue("AMT", "2.75");
    ds.SetValue("NOTE", "graphite");
    ds.SetValue("DUE", QVariant());
    ds.Post();
    // Another workstation changes a column we did not touch.
    QSqlDatabase other = t.secondConnection("other");
    ExecSql(other, "UPDATE DS_ITEM SET QTY = 99 WHERE ID = 1");
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.ApplyUpdates(), 1);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Unmodified);
    EXPECT_EQ(col("NAME", 1).toString(), "Pencil");
    EXPECT_EQ(col("CAST(AMT AS VARCHAR(30))", 1).toString(), "2.7500");
    EXPECT_EQ(QString::fromUtf8(col("NOTE", 1).toByteArray()), "graphite");
    EXPECT_TRUE(col("DUE", 1).isNull());
    EXPECT_EQ(col("QTY", 1).toInt(), 99);
}

// Two users edit one record in turn: the second save of a column the first changed meanwhile
// stops with a message naming the record, keeps the edit and overwrites nothing; a change to
// another column goes in beside theirs.
TEST_F(DatasetDb, ApplyByChangedColumnsNeverOverwritesAnotherUsersSave) {
    TClientDataSet mine;
    open(mine, "SELECT * FROM DS_ITEM ORDER BY ID", TUpdateMode::WhereChanged);
    mine.SetCaptionField("NAME");
    QSqlDatabase other = t.secondConnection("other");
    ExecSql(other, "UPDATE DS_ITEM SET NAME = 'Pen (theirs)', AMT = 7 WHERE ID = 1");  // saved after I opened

    mine.Locate("ID", 1);
    mine.Edit();
    mine.SetValue("NAME", "Pen (mine)");
    mine.Post();
    try {
        mine.ApplyUpdates();
        FAIL() << "overwrote another user's save";
    } catch (const DbError& e) {
        // Named as the user knows it, by the name it had when read.
        EXPECT_TRUE(e.message().contains("\"Pen\" (DS_ITEM ID=1) was changed or deleted by another user since you opened it"))
            << e.what();
    }
    EXPECT_EQ(col("NAME", 1).toString(), "Pen (theirs)");
    EXPECT_EQ(mine.ChangeCount(), 1) << "the edit stays";
    EXPECT_EQ(mine.FieldByName("NAME")->Value().toString(), "Pen (mine)");

    // Reloading shows their values; a change of a column they did not touch goes in beside theirs.
    mine.CancelUpdates();
    mine.Refresh();
    mine.Locate("ID", 1);
    EXPECT_EQ(mine.FieldByName("NAME")->Value().toString(), "Pen (theirs)");
    ExecSql(other, "UPDATE DS_ITEM SET QTY = 42 WHERE ID = 1");
    mine.Edit();
    mine.SetValue("NOTE", "refilled");
    mine.SetValue("DUE", QDate(2025, 1, 2));
    mine.Post();
    EXPECT_EQ(mine.ApplyUpdates(), 1);
    EXPECT_EQ(col("QTY", 1).toInt(), 42);
    EXPECT_EQ(col("NAME", 1).toString(), "Pen (theirs)");
    EXPECT_EQ(QString::fromUtf8(col("NOTE", 1).toByteArray()), "refilled");
    // A null read value is compared as null: row 2's AMT was empty when read.
    mine.Locate("ID", 2);
    mine.Edit();
    mine.SetValue("AMT", "3");
    mine.Post();
    EXPECT_EQ(mine.ApplyUpdates(), 1);
    EXPECT_EQ(col("CAST(AMT AS VARCHAR(30))", 2).toString(), "3.0000");
}

TEST_F(DatasetDb, InsertLeavesOutTheNullKeyAndReadsTheTriggerKeyBack) {
    TClientDataSet ds;
    open(ds);
    ds.Append();
    ds.SetValue("NAME", "Ruler");
    ds.SetValue("NOTE", QString::fromUtf8("30 cm, 尺"));
    ds.Post();
    const TBookmark b = ds.Bookmark();
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
    ds.ApplyUpdates();
    ASSERT_TRUE(ds.GotoBookmark(b));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 101);
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Unmodified);
    EXPECT_EQ(QString::fromUtf8(col("NOTE", 101).toByteArray()), QString::fromUtf8("30 cm, 尺"));
    // The row is now an ordinary row: editing it updates by the key read back.
    ds.Edit();
    ds.SetValue("QTY", 4);
    ds.Post();
    ds.ApplyUpdates();
    EXPECT_EQ(col("QTY", 101).toInt(), 4);
    ds.RefreshRecord();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Ruler");
}

TEST_F(DatasetDb, DeleteAndTheOneRowRule) {
    TClientDataSet ds;
    open(ds);
    ds.Locate("ID", 2);
    ds.Delete();
    ds.ApplyUpdates();
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM DS_ITEM").toInt(), 2);

    // The row is gone behind our back: the delete touches no row and fails.
    ds.Locate("ID", 3);
    const TBookmark pad = ds.Bookmark();
    ds.Delete();
    t.exec("DELETE FROM DS_ITEM WHERE ID = 3");
    try {
        ds.ApplyUpdates();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("Record not found or changed by another user")) << e.what();
    }
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.UpdateStatus(pad), TUpdateStatus::Deleted);

    // A key matching two rows is refused as well.
    TClientDataSet dup;
    open(dup, "SELECT QTY, NAME FROM DS_ITEM ORDER BY ID");
    t.exec("INSERT INTO DS_ITEM (ID, NAME, QTY) VALUES (4, 'Pad', 10)");
    dup.SetKeyFields({"QTY"});
    dup.First();
    dup.Edit();
    dup.SetValue("NAME", "Twice");
    dup.Post();
    EXPECT_THROW(dup.ApplyUpdates(), DbError);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM DS_ITEM WHERE NAME = 'Twice'").toInt(), 0);
}

TEST_F(DatasetDb, FailedApplyRollsBackEverythingAndKeepsTheCache) {
    TClientDataSet ds;
    open(ds, "SELECT * FROM DS_ITEM ORDER BY ID", TUpdateMode::WhereAll);
    ds.Locate("ID", 1);
    ds.Edit();
    ds.SetValue("NAME", "Pen 2");
    ds.Post();
    ds.Append();
    ds.SetValue("NAME", "New");
    ds.Post();
    const TBookmark added = ds.Bookmark();
    ds.Locate("ID", 2);  // read with nulls: found with IS NULL
    ds.Edit();
    ds.SetValue("AMT", "5");
    ds.Post();
    ds.Locate("ID", 3);
    ds.Edit();
    ds.SetValue("QTY", 8);
    ds.Post();
    // Another workstation changes row 3 after we read it: its WHERE no longer matches.
    ExecSql(t.secondConnection("other"), "UPDATE DS_ITEM SET RATE = 2 WHERE ID = 3");
    EXPECT_THROW(ds.ApplyUpdates(), DbError);
    EXPECT_EQ(col("NAME", 1).toString(), "Pen");  // rolled back
    EXPECT_TRUE(col("AMT", 2).isNull());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM DS_ITEM").toInt(), 3);
    EXPECT_EQ(ds.ChangeCount(), 4);
    EXPECT_EQ(ds.UpdateStatus(added), TUpdateStatus::Inserted);
    ASSERT_TRUE(ds.GotoBookmark(added));
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());  // the key read back was undone too

    // The user fixes the conflict (drops that change) and tries again.
    ds.Locate("ID", 3);
    ds.RevertRecord();
    EXPECT_EQ(ds.ApplyUpdates(), 3);
    EXPECT_EQ(col("NAME", 1).toString(), "Pen 2");
    EXPECT_EQ(col("CAST(AMT AS VARCHAR(30))", 2).toString(), "5.0000");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM DS_ITEM").toInt(), 4);
}

TEST_F(DatasetDb, WhereAllComparesBlobsAndLeavesNotUpdatedColumnsAlone) {
    TClientDataSet ds;
    open(ds, "SELECT I.*, 'x' || I.NAME AS JOINED FROM DS_ITEM I ORDER BY I.ID", TUpdateMode::WhereAll);
    ds.FieldByName("JOINED")->SetInUpdate(false);
    ds.Locate("ID", 1);
    ExecSql(t.secondConnection("other"), "UPDATE DS_ITEM SET NOTE = 'changed elsewhere' WHERE ID = 1");
    ds.Edit();
    ds.SetValue("QTY", 11);
    ds.Post();
    EXPECT_THROW(ds.ApplyUpdates(), DbError) << "the blob another user changed stops the save";
    EXPECT_EQ(col("QTY", 1).toInt(), 10);
    ds.CancelUpdates();
    ds.Refresh();
    ds.Locate("ID", 1);
    ds.Edit();
    ds.SetValue("QTY", 11);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(), 1);  // the joined column is no part of the WHERE
    EXPECT_EQ(col("QTY", 1).toInt(), 11);
    EXPECT_EQ(QString::fromUtf8(col("NOTE", 1).toByteArray()), "changed elsewhere");
}

TEST_F(DatasetDb, ApplyInsideTheCallersTransaction) {
    TClientDataSet ds;
    open(ds);
    ds.Locate("ID", 1);
    ds.Edit();
    ds.SetValue("QTY", 50);
    ds.Post();
    ds.Append();
    ds.SetValue("NAME", "Tray");
    ds.Post();

    // Rolled back by the caller: nothing written, cache intact, keys read back undone.
    {
        TTransaction tr(t.db());
        EXPECT_EQ(ds.ApplyUpdates(), 2);
        EXPECT_FALSE(ds.FieldByName("ID")->IsNull());
        tr.rollback();
    }
    ds.CancelApply();
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(col("QTY", 1).toInt(), 10);

    // Committed by the caller together with its own statement.
    {
        TTransaction tr(t.db());
        ds.ApplyUpdates();
        t.exec("UPDATE DS_ITEM SET NAME = 'Pad 2' WHERE ID = 3");
        ASSERT_NO_THROW(tr.commit());
    }
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(col("QTY", 1).toInt(), 50);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM DS_ITEM WHERE NAME = 'Tray'").toInt(), 1);
}

// The row read back inside the transaction that wrote it (a trigger's or a later statement's
// values with it) is shown once that transaction commits, and never when it is rolled back.
TEST_F(DatasetDb, ARowReadBackBeforeTheCommitIsShownOnlyWhenItCommits) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        TClientDataSet ds;
        open(ds);
        ds.Locate("ID", 1);
        ds.Edit();
        ds.SetValue("QTY", 50);
        ds.Post();
        {
            TTransaction tr(t.db());
            ds.ApplyUpdates();
            t.exec("UPDATE DS_ITEM SET AMT = QTY * 2 WHERE ID = 1");  // as the invoice's stored totals
            ds.RefreshRecordOnMerge();
            EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(1) + Money::fromRaw(5000)) << "not before the commit";
            if (commit) tr.commit();
            else tr.rollback();
        }
        if (commit) ds.MergeChangeLog();
        else ds.CancelApply();
        EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), commit ? Money::fromInt(100) : Money::fromInt(1) + Money::fromRaw(5000));
        EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 50);
        EXPECT_EQ(ds.ChangeCount(), commit ? 0 : 1);
        if (!commit) {
            // The next merge, after a save without a read back, takes nothing stale.
            ds.ApplyUpdates();
            EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(1) + Money::fromRaw(5000));
        }
    }
    // Changes not applied yet cannot be read over.
    TClientDataSet ds;
    open(ds);
    ds.Edit();
    ds.SetValue("QTY", 7);
    ds.Post();
    EXPECT_THROW(ds.RefreshRecordOnMerge(), DbError);
}

TEST_F(DatasetDb, DetailFollowsTheMasterAndNewRowsGetTheLink) {
    t.exec("INSERT INTO DS_ITEM (ID, NAME, QTY, PARENT_ID) VALUES (11, 'line 1 of 1', 2, 1)");
    t.exec("INSERT INTO DS_ITEM (ID, NAME, QTY, PARENT_ID) VALUES (12, 'line 2 of 1', 1, 1)");
    t.exec("INSERT INTO DS_ITEM (ID, NAME, QTY, PARENT_ID) VALUES (13, 'line 1 of 3', 1, 3)");
    for (TMasterLinkMode mode : {TMasterLinkMode::Requery, TMasterLinkMode::InMemory}) {
        SCOPED_TRACE(mode == TMasterLinkMode::Requery ? "requery" : "in memory");
        TClientDataSet master, detail;
        open(master, "SELECT * FROM DS_ITEM WHERE PARENT_ID IS NULL ORDER BY ID");
        detail.SetMasterSource(&master, {"ID"}, {"PARENT_ID"}, mode);
        open(detail, "SELECT * FROM DS_ITEM ORDER BY QTY");
        auto names = [&] {
            QStringList out;
            for (int i = 0; i < detail.RecordCount(); ++i) out << detail.ValueAt(i, 1).toString();
            return out;
        };
        EXPECT_EQ(names(), (QStringList{"line 2 of 1", "line 1 of 1"}));
        master.Next();
        EXPECT_TRUE(names().isEmpty());
        master.Next();
        EXPECT_EQ(names(), QStringList{"line 1 of 3"});
        detail.Append();
        EXPECT_EQ(detail.FieldByName("PARENT_ID")->AsInteger(), 3);
        detail.SetValue("NAME", "line 2 of 3");
        detail.SetValue("QTY", 5);
        detail.Post();
        if (mode == TMasterLinkMode::Requery) {
            // Moving the master away with unsaved lines is refused, not silently lost.
            EXPECT_THROW(master.First(), DbError);
            EXPECT_EQ(master.RecNo(), 3);
            detail.ApplyUpdates();
        }
        // A master walked with its controls frozen leaves the detail alone until the thaw.
        master.DisableControls();
        master.First();
        EXPECT_EQ(names(), (QStringList{"line 1 of 3", "line 2 of 3"}));
        master.EnableControls();
        EXPECT_EQ(names(), (QStringList{"line 2 of 1", "line 1 of 1"}));
        master.Last();
        EXPECT_EQ(names(), (QStringList{"line 1 of 3", "line 2 of 3"}));
        if (mode == TMasterLinkMode::InMemory) {
            EXPECT_EQ(detail.ChangeCount(), 1);  // kept while the master moved
            detail.ApplyUpdates();
        }
        EXPECT_EQ(t.scalar("SELECT PARENT_ID FROM DS_ITEM WHERE NAME = 'line 2 of 3'").toInt(), 3);
        t.exec("DELETE FROM DS_ITEM WHERE NAME = 'line 2 of 3'");
    }
}

TEST_F(DatasetDb, LookupFieldsShowTheSharedDatasetsTextLive) {
    TLookupRegistry::Instance().Clear();
    TClientDataSet* names = TLookupRegistry::Instance().GetOrCreate("PARENT_ID_LOOKUP_CDS");
    names->SetConnection(t.db());
    names->SetCommandText("SELECT ID, NAME FROM DS_ITEM ORDER BY ID");
    names->Open();
    t.exec("UPDATE DS_ITEM SET PARENT_ID = 3 WHERE ID = 1");
    t.exec("UPDATE DS_ITEM SET PARENT_ID = 77 WHERE ID = 2");

    TClientDataSet ds;
    ds.SetConnection(t.db());
    ds.SetCommandText("SELECT ID, NAME, PARENT_ID FROM DS_ITEM ORDER BY ID");
    ds.FieldDefsUpdate();
    ds.FieldByName("PARENT_ID")->SetVisible(false);
    TField* lk = ds.AddLookupField("PARENT_ID_LOOKUP", "PARENT_ID", "PARENT_ID_LOOKUP_CDS", "ID", "NAME", 500,
                                   ds.FieldIndex("PARENT_ID") + 1);
    lk->SetDisplayLabel("Parent");
    ds.Open();
    TDataSetModel m(&ds);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Parent");
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "Pad");
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), "");  // no such key
    EXPECT_EQ(ds.FieldByName("PARENT_ID_LOOKUP")->DisplayText(), "Pad");

    // The key changes: the shown text follows at once.
    ds.Edit();
    ds.SetValue("PARENT_ID", 2);
    EXPECT_EQ(lk->AsString(), "Ink");
    ds.Cancel();
    // The shared dataset is re-read: rows added elsewhere appear.
    t.exec("UPDATE DS_ITEM SET NAME = 'Notepad' WHERE ID = 3");
    names->Reopen();
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "Notepad");
    // A lookup column sorts by the text it shows: "Notepad" before the empty text, descending.
    m.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(ds.ValueAt(0, ds.FieldIndex("ID")).toInt(), 1);
    EXPECT_EQ(ds.ValueAt(0, ds.FieldIndex("PARENT_ID_LOOKUP")).toString(), "Notepad");
    m.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(ds.ValueAt(ds.RecordCount() - 1, ds.FieldIndex("PARENT_ID_LOOKUP")).toString(), "Notepad");
    TLookupRegistry::Instance().Clear();
}

TEST_F(DatasetDb, RefreshRereadsAllRowsAndKeepsThePosition) {
    TClientDataSet ds;
    open(ds);
    ds.Locate("ID", 3);
    t.exec("INSERT INTO DS_ITEM (ID, NAME) VALUES (0, 'First')");
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    ds.Edit();
    ds.SetValue("QTY", 1);
    ds.Post();
    EXPECT_THROW(ds.Refresh(), DbError);  // pending changes first
}
