// A client dataset that reads its first rows at open and the rest later (SetPacketRecords):
// the same rows, order, values and counts as one that reads everything at once, whatever the
// order or filter; navigation, searches and edits that reach past the rows read so far; and the
// read's own transaction, which ends with the last row or the close.
#include "data/uClientDataSet.h"
#include "data/uDataSetModel.h"
#include "core/Money.h"
#include "core/uTransaction.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include "core/DbError.h"
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

constexpr int Rows = 500;
constexpr int Packet = 40;

class DatasetPackets : public ::testing::Test {
protected:
    TestDb t;

    void SetUp() override {
        ddl("CREATE TABLE PK_ITEM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMT NUMERIC(18,4), "
            "DUE DATE, QTY INTEGER)");
        // Names in mixed case and scripts, some missing; amounts past a double's exact digits;
        // dates and quantities with ties and gaps.
        ddl("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
            "INSERT INTO PK_ITEM VALUES (:I, "
            "IIF(MOD(:I, 37) = 0, NULL, DECODE(MOD(:I, 5), 0, 'alpha', 1, 'Beta', 2, 'Äpfel', 3, 'zeta', '中文') || "
            "LPAD(MOD(:I * 7919, 1000), 4, '0')), "
            "IIF(MOD(:I, 11) = 0, 912345678901.2345 + :I, :I * 1.25), "
            "IIF(MOD(:I, 13) = 0, NULL, DATEADD(MOD(:I, 30) DAY TO DATE '2024-01-01')), MOD(:I, 7)); "
            "I = I + 1; END END");
    }
    void ddl(const QString& sql) {
        QSqlQuery q(t.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
    }
    void setUp(TClientDataSet& ds, int packet, const QString& sql = "SELECT * FROM PK_ITEM") {
        ds.SetConnection(t.db());
        ds.SetCommandText(sql);
        ds.SetUpdateTable("PK_ITEM");
        ds.SetPacketRecords(packet);
        ds.SetFetchInBackground(false);
    }
    static std::vector<int> ids(const TClientDataSet& ds, int upTo = -1) {
        std::vector<int> out;
        const int n = upTo < 0 ? ds.FetchedCount() : std::min(upTo, ds.FetchedCount());
        for (int i = 0; i < n; ++i) out.push_back(ds.ValueAt(i, 0).toInt());
        return out;
    }
    // Transactions of the main connection open now (this query's own counted in each reading).
    int openTransactions() const {
        return t.count("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    }
};

}  // namespace

TEST_F(DatasetPackets, ReadInPacketsGivesTheRowsOrderValuesAndCountOfAWholeRead) {
    struct Case {
        const char* name;
        TIndexDef index;
        bool filter;
        bool partial;  // false: an order the engine cannot give, read whole at open
    } cases[] = {
        {"fetch order", {}, false, true},
        {"name", {"I", {"NAME", "ID"}, {}, false, false}, false, true},
        {"name descending", {"I", {"NAME", "ID"}, {}, true, false}, false, true},
        {"due date, nulls first", {"I", {"DUE", "ID"}, {}, false, false}, false, true},
        {"amount descending", {"I", {"AMT", "ID"}, {"AMT"}, false, false}, false, true},
        {"quantity then name descending", {"I", {"QTY", "NAME", "ID"}, {"NAME"}, false, false}, false, true},
        {"name, filtered on the amount", {"I", {"NAME", "ID"}, {}, false, false}, true, true},
        {"name without case", {"I", {"NAME", "ID"}, {}, false, true}, false, false},
    };
    const auto big = [](const TRowRef& r) { return Money::fromVariant(r.value("AMT")) > Money::fromInt(300); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet whole, part;
        setUp(whole, -1);
        setUp(part, Packet);
        for (TClientDataSet* ds : {&whole, &part}) {
            if (!c.index.Name.isEmpty()) {
                ds->AddIndex(c.index);
                ds->SetIndexName(c.index.Name);
            }
            if (c.filter) {
                ds->SetFilter(big);
                ds->SetFiltered(true);
            }
            ds->Open();
        }
        ASSERT_TRUE(whole.AllFetched());
        EXPECT_EQ(part.AllFetched(), !c.partial);
        if (c.partial) {
            EXPECT_LE(part.FetchedCount(), Packet) << "only the first packet read at open";
            // The first screen is the whole list's first screen.
            EXPECT_EQ(ids(part), ids(whole, part.FetchedCount()));
        }
        EXPECT_EQ(part.RecordCount(), whole.RecordCount());
        EXPECT_TRUE(part.AllFetched()) << "the count reads the rest";
        EXPECT_EQ(ids(part), ids(whole));
        for (int i = 0; i < whole.RecordCount(); ++i) {
            if (part.ValueAt(i, 2) != whole.ValueAt(i, 2) || part.ValueAt(i, 1) != whole.ValueAt(i, 1)) {
                ADD_FAILURE() << "row " << i << ": " << part.ValueAt(i, 2).toString().toStdString() << " / "
                              << whole.ValueAt(i, 2).toString().toStdString();
                break;
            }
        }
    }
    // The exact amount of a row read late.
    TClientDataSet part;
    setUp(part, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    part.Open();
    ASSERT_TRUE(part.Locate("ID", 484));
    EXPECT_EQ(part.FieldByName("AMT")->AsMoney(), *Money::parse("912345678901.2345") + Money::fromInt(484));
}

TEST_F(DatasetPackets, NavigationAndSearchesReachTheRowsNotReadYet) {
    TClientDataSet ds;
    setUp(ds, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    ds.Open();
    ASSERT_FALSE(ds.AllFetched());
    ds.SetRecNo(300);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 300);
    EXPECT_FALSE(ds.AllFetched());
    ds.MoveBy(100);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 400);
    EXPECT_TRUE(ds.Locate("NAME", ds.ValueAt(ds.FetchedCount() - 1, 1)));
    EXPECT_TRUE(ds.Locate("ID", 470)) << "a row past those read";
    EXPECT_EQ(ds.RecNo(), 470);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), Rows);
    EXPECT_TRUE(ds.AllFetched());

    // First to last with Next sees every row once.
    TClientDataSet walk;
    setUp(walk, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    walk.Open();
    int seen = 0;
    for (walk.First(); !walk.Eof(); walk.Next()) ++seen;
    EXPECT_EQ(seen, Rows);

    // A filter no row of the first packet passes: empty only once every row was read.
    TClientDataSet late;
    setUp(late, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    late.SetFilter([](const TRowRef& r) { return r.value("ID").toInt() > 450; });
    late.SetFiltered(true);
    late.Open();
    EXPECT_FALSE(late.IsEmpty());
    EXPECT_EQ(late.FieldByName("ID")->AsInteger(), 451);
    late.SetFilter([](const TRowRef& r) { return r.value("ID").toInt() > 9999; });
    EXPECT_TRUE(late.IsEmpty());
    EXPECT_TRUE(late.AllFetched());
}

TEST_F(DatasetPackets, TheReadIsASnapshotOfTheOpenAndItsTransactionEndsWithTheLastRowOrTheClose) {
    const int before = openTransactions();
    TClientDataSet ds;
    setUp(ds, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    ds.Open();
    ASSERT_FALSE(ds.AllFetched());
    EXPECT_EQ(openTransactions(), before + 1) << "the rest is read in a transaction of its own";
    // Another workstation adds a row and renames one not read yet: the list stays the one a
    // whole read at open gives (no row twice or missing, whatever others commit meanwhile).
    QSqlDatabase other = t.secondConnection("packets");
    ExecSql(other, "INSERT INTO PK_ITEM (ID, NAME) VALUES (501, 'theirs')");
    ExecSql(other, "UPDATE PK_ITEM SET NAME='renamed' WHERE ID=450");
    EXPECT_EQ(ds.RecordCount(), Rows);
    ASSERT_TRUE(ds.Locate("ID", 450));
    EXPECT_NE(ds.FieldByName("NAME")->AsString(), "renamed");
    EXPECT_EQ(openTransactions(), before) << "ended with the last row";
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), Rows + 1) << "a refresh reads what was committed since";

    TClientDataSet closed;
    setUp(closed, Packet);
    closed.Open();
    EXPECT_EQ(openTransactions(), before + 1);
    closed.Close();
    EXPECT_EQ(openTransactions(), before) << "ended with the close";

    // Inside a unit of work the rows are all read at once: its commit would end the cursor.
    TClientDataSet inUnit;
    setUp(inUnit, Packet);
    TTransaction tr(t.db());
    inUnit.Open();
    EXPECT_TRUE(inUnit.AllFetched());
    EXPECT_EQ(inUnit.FetchedCount(), Rows + 1);
    tr.commit();
}

TEST_F(DatasetPackets, EditsSavesAndCancelsWhileTheRestIsStillToCome) {
    TClientDataSet ds;
    setUp(ds, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    ds.Open();
    ds.SetRecNo(5);
    ds.Edit();
    ds.SetValue("NAME", "edited");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(), 1);
    ds.MergeChangeLog();
    EXPECT_FALSE(ds.AllFetched());
    EXPECT_EQ(t.scalar("SELECT NAME FROM PK_ITEM WHERE ID=5").toString(), "edited");

    ds.SetRecNo(6);
    const QString name6 = ds.FieldByName("NAME")->AsString();
    ds.Edit();
    ds.SetValue("NAME", "dropped");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), name6);
    EXPECT_EQ(ds.ChangeCount(), 0);

    // Another window changed a row not read yet: it arrives with the new value.
    t.exec("UPDATE PK_ITEM SET QTY=77 WHERE ID=480");
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 480, "QTY", 77), 0);

    EXPECT_EQ(ds.RecordCount(), Rows);
    int edited = 0;
    for (int i = 0; i < ds.RecordCount(); ++i) edited += ds.ValueAt(i, 1).toString() == "edited";
    EXPECT_EQ(edited, 1) << "the saved row once, not again from the read";
    ASSERT_TRUE(ds.Locate("ID", 480));
    EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 77);
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Unmodified);

    // A new row goes at the end of the whole list.
    TClientDataSet app;
    setUp(app, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    app.Open();
    app.Append();
    app.SetValue("ID", 900);
    app.Post();
    EXPECT_EQ(app.RecNo(), Rows + 1);
    EXPECT_EQ(app.RecordCount(), Rows + 1);
}

TEST_F(DatasetPackets, AModelShowsThePacketsAsTheyArriveInTheBackground) {
    TClientDataSet ds;
    setUp(ds, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    TDataSetModel model(&ds);
    ds.Open();
    EXPECT_EQ(model.rowCount(), Packet);
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());  // the view scrolled to the last row read
    EXPECT_GT(model.rowCount(), Packet);
    EXPECT_EQ(model.index(Packet, 0).data().toString(), QString::number(Packet + 1));

    TClientDataSet bg;
    setUp(bg, Packet, "SELECT * FROM PK_ITEM ORDER BY ID");
    bg.SetFetchInBackground(true);
    TDataSetModel shown(&bg);
    int appended = 0;
    QObject::connect(&shown, &QAbstractItemModel::rowsInserted, [&] { ++appended; });
    bg.Open();
    bg.SetRecNo(3);
    for (int turn = 0; turn < 1000 && !bg.AllFetched(); ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(bg.AllFetched());
    EXPECT_EQ(shown.rowCount(), Rows);
    EXPECT_GT(appended, 0) << "rows joined the view, no reset";
    EXPECT_EQ(bg.RecNo(), 3) << "the current row stays";
    EXPECT_FALSE(shown.canFetchMore(QModelIndex()));
}
