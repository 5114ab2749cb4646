#include "core/DbError.h"
#include "core/uTransaction.h"
#include "tests/common/TestSupport.h"
#include <QSqlQuery>
#include <memory>
#include <gtest/gtest.h>

namespace {
// Rows of this test live in SYS_NO under a table name no other code uses.
void addRow(const TestDb& t, const QString& prefix) {
    t.exec("INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('TXN_TEST', ?, 1)", {prefix});
}
// Counted on another connection: only committed rows are seen there.
int committedRows(const TestDb& t) {
    QSqlQuery q = ExecSql(t.secondConnection("txn_reader"), "SELECT COUNT(*) FROM SYS_NO WHERE TABLENAME='TXN_TEST'");
    return q.next() ? q.value(0).toInt() : -1;
}
int rowsSeenHere(const TestDb& t) {
    return t.scalar("SELECT COUNT(*) FROM SYS_NO WHERE TABLENAME='TXN_TEST'").toInt();
}
}  // namespace

TEST(Transaction, BeginsAndCommits) {
    TestDb t;
    {
        TTransaction tr(t.db());
        EXPECT_TRUE(tr.Outermost());
        EXPECT_TRUE(TTransaction::Active(t.db()));
        addRow(t, "A");
        EXPECT_EQ(committedRows(t), 0);  // not before the commit
        tr.commit();
        EXPECT_FALSE(TTransaction::Active(t.db()));
    }
    EXPECT_EQ(committedRows(t), 1);
    EXPECT_EQ(rowsSeenHere(t), 1);
}

TEST(Transaction, RollsBackWhenLeftByAnException) {
    TestDb t;
    const auto unit = [&] {
        TTransaction tr(t.db());
        addRow(t, "A");
        throw DbError("stopped halfway");
    };
    EXPECT_THROW(unit(), DbError);
    EXPECT_FALSE(TTransaction::Active(t.db()));
    EXPECT_EQ(rowsSeenHere(t), 0);
    // Nothing was left open: the next unit begins and commits normally.
    TTransaction again(t.db());
    EXPECT_TRUE(again.Outermost());
    addRow(t, "B");
    again.commit();
    EXPECT_EQ(committedRows(t), 1);
}

TEST(Transaction, NestedGuardJoinsTheOuterOne) {
    for (const bool outerCommits : {false, true}) {
        SCOPED_TRACE(outerCommits ? "outer commits" : "outer rolls back");
        TestDb t;
        {
            TTransaction outer(t.db());
            addRow(t, "outer");
            {
                TTransaction inner(t.db());
                EXPECT_FALSE(inner.Outermost());
                addRow(t, "inner");
                inner.commit();
            }
            EXPECT_TRUE(TTransaction::Active(t.db()));
            EXPECT_EQ(committedRows(t), 0);  // the inner commit committed nothing
            EXPECT_EQ(rowsSeenHere(t), 2);
            if (outerCommits) outer.commit();
        }
        EXPECT_FALSE(TTransaction::Active(t.db()));
        EXPECT_EQ(committedRows(t), outerCommits ? 2 : 0);
        EXPECT_EQ(rowsSeenHere(t), outerCommits ? 2 : 0);
    }
}

TEST(Transaction, InnerGuardLeftWithoutCommitFailsTheOuterCommit) {
    TestDb t;
    TTransaction outer(t.db());
    addRow(t, "outer");
    try {
        TTransaction inner(t.db());
        addRow(t, "inner");
        throw DbError("inner step failed");
    } catch (const DbError&) {
        // A caller that swallows the error must still not commit half of the unit.
    }
    addRow(t, "after");
    try {
        outer.commit();
        ADD_FAILURE() << "the commit went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Commit failed: a part of the work did not complete");
    }
    EXPECT_FALSE(TTransaction::Active(t.db()));
    EXPECT_EQ(committedRows(t), 0);
    EXPECT_EQ(rowsSeenHere(t), 0);
}

TEST(Transaction, GuardsOnOtherConnectionsAreIndependent) {
    TestDb t;
    TTransaction main(t.db());
    addRow(t, "main");
    QSqlDatabase other = t.secondConnection("txn_other");
    {
        TTransaction tr(other);
        EXPECT_TRUE(tr.Outermost());  // never joins the main connection's unit
        ExecSql(other, "INSERT INTO SYS_NO (TABLENAME, PREFIX, RUNNO) VALUES ('TXN_TEST', 'other', 1)");
        tr.commit();
    }
    main.rollback();
    EXPECT_EQ(committedRows(t), 1);
}

TEST(Transaction, FailuresUseOneWording) {
    TestDb t;
    // A transaction opened without a guard cannot be joined, and a second one cannot begin.
    ASSERT_TRUE(t.db().transaction());
    try {
        TTransaction tr(t.db());
        ADD_FAILURE() << "began inside an unguarded transaction";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("Cannot start a transaction: ")) << e.message().toStdString();
    }
    ASSERT_TRUE(t.db().rollback());

    // The engine refuses the commit itself.
    t.exec("CREATE EXCEPTION E_TXN_REFUSED 'refused at commit'");
    t.exec("CREATE TRIGGER TXN_REFUSE ON TRANSACTION COMMIT AS BEGIN "
           "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION E_TXN_REFUSED; END");
    {
        TTransaction tr(t.db());
        addRow(t, "A");
        t.scalar("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE");
        try {
            tr.commit();
            ADD_FAILURE() << "the commit went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith("Commit failed: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("refused at commit")) << e.message().toStdString();
        }
        EXPECT_FALSE(TTransaction::Active(t.db()));
    }
    EXPECT_EQ(committedRows(t), 0);

    QSqlDatabase closed = t.secondConnection("txn_closed");
    closed.close();
    try {
        TTransaction tr(closed);
        ADD_FAILURE() << "began on a closed connection";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Cannot start a transaction: the connection is not open");
    }
}

// Savepoints keep their statements per level for the whole transaction: nested parts, parts
// ended out of order and a new transaction after a commit must each undo exactly their own rows.
TEST(Transaction, SavepointsUndoOnlyTheirOwnPartAtEveryLevel) {
    TestDb t;
    for (int round = 0; round < 2; ++round) {  // the second transaction prepares its statements anew
        TTransaction tr(t.db());
        for (int i = 0; i < 5; ++i) {
            TSavepoint row(t.db());
            addRow(t, QStringLiteral("r%1-%2").arg(round).arg(i));
            if (i % 2) row.rollback();
            else row.release();
        }
        {
            TSavepoint outer(t.db());
            addRow(t, QStringLiteral("outer%1").arg(round));
            {
                TSavepoint inner(t.db());
                addRow(t, QStringLiteral("inner%1").arg(round));
                inner.rollback();
            }
            {
                TSavepoint kept(t.db());
                addRow(t, QStringLiteral("kept%1").arg(round));
                kept.release();
            }
            outer.release();
        }
        {
            // Ended out of order: the first one released while the second is still set; a third
            // set then must not take the second one's place.
            TSavepoint first(t.db());
            addRow(t, QStringLiteral("first%1").arg(round));
            auto second = std::make_unique<TSavepoint>(t.db());
            addRow(t, QStringLiteral("second%1").arg(round));
            first.release();
            TSavepoint third(t.db());
            addRow(t, QStringLiteral("third%1").arg(round));
            third.release();
            second->rollback();  // takes the second and the third row
        }
        {
            // A refused statement inside a part: rolled back to it, the unit still commits.
            TSavepoint bad(t.db());
            TTransaction joined(t.db());
            EXPECT_THROW(ExecSql(t.db(), "INSERT INTO SYS_NO (TABLENAME) VALUES (NULL)"), DbError);
            joined.rollback();
            bad.rollback();
        }
        tr.commit();
    }
    QStringList kept;
    QSqlQuery q = ExecSql(t.db(), "SELECT PREFIX FROM SYS_NO WHERE TABLENAME='TXN_TEST' ORDER BY PREFIX");
    while (q.next()) kept << q.value(0).toString();
    EXPECT_EQ(kept, QStringList({"first0", "first1", "kept0", "kept1", "outer0", "outer1", "r0-0", "r0-2", "r0-4", "r1-0",
                                 "r1-2", "r1-4"}));
}
