// What the captioned controls read and write without any widget: the table behind a command
// text, a SYS_OBJECT row, the dictionary of a column, and the data link between a control and
// its field (notifications one way, edits the other, no echo).
#include "controls/uCtrlMeta.h"
#include "core/DbError.h"
#include "data/uDataLink.h"
#include "tests/common/TestSupport.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

// The table is the first name after a FROM that stands outside brackets and quoted text. That
// skips the subquery on AR_TRANITEM, the FROM inside EXTRACT and the one in the string literal.
// FROM has to be a whole word, so FROMDATE does not count. When a bracketed query follows the
// outer FROM, there is no single table and the result is empty.
TEST(CtrlMeta, DerivedTableNameTakesTheFirstTopLevelTable) {
    const struct {
        const char* sql;
        const char* table;
    } cases[] = {
        {"SELECT * FROM SYS_USER WHERE ID = 0", "SYS_USER"},
        {"SELECT * FROM IC_ITEM ORDER BY NAME", "IC_ITEM"},
        {"SELECT * FROM AR_TRANITEM ORDER BY LINE", "AR_TRANITEM"},
        {"select id, name from ar_acct where sys_treeview_id=205", "AR_ACCT"},
        {"SELECT * FROM CB_ACCT", "CB_ACCT"},
        {"  SELECT *\nFROM\tCB_TRAN\nWHERE ID IS NULL", "CB_TRAN"},
        {"SELECT A.*, B.NAME FROM AR_TRAN A JOIN AR_ACCT B ON B.ID = A.AR_ACCT_ID", "AR_TRAN"},
        {"SELECT T.*, (SELECT COUNT(*) FROM AR_TRANITEM I WHERE I.AR_TRAN_ID = T.ID) AS N FROM AR_TRAN T", "AR_TRAN"},
        {"SELECT EXTRACT(YEAR FROM INVOICEDATE) AS Y FROM AR_TRAN", "AR_TRAN"},
        {"SELECT SOMEWHERE, FROMDATE, ORDERBY FROM SYS_TIMER", "SYS_TIMER"},
        {"SELECT 'a FROM b' AS T FROM SYS WHERE ID = 1", "SYS"},
        {"SELECT * FROM \"SYS_MAIL\"", "SYS_MAIL"},
        {"SELECT * FROM (SELECT * FROM AR_ACCT)", ""},
        {"SELECT 1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DerivedTableName(QString::fromUtf8(c.sql)), QString::fromUtf8(c.table)) << c.sql;
}

TEST(CtrlMeta, ReadsTheFieldRowAndNothingForAColumnWithoutOne) {
    TestDb t;
    const TCtrlMeta name = ReadCtrlMeta(t.db(), "AR_ACCT", "NAME");
    EXPECT_TRUE(name.Found);
    EXPECT_EQ(name.Title, QStringLiteral("Customer Name"));
    EXPECT_TRUE(name.Required);
    EXPECT_FALSE(name.ReadOnly);
    EXPECT_EQ(name.CtrlFlag, 0);

    // The total column is marked read-only and not required, the reverse of the name above, so
    // mixing up the two marks would show.
    const TCtrlMeta total = ReadCtrlMeta(t.db(), "AR_TRAN", "AMTTOTAL");
    EXPECT_TRUE(total.ReadOnly);
    EXPECT_FALSE(total.Required);
    EXPECT_EQ(total.FormatStr, QStringLiteral("#,##0.00"));

    // Only exactly 1 counts as a mark; a null CTRLFLAG is 0.
    t.exec("UPDATE SYS_OBJECT SET REQUIRED = 2, READONLY = NULL, CTRLFLAG = NULL WHERE OBJECT = 'AR_ACCT' AND FIELD = 'NAME'");
    const TCtrlMeta odd = ReadCtrlMeta(t.db(), "AR_ACCT", "NAME");
    EXPECT_FALSE(odd.Required);
    EXPECT_FALSE(odd.ReadOnly);
    EXPECT_EQ(odd.CtrlFlag, 0);

    // A column without a row is no error: Found is false and the other members keep their neutral
    // values, so a control can use the result without a special case.
    const TCtrlMeta none = ReadCtrlMeta(t.db(), "AR_ACCT", "NO_SUCH_COLUMN");
    EXPECT_FALSE(none.Found);
    EXPECT_TRUE(none.Title.isEmpty());
    EXPECT_FALSE(none.Required);
}

TEST(CtrlMeta, DictionaryValuesAndAdding) {
    TestDb t;
    EXPECT_EQ(ReadDictValues(t.db(), "AR_ACCT", "GRADE"), (QStringList{"A", "B", "C", "VIP"}));
    // A column without a dictionary gives an empty list, so the list alone does not tell a missing
    // dictionary from one without values; AddDictValue does, with NoDictionary.
    EXPECT_TRUE(ReadDictValues(t.db(), "AR_ACCT", "NAME").isEmpty());
    auto count = [&] { return t.scalar("SELECT COUNT(*) FROM SYS_DICTVAL").toInt(); };
    const int before = count();

    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GRADE", "Gold"), TDictAddResult::Added);
    EXPECT_EQ(count(), before + 1);
    // The new value must hang on the dictionary that belongs to GRADE, which has the ID 2 in the
    // test data.
    EXPECT_EQ(t.scalar("SELECT DICTID FROM SYS_DICTVAL WHERE DICTVAL = 'Gold'").toInt(), 2);
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GRADE", "Gold"), TDictAddResult::Exists);
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GRADE", "VIP"), TDictAddResult::Exists);
    // Another column's dictionary holding the value does not count.
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GROUP", "VIP"), TDictAddResult::Added);
    // No dictionary is created along the way, and a value made only of blanks is turned down as
    // empty; neither call adds a row.
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "NAME", "Whatever"), TDictAddResult::NoDictionary);
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GRADE", "   "), TDictAddResult::Empty);
    // A value with a quote is bound, not pasted.
    EXPECT_EQ(AddDictValue(t.db(), "AR_ACCT", "GRADE", "O'Brien"), TDictAddResult::Added);
    // The three new rows are Gold and O'Brien under GRADE and VIP under GROUP. The repeated and
    // refused values added nothing.
    EXPECT_EQ(count(), before + 3);

    // A second dictionary row for the same column does not break reading: the first one wins.
    t.exec("INSERT INTO SYS_DICT (ID, NAME, TABLENAME, FIELD) VALUES (99, 'Dup', 'AR_ACCT', 'GRADE')");
    // Four original values plus Gold and O'Brien make 6; VIP went to another column's dictionary
    // and is not counted here.
    EXPECT_EQ(ReadDictValues(t.db(), "AR_ACCT", "GRADE").size(), 6);
}

namespace {
// A small in-memory dataset: ID, NAME (20), QTY, with two rows.
struct LinkFixture {
    TClientDataSet ds;
    // Declared after the dataset because it takes its address; being destroyed in the reverse
    // order, the source goes first and never outlives the dataset.
    TDataSource src{nullptr, &ds};
    LinkFixture() {
        ds.setObjectName("Child_CDS");
        ds.AddField("ID", TFieldType::Integer);
        ds.AddField("NAME", TFieldType::String, 20);
        ds.AddField("QTY", TFieldType::Integer);
        ds.CreateDataSet();
        ds.AppendRecord({1, "Pen", 3});
        ds.AppendRecord({2, "Ink", 5});
        // Appending leaves the cursor on the last row, so it is moved back to Pen, where the tests
        // expect to start.
        ds.First();
    }
};
}  // namespace

TEST(CtrlDataLink, NotifiesOnScrollFieldChangeCancelAndClose) {
    LinkFixture f;
    TFieldDataLink link;
    link.SetDataSource(&f.src);
    link.SetFieldName("name");  // field names match without regard to case
    EXPECT_EQ(link.Text(), QStringLiteral("Pen"));
    // Created after the link is set up, so notifications caused by the binding itself are not
    // counted.
    QSignalSpy changed(&link, &TFieldDataLink::dataChanged);

    f.ds.Next();
    // At least one notification is required, not an exact number, since repeating a refresh does
    // no harm while missing one leaves old text on the screen.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(link.Text(), QStringLiteral("Ink"));

    f.ds.Edit();
    changed.clear();
    f.ds.FieldByName("NAME")->SetValue("Nib");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(link.Text(), QStringLiteral("Nib"));

    // Cancel shows the old value again without a scroll.
    changed.clear();
    f.ds.Cancel();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(link.Text(), QStringLiteral("Ink"));

    f.ds.Close();
    // A closed dataset still notifies nobody by mistake as far as the link shows: it turns
    // inactive and its text is empty rather than the last value seen.
    EXPECT_FALSE(link.Active());
    EXPECT_TRUE(link.Text().isEmpty());
}

TEST(CtrlDataLink, ModifyEditsTheRowWithoutEchoingToItself) {
    LinkFixture f;
    // Two links on one field stand for two controls showing the same column: the one being typed
    // in must stay quiet while the other one follows.
    TFieldDataLink link, other;
    for (TFieldDataLink* l : {&link, &other}) {
        l->SetDataSource(&f.src);
        l->SetFieldName("NAME");
    }
    QSignalSpy self(&link, &TFieldDataLink::dataChanged);
    QSignalSpy peer(&other, &TFieldDataLink::dataChanged);
    QSignalSpy state(&f.src, &TDataSource::stateChanged);

    ASSERT_TRUE(link.Modify(QStringLiteral("Pencil")));
    EXPECT_EQ(f.ds.State(), TDataSetState::Edit);
    EXPECT_EQ(f.ds.FieldByName("NAME")->AsString(), QStringLiteral("Pencil"));
    // An echo would make the control load its own text again while the user is still typing in it.
    EXPECT_EQ(self.count(), 0);
    EXPECT_GE(peer.count(), 1);
    // The single state change is the step from Browse to Edit, made by Modify itself. The second
    // Modify finds the row already in edit mode and adds none.
    EXPECT_EQ(state.count(), 1);

    // Already editing: no second Edit, the value is simply written.
    ASSERT_TRUE(link.Modify(QStringLiteral("Pencils")));
    EXPECT_EQ(state.count(), 1);
    f.ds.Post();
    EXPECT_EQ(f.ds.FieldByName("NAME")->AsString(), QStringLiteral("Pencils"));

    // While inserting the row stays an insert.
    f.ds.Append();
    ASSERT_TRUE(link.Modify(QStringLiteral("New")));
    EXPECT_EQ(f.ds.State(), TDataSetState::Insert);
}

TEST(CtrlDataLink, RefusesEditsWhenReadOnlyInactiveOrEmpty) {
    LinkFixture f;
    TFieldDataLink link;
    link.SetDataSource(&f.src);
    link.SetFieldName("NAME");
    // The state is checked as well as the result, because a refusal that had already put the row
    // into edit mode would leave the user with an open edit.
    const auto refused = [&] {
        const bool ok = link.Modify(QStringLiteral("X"));
        return !ok && f.ds.State() != TDataSetState::Edit;
    };

    // The link, the source and the field can each forbid editing on their own. Every setting is
    // put back before the next is tried, so each refusal has one cause only.
    link.SetReadOnly(true);
    EXPECT_TRUE(refused());
    link.SetReadOnly(false);

    f.src.SetReadOnly(true);
    EXPECT_TRUE(refused());
    f.src.SetReadOnly(false);

    f.ds.FieldByName("NAME")->SetReadOnly(true);
    EXPECT_TRUE(refused());
    f.ds.FieldByName("NAME")->SetReadOnly(false);

    f.src.SetEnabled(false);
    // A disabled source reports Inactive although the dataset behind it is still open, so the link
    // shows no value and takes no edit.
    EXPECT_EQ(f.src.State(), TDataSetState::Inactive);
    EXPECT_TRUE(link.Value().isNull());
    EXPECT_TRUE(refused());
    f.src.SetEnabled(true);

    link.SetFieldName("NO_SUCH");
    EXPECT_TRUE(refused());
    link.SetFieldName("NAME");

    f.ds.First();
    // The fixture holds two rows, so two deletes empty the dataset.
    f.ds.Delete();
    f.ds.Delete();
    ASSERT_TRUE(f.ds.IsEmpty());
    EXPECT_TRUE(refused());  // no row to edit: typing does not start one
    EXPECT_TRUE(link.CanModify() == false);
    // An explicit Append gives the link a row to write to, so editing is possible again even
    // though nothing has been posted.
    f.ds.Append();
    EXPECT_TRUE(link.CanModify());
}

TEST(CtrlDataLink, AHandlerThatAbortsTheEditLeavesTheRowAlone) {
    LinkFixture f;
    TFieldDataLink link;
    link.SetDataSource(&f.src);
    link.SetFieldName("NAME");
    // Runs before the state changes, so the exception leaves the dataset in Browse with the old
    // text.
    f.ds.BeforeEdit = [](TClientDataSet&) { Abort(); };
    EXPECT_THROW(link.Modify(QStringLiteral("X")), EAbort);
    EXPECT_EQ(f.ds.State(), TDataSetState::Browse);
    EXPECT_EQ(link.Text(), QStringLiteral("Pen"));
    // The mark has to be cleared even when an exception leaves Modify, or the link would stay in
    // its editing state for good.
    EXPECT_FALSE(link.Modifying());

    // A value the field cannot take is the dataset's error; the row is in edit mode then.
    f.ds.BeforeEdit = nullptr;
    link.SetFieldName("QTY");
    // 3x is not a whole number, so the field refuses it and keeps the 3 of the first row.
    EXPECT_THROW(link.Modify(QStringLiteral("3x")), DbError);
    EXPECT_EQ(f.ds.FieldByName("QTY")->AsInteger(), 3);
}

TEST(CtrlDataLink, SurvivesItsDataSetAndSourceGoingAway) {
    // Held by pointers so that the test can choose the order of destruction, here the dataset
    // first, while the source and the link still refer to it.
    auto ds = std::make_unique<TClientDataSet>();
    ds->AddField("NAME", TFieldType::String, 10);
    ds->CreateDataSet();
    ds->AppendRecord({"A"});
    auto src = std::make_unique<TDataSource>(nullptr, ds.get());
    TFieldDataLink link;
    link.SetDataSource(src.get());
    link.SetFieldName("NAME");
    EXPECT_EQ(link.Text(), QStringLiteral("A"));
    QSignalSpy changed(&link, &TFieldDataLink::dataChanged);
    ds.reset();
    // The link must be told that the dataset is gone, so that a control stops showing a value with
    // nothing behind it; a later Modify then returns false.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(link.Active());
    EXPECT_FALSE(link.Modify(QStringLiteral("B")));
    src.reset();
    // The link drops its pointer when the source is destroyed, so asking for the source gives null
    // rather than an object that no longer exists.
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
}
