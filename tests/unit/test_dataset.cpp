// In-memory behaviour of the client dataset: navigation, editing, indexes, filters,
// bookmarks, events and the item model. No database involved.
#include "data/uClientDataSet.h"
#include "data/uDataSetModel.h"
#include "core/DbError.h"
#include <gtest/gtest.h>

namespace {

// ID, NAME, AMT (money), QTY (integer)
struct People {
    TClientDataSet ds;
    // Columns are added before CreateDataSet and keep that order, so ID, NAME, AMT and QTY sit at
    // indexes 0 to 3. The tests rely on this when they call ValueAt or OldValue with a number. An
    // empty amount text becomes a null AMT, not zero.
    explicit People(const std::vector<std::tuple<int, QString, QString, int>>& rows) {
        ds.AddField("ID", TFieldType::Integer);
        ds.AddField("NAME", TFieldType::String, 40);
        ds.AddField("AMT", TFieldType::Money);
        ds.AddField("QTY", TFieldType::Integer);
        ds.CreateDataSet();
        for (const auto& [id, name, amt, qty] : rows)
            ds.AppendRecord({id, name, amt.isEmpty() ? QVariant() : QVariant(amt), qty});
        // Without this merge the sample rows would still count as pending inserts, and the tests
        // on ChangeCount and UpdateStatus would not start from zero.
        ds.MergeChangeLog();  // as if read from the database
        ds.First();
    }
    // Reads by row position and leaves the cursor alone, so it can be called in the middle of a
    // test. It shows the rows in the current index order and only those the filter lets through.
    QStringList names() {
        QStringList out;
        for (int i = 0; i < ds.RecordCount(); ++i) out << ds.ValueAt(i, 1).toString();
        return out;
    }
};

// The rows are chosen for their ties: two Bobs, QTY 3 and QTY 1 twice each, AMT 7 twice, one null
// AMT and one lower-case name. Changing a row shifts the expected orders in the index, filter and
// model tests. The dataset is a QObject and cannot be copied; returning the temporary directly
// builds it in the caller's variable.
People sample() {
    return People({{1, "Carol", "10.5", 3}, {2, "alice", "7", 1}, {3, "Bob", "", 3}, {4, "Dave", "7", 2}, {5, "Bob", "1", 1}});
}

}  // namespace

TEST(DatasetNavigation, EofBofRecNoAndLoop) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    QStringList seen;
    // Eof turns true only when Next finds no further row, so the loop body also sees the last row.
    for (ds.First(); !ds.Eof(); ds.Next()) seen << ds.FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Carol", "alice", "Bob", "Dave", "Bob"}));
    EXPECT_EQ(ds.RecNo(), 5);  // stays on the last row
    // Moving back from the end clears Eof: row 5 becomes row 4.
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_FALSE(ds.Eof());
    ds.First();
    // Bof is reported after a Prior that has nowhere to go; the cursor stays on row 1.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    // MoveBy returns the rows really moved: from row 1 of 5 only 4 of the 10 steps are possible,
    // and running out sets Eof.
    EXPECT_EQ(ds.MoveBy(10), 4);
    EXPECT_TRUE(ds.Eof());
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    // Both fields must match and the last argument ignores case. Row 3 is also a Bob but has QTY
    // 3, so the search ends on row 5.
    EXPECT_TRUE(ds.Locate({"NAME", "QTY"}, {"bob", 1}, true));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    // A failed Locate leaves the cursor where it was.
    EXPECT_FALSE(ds.Locate("NAME", "Zed"));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
}

// With no rows both ends are reached at once and RecNo is 0. Reading a field gives null, while
// Edit and Delete throw because there is no row to work on.
TEST(DatasetNavigation, EmptyDataset) {
    People p({});
    EXPECT_TRUE(p.ds.Eof());
    EXPECT_TRUE(p.ds.Bof());
    EXPECT_EQ(p.ds.RecNo(), 0);
    EXPECT_TRUE(p.ds.FieldByName("NAME")->IsNull());
    EXPECT_THROW(p.ds.Edit(), DbError);
    EXPECT_THROW(p.ds.Delete(), DbError);
}

TEST(DatasetEditing, PostCancelAndStatus) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    EXPECT_THROW(ds.SetValue("NAME", "x"), DbError);  // browse state
    ds.Edit();
    ds.SetValue("NAME", "Caroline");
    // Column 1 is NAME. During an edit OldValue still gives the value from before it.
    EXPECT_EQ(ds.OldValue(1).toString(), "Carol");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Carol");
    // A cancelled edit leaves no trace in the change log.
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.Edit();
    // Money keeps four decimals as a whole number of ten-thousandths, so 12.3456 is raw 123456.
    ds.FieldByName("AMT")->SetValue("12.3456");
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Modified);
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromRaw(123456));
    // Edited back to the value read: nothing left to apply.
    ds.Edit();
    // Raw 105000 is 10.5, the amount Carol was loaded with. The status comes from comparing with
    // the value as read, not from the number of posts.
    ds.FieldByName("AMT")->SetValue(Money::fromRaw(105000).toString(4));
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Unmodified);
    EXPECT_EQ(ds.ChangeCount(), 0);

    // The new row counts in RecordCount as soon as Append returns, before it is posted: 5 becomes
    // 6.
    ds.Append();
    EXPECT_EQ(ds.State(), TDataSetState::Insert);
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.SetValue("NAME", "Eve");
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Inserted);
    ds.First();
    // First is Carol, a row that came with the loaded data, so her deletion is a pending change.
    // Together with the inserted Eve that makes 2.
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.ChangeCount(), 2);
    // Undoes both kinds of change: Eve disappears and Carol returns to her old place at the top,
    // not to the end.
    ds.CancelUpdates();
    EXPECT_EQ(p.names(), (QStringList{"Carol", "alice", "Bob", "Dave", "Bob"}));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST(DatasetEditing, ValuesAreCoercedToTheFieldType) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    ds.Edit();
    // The text is converted when it is set, so the stored value is already an integer before any
    // Post.
    ds.SetValue("QTY", "42");
    EXPECT_EQ(ds.Value("QTY").typeId(), QMetaType::Int);
    // The double sum is slightly more than 0.3. Conversion to four decimals gives exactly raw
    // 3000.
    ds.SetValue("AMT", 0.1 + 0.2);
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromRaw(3000));
    // Blank text in a money field means null, not zero.
    ds.SetValue("AMT", "");
    EXPECT_TRUE(ds.FieldByName("AMT")->IsNull());
    EXPECT_THROW(ds.SetValue("QTY", "many"), DbError);
    // 2 to the power 31 is one more than a 32-bit integer can hold.
    EXPECT_THROW(ds.SetValue("QTY", qint64(1) << 31), DbError);  // never wrapped into another number
    // The two refused values left the earlier 42 in place.
    EXPECT_EQ(ds.Value("QTY").toInt(), 42);
    ds.SetValue("NAME", QString(60, 'x'));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString().size(), 60);  // never cut: the post refuses it
    // NAME was declared with 40 characters and holds 60. The failed Post keeps the dataset in
    // Edit, so the typed text is not lost and can be corrected.
    EXPECT_THROW(ds.Post(), DbError);
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
}

TEST(DatasetEditing, MovingOffPostsAndARefusingBeforePostStaysPut) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    bool refuse = true;
    // Abort throws EAbort, which is how a handler refuses an action. The flag is captured by
    // reference so the same handler can let the second attempt through.
    ds.BeforePost = [&](TClientDataSet&) { if (refuse) Abort(); };
    ds.Edit();
    ds.SetValue("NAME", "Changed");
    // Next posts the pending edit before it moves. The exception from BeforePost therefore leaves
    // Next early, with the cursor and the edit untouched.
    EXPECT_THROW(ds.Next(), EAbort);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    refuse = false;
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    // The cursor is on row 2 by now, so the posted row is read by position.
    EXPECT_EQ(ds.ValueAt(0, 1).toString(), "Changed");
}

TEST(DatasetEvents, OrderAndAfterInsertMayCancel) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    QStringList log;
    ds.BeforeInsert = [&](TClientDataSet&) { log << "BeforeInsert"; };
    ds.AfterInsert = [&](TClientDataSet&) { log << "AfterInsert"; };
    ds.BeforePost = [&](TClientDataSet&) { log << "BeforePost"; };
    ds.AfterPost = [&](TClientDataSet&) { log << "AfterPost"; };
    ds.AfterScroll = [&](TClientDataSet&) { log << "AfterScroll"; };
    ds.AfterEdit = [&](TClientDataSet&) { log << "AfterEdit"; };
    ds.AfterCancel = [&](TClientDataSet&) { log << "AfterCancel"; };
    ds.BeforeDelete = [&](TClientDataSet&) { log << "BeforeDelete"; };
    ds.AfterDelete = [&](TClientDataSet&) { log << "AfterDelete"; };
    // This handler belongs to the field, not the dataset, and runs when the value is set, before
    // BeforePost.
    ds.FieldByName("NAME")->OnChange = [&](TField& f) { log << "Change:" + f.AsString(); };
    // Append reports AfterScroll last, once the cursor is on the new row. The Cancel of an edit
    // gives no scroll, while Delete does, as the cursor ends on another row.
    ds.Append();
    ds.SetValue("NAME", "Eve");
    ds.Post();
    ds.Edit();
    ds.Cancel();
    ds.Delete();
    EXPECT_EQ(log, (QStringList{"BeforeInsert", "AfterInsert", "AfterScroll", "Change:Eve", "BeforePost", "AfterPost",
                                "AfterEdit", "AfterCancel", "BeforeDelete", "AfterDelete", "AfterScroll"}));

    // A handler that refuses the new row (no master row, say) cancels it.
    ds.AfterInsert = [](TClientDataSet& d) { d.Cancel(); };
    const int n = ds.RecordCount();
    // The handler cancels while Insert is still running. When Insert returns, the row is already
    // gone and the state is Browse, so calling code must not assume it is in Insert state.
    ds.Insert();
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), n);
}

TEST(DatasetEvents, DisableControlsSuppressesSignalsUntilTheLastEnable) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    int scrolled = 0, refreshed = 0;
    QObject::connect(&ds, &TClientDataSet::scrolled, [&] { ++scrolled; });
    QObject::connect(&ds, &TClientDataSet::refreshed, [&] { ++refreshed; });
    int afterScroll = 0;
    ds.AfterScroll = [&](TClientDataSet&) { ++afterScroll; };
    // The calls nest: two disables need two enables, and the first EnableControls below must not
    // release any signal yet.
    ds.DisableControls();
    ds.DisableControls();
    // Five rows give four moves. First finds the cursor already on row 1, and the last Next only
    // sets Eof, so neither of them adds to the AfterScroll count.
    for (ds.First(); !ds.Eof(); ds.Next()) {}
    ds.EnableControls();
    EXPECT_EQ(scrolled, 0);
    // The outermost enable sends one scrolled and one refreshed signal in place of all that were
    // held back.
    ds.EnableControls();
    EXPECT_EQ(scrolled, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(afterScroll, 4);  // events still run; only controls are frozen
}

TEST(DatasetIndex, StableAscendingDescendingAndCaseInsensitive) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    // IDs were given in fetch order, so the list shows directly how an index has arranged the rows
    // and its ties.
    auto ids = [&] {
        QList<int> out;
        for (int i = 0; i < ds.RecordCount(); ++i) out << ds.ValueAt(i, 0).toInt();
        return out;
    };
    // QTY 1 is held by rows 2 and 5, QTY 2 by row 4 and QTY 3 by rows 1 and 3.
    ds.AddIndex("A_QTY", {"QTY"});
    ds.SetIndexName("A_QTY");
    EXPECT_EQ(ids(), (QList<int>{2, 5, 4, 1, 3}));  // ties keep fetch order
    ds.AddIndex("D_QTY", {"QTY"}, true);
    ds.SetIndexName("D_QTY");
    EXPECT_EQ(ids(), (QList<int>{1, 3, 4, 2, 5}));  // ties keep fetch order when descending too
    // Compared as text, 10.5 would come before 7. As money the order is null, 1, 7, 7, 10.5.
    ds.AddIndex("A_AMT", {"AMT"});
    ds.SetIndexName("A_AMT");
    EXPECT_EQ(ids(), (QList<int>{3, 5, 2, 4, 1}));  // null first, money compared exactly
    // A case-sensitive index puts capitals before small letters, so alice comes after Dave. The
    // CI_NAME index below puts her first.
    ds.AddIndex("A_NAME", {"NAME"});
    ds.SetIndexName("A_NAME");
    EXPECT_EQ(p.names(), (QStringList{"Bob", "Bob", "Carol", "Dave", "alice"}));
    ds.AddIndex("CI_NAME", {"NAME"}, false, true);
    ds.SetIndexName("CI_NAME");
    EXPECT_EQ(p.names(), (QStringList{"alice", "Bob", "Bob", "Carol", "Dave"}));
    // The second list names the fields that run descending. Within QTY 1 alice comes before Bob,
    // since small letters rank higher, and within QTY 3 Carol comes before Bob.
    TIndexDef two{"QTY_NAME", {"QTY", "NAME"}, {"NAME"}};
    ds.AddIndex(two);
    ds.SetIndexName("QTY_NAME");
    EXPECT_EQ(ids(), (QList<int>{2, 5, 4, 1, 3}));
    // Dropping the index brings back fetch order, so sorting does not lose the original sequence.
    ds.SetIndexName("");
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5}));
    // An index has to be added before it can be selected; an unknown name throws.
    EXPECT_THROW(ds.SetIndexName("nope"), DbError);
}

TEST(DatasetIndex, PostedRowMovesToItsPlaceAndKeepsTheCursor) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    ds.AddIndex("A_NAME", {"NAME"}, false, true);
    ds.SetIndexName("A_NAME");
    // The index ignores case, so alice starts in row 1.
    ds.Locate("NAME", "alice");
    ds.Edit();
    ds.SetValue("NAME", "Zoe");
    ds.Post();
    // Zoe sorts after Dave, so the row goes from place 1 to 5 on Post and the cursor goes with it.
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Zoe");
    // The same holds for a new row: it is appended, but Post files Ann at the top.
    ds.Append();
    ds.SetValue("NAME", "Ann");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(p.names(), (QStringList{"Ann", "Bob", "Bob", "Carol", "Dave", "Zoe"}));
}

TEST(DatasetFilter, PredicateFilterCountsAndPostedRowLeavesTheFilter) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    // The column index is looked up once and captured by value, so the predicate needs no name
    // search for each row.
    const int qty = ds.FieldIndex("QTY");
    // SetFilter only stores the predicate; SetFiltered switches it on and off. Both are needed
    // before rows are hidden.
    ds.SetFilter([qty](const TRowRef& r) { return r.value(qty).toInt() >= 2; });
    EXPECT_EQ(ds.RecordCount(), 5);  // not yet filtered
    ds.SetFiltered(true);
    EXPECT_EQ(p.names(), (QStringList{"Carol", "Bob", "Dave"}));
    // The last row of the filtered view is Dave with QTY 2.
    ds.Last();
    ds.Edit();
    // With QTY 0 the row no longer passes the predicate and drops out of view on Post. It is
    // hidden, not deleted: switching the filter off shows 5 rows again.
    ds.SetValue("QTY", 0);
    ds.Post();
    EXPECT_EQ(p.names(), (QStringList{"Carol", "Bob"}));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.SetFiltered(true);
    // Reset closes the dataset and also drops the predicate and the filter flag, so no old filter
    // is left for the next use.
    ds.Reset();
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.Filtered());
    EXPECT_FALSE(ds.HasFilter());
}

TEST(DatasetBookmarks, SurviveSortFilterPostAndDelete) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    ds.Locate("ID", 4);
    // A bookmark stands for the row itself, not for its position, so it must hold while the order,
    // the filter and the row's values change.
    const TBookmark dave = ds.Bookmark();
    ds.Locate("ID", 2);
    const TBookmark alice = ds.Bookmark();
    ds.AddIndex("D_NAME", {"NAME"}, true);
    ds.SetIndexName("D_NAME");
    ASSERT_TRUE(ds.GotoBookmark(dave));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Dave");
    ds.Edit();
    ds.SetValue("NAME", "Aaron");  // moves to the end of the descending order
    ds.Post();
    // Going to alice first makes sure that the next jump really finds Dave's row, instead of
    // passing because the cursor was still there.
    ASSERT_TRUE(ds.GotoBookmark(alice));
    ASSERT_TRUE(ds.GotoBookmark(dave));
    EXPECT_EQ(ds.RecNo(), ds.RecordCount());
    EXPECT_EQ(ds.Bookmark(), dave);
    const int id = ds.FieldIndex("ID");
    ds.SetFilter([id](const TRowRef& r) { return r.value(id).toInt() != 2; });
    ds.SetFiltered(true);
    EXPECT_TRUE(ds.BookmarkValid(alice));
    EXPECT_FALSE(ds.GotoBookmark(alice));  // filtered out, still a valid row
    // The position is -1 while the filter hides the row. BookmarkValid answers another question:
    // whether the row still exists.
    EXPECT_EQ(ds.RecIndexOfBookmark(alice), -1);
    ds.SetFiltered(false);
    EXPECT_TRUE(ds.GotoBookmark(alice));
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(alice));
    // Zero is not the bookmark of any row, so it can stand for none.
    EXPECT_FALSE(ds.BookmarkValid(0));
    ds.Close();
    // The field definitions outlive Close, so the dataset can be created again without adding
    // them.
    ds.CreateDataSet();
    EXPECT_FALSE(ds.BookmarkValid(dave));  // another open, other rows
}

TEST(DatasetFields, LabelsFormatsAndCalcFields) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    // Field names are found regardless of case. Until a label is set, the field name as declared
    // serves as the label.
    TField* amt = ds.FieldByName("amt");
    EXPECT_EQ(amt->DisplayLabel(), "AMT");
    amt->SetDisplayLabel("Amount");
    amt->SetDisplayFormat("#,##0.00");
    amt->SetDefaultExpression("0");
    EXPECT_EQ(amt->DisplayText(), "10.50");
    ds.Edit();
    amt->SetValue("-1234.5");
    EXPECT_EQ(amt->DisplayText(), "-1,234.50");
    // Without a format, money shows two decimals and no thousands separator.
    amt->SetDisplayFormat("");
    EXPECT_EQ(amt->DisplayText(), "-1234.50");
    ds.Cancel();
    const int q = ds.FieldIndex("QTY");
    // A calculated field can be added while the dataset is open. The function reads the current
    // row: QTY 3 gives 6.
    ds.AddCalcField("DOUBLE_QTY", TFieldType::Integer, [q](const TRowRef& r) { return r.value(q).toInt() * 2; });
    EXPECT_EQ(ds.FieldByName("DOUBLE_QTY")->AsInteger(), 6);
    ds.Edit();
    // The dataset is in Edit state here, so the refusal comes from the field being calculated, not
    // from the state.
    EXPECT_THROW(ds.SetValue("DOUBLE_QTY", 1), DbError);
    ds.Cancel();
    // FindField is for names that may be absent and returns null; FieldByName throws instead.
    EXPECT_EQ(ds.FindField("nope"), nullptr);
    EXPECT_THROW(ds.FieldByName("nope"), DbError);
}

TEST(DatasetModel, RowsColumnsSortAndSelectionAsBookmarks) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    // Hidden fields get no model column, leaving ID, NAME and AMT as columns 0 to 2.
    ds.FieldByName("QTY")->SetVisible(false);
    ds.FieldByName("AMT")->SetDisplayLabel("Amount");
    TDataSetModel m(&ds);
    ASSERT_EQ(m.rowCount(), 5);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Amount");
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "10.50");
    // Row 2 is the Bob with the null amount, shown as blank rather than 0.00.
    EXPECT_EQ(m.data(m.index(2, 2)).toString(), "");
    // The edit role gives the typed amount, the display role the formatted text.
    EXPECT_EQ(m.data(m.index(0, 2), Qt::EditRole).value<Money>(), Money::fromRaw(105000));

    // Two of the three cells lie in row 1, and a row gives one bookmark however many of its cells
    // are selected.
    const std::vector<TBookmark> sel = m.BookmarksForRows({m.index(1, 0), m.index(3, 1), m.index(1, 2)});
    ASSERT_EQ(sel.size(), 2u);
    // Sorting goes through an index on the dataset itself, so the grid and the cursor share one
    // order.
    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(ds.IndexName(), "D_NAME");
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "alice");
    // The bookmarks taken before the sort are turned back into rows: alice was in row 1 and is now
    // in row 0, Dave moved from row 3 to row 1.
    const QItemSelection s = m.SelectionForBookmarks(sel);
    QStringList selected;
    for (const QModelIndex& i : s.indexes())
        if (i.column() == 1) selected << i.data().toString();
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"Dave", "alice"}));

    m.SetFormatter([](const TField& f, const QVariant& v) { return f.FieldName() + ":" + v.toString(); });
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "ID:2");

    // Editing through the model edits the dataset row; posting moves it in the order.
    ASSERT_TRUE(m.setData(m.index(0, 1), "Aaron"));
    // setData starts the edit but does not post it, so the row keeps its place until Post.
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    ds.Post();
    // Aaron is the lowest name and so comes last in descending order. The NAME: prefix comes from
    // the formatter set above.
    EXPECT_EQ(m.data(m.index(4, 1)).toString(), "NAME:Aaron");
    ds.Append();
    EXPECT_EQ(m.rowCount(), 6);
    ds.Cancel();
    EXPECT_EQ(m.rowCount(), 5);
}

TEST(DatasetEditing, RefreshFieldAsReadKeepsPendingChangesAndTypedValues) {
    People p = sample();
    TClientDataSet& ds = p.ds;
    // Row 2: pending change of another column. Row 4: pending change of AMT itself.
    ASSERT_TRUE(ds.Locate("ID", 2));
    ds.Edit();
    ds.SetValue("NAME", "Alice");
    ds.Post();
    ASSERT_TRUE(ds.Locate("ID", 4));
    ds.Edit();
    // The typed 99 is now pending against the 7 that was read.
    ds.SetValue("AMT", "99");
    ds.Post();
    // Row 1: being edited right now, AMT untouched; row 3: being edited, AMT typed.
    ds.First();
    ds.Edit();
    ds.SetValue("QTY", 30);
    int changedRows = 0;
    QObject::connect(&ds, &TClientDataSet::rowChanged, [&](int) { ++changedRows; });

    // Arguments are the key field, the key value, the field to refresh and its new value; the
    // result is the number of rows found. This row is in the middle of an edit.
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 1, "AMT", "11"), 1);
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 2, "AMT", "8"), 1);
    // The row counts as refreshed although its visible amount stays 99: only the value it is
    // compared with becomes 6.
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 4, "AMT", "6"), 1);
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 42, "AMT", "1"), 0);
    // One signal for each row found; the call for ID 42 sends none.
    EXPECT_EQ(changedRows, 3);
    EXPECT_EQ(ds.State(), TDataSetState::Edit) << "the edit in progress goes on";
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(11));
    EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 30);
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(11)) << "cancelling the edit keeps the new value";
    EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 3);
    // A refreshed value counts as read from the database, so it does not mark the row as modified.
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Unmodified);

    ASSERT_TRUE(ds.Locate("ID", 2));
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(8));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Alice");
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::Modified);
    // Reverting takes back the typed name but goes to the refreshed 8, not to the 7 first loaded.
    ds.RevertRecord();
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(8)) << "the original is the new value as read";
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "alice");

    ASSERT_TRUE(ds.Locate("ID", 4));
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(99)) << "what the user typed stays";
    EXPECT_EQ(Money::fromVariant(ds.FieldByName("AMT")->OldValue()), Money::fromInt(6));
    // Row 1 was cancelled and row 2 reverted, which leaves row 4.
    EXPECT_EQ(ds.ChangeCount(), 1) << "only the typed amount is pending";

    // A row not yet in the database is not the one the database changed.
    ds.Append();
    ds.SetValue("ID", 7);
    ds.SetValue("AMT", "5");
    ds.Post();
    // The key matches, but the row is still a pending insert, so it is skipped and keeps its 5.
    EXPECT_EQ(ds.RefreshFieldAsRead("ID", 7, "AMT", "1"), 0);
    EXPECT_EQ(ds.FieldByName("AMT")->AsMoney(), Money::fromInt(5));
}

// Text order as QString::compare gives it, nulls first (last when descending), ties in fetch
// order: long shared prefixes, accents, texts beyond Latin-1, all ways round.
TEST(DatasetIndex, TextOrderIsQStringOrder) {
    // The list holds both nulls and an empty text, which must not be treated as equal, and pairs
    // that differ only in case, in an accent or in the last character. The repeated texts show
    // whether ties keep their order.
    const QList<QVariant> names{"Name 100000", "Name 10000", QVariant(), "Name 1000a", "name 10000",
                                QString::fromUtf8("Émile"), "Name 10000", QString::fromUtf8("émile"), "", "Name",
                                QString::fromUtf8("日本"), "Name 10000\x01", QVariant(), "Zed"};
    for (const bool latinOnly : {true, false})
        for (const bool desc : {false, true})
            for (const bool ci : {false, true}) {
                SCOPED_TRACE(QStringLiteral("latin-1 only %1, descending %2, case-insensitive %3").arg(latinOnly).arg(desc).arg(ci).toStdString());
                TClientDataSet ds;
                ds.AddField("ID", TFieldType::Integer);
                ds.AddField("NAME", TFieldType::String, 40);
                ds.CreateDataSet();
                std::vector<std::pair<QVariant, int>> want;
                // The ID is the position in the list. Skipped names leave gaps, so the orders are
                // compared by ID and not by row number.
                for (int i = 0; i < names.size(); ++i) {
                    if (latinOnly && names[i].toString().contains(QString::fromUtf8("日"))) continue;
                    ds.AppendRecord({i, names[i]});
                    want.emplace_back(names[i], i);
                }
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                // The expected order is worked out apart from the dataset. The stable sort is what
                // keeps equal names in the order they were appended.
                std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
                    // Null is tested on the variant, since toString would turn it into the same
                    // empty text as the real one.
                    const bool an = !a.first.isValid(), bn = !b.first.isValid();
                    const int c = an || bn ? (an == bn ? 0 : (an ? -1 : 1)) : a.first.toString().compare(b.first.toString(), cs);
                    // Descending turns the comparison round instead of reversing the sorted list,
                    // which would also reverse the ties. It moves the nulls to the end as well.
                    return desc ? c > 0 : c < 0;
                });
                ds.AddIndex("BY_NAME", {"NAME"}, desc, ci);
                ds.SetIndexName("BY_NAME");
                QList<int> got, expected;
                for (int i = 0; i < ds.RecordCount(); ++i) got << ds.ValueAt(i, 0).toInt();
                for (const auto& w : want) expected << w.second;
                EXPECT_EQ(got, expected);
            }
}
