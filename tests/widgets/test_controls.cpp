// The captioned edit control against the real database: configuration from SYS_OBJECT, the
// configuration faults, typing into a record, layout, and the two window rules (required fields,
// insert-only flags) walked in creation order.
#include "controls/ui/uCtrlRules.h"
#include "controls/ui/uPnDbEdit.h"
#include "core/DbError.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Fixture for the edit control tests. Each test gets its own database, recorded prompts, parent
// window and an open data set on two customer rows. Members are destroyed in reverse order, so src
// and ds go before window and the controls that window owns.
class CtrlEdit : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QWidget window;
    TClientDataSet ds;
    TDataSource src{nullptr, &ds};

    // The rows come back ordered by ID, so ACME is current after Open and one Next reaches BOLT.
    // Tests rely on ACME having a ZIPCODE.
    void SetUp() override {
        ds.setObjectName("Child_CDS");
        src.setObjectName("Child_DS");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ZIPCODE) VALUES (1, 205, 'ACME', 'Acme Ltd', '1000')");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME, ZIPCODE) VALUES (2, 205, 'BOLT', 'Bolt Inc', NULL)");
        ds.SetConnection(t.db());
        ds.SetCommandText("SELECT * FROM AR_ACCT WHERE SYS_TREEVIEW_ID=205 ORDER BY ID");
        ds.SetUpdateTable("AR_ACCT");
        ds.Open();
    }
    // Builds a control the way a form would: source and field first, then Loaded, which reads the
    // field's SYS_OBJECT row. A test that changes the metadata must do so before this call or call
    // Loaded again. The parent owns the result, so tests never delete it.
    TPnDbEdit* edit(const QString& field, QWidget* parent = nullptr, TDataSource* source = nullptr) {
        auto* c = new TPnDbEdit(parent ? parent : &window);
        c->setObjectName("pn" + field);
        c->SetDataSource(source ? source : &src);
        c->SetDataField(field);
        c->Loaded();
        return c;
    }
};

}  // namespace

TEST_F(CtrlEdit, TakesCaptionStarAndReadOnlyFromTheFieldMetadata) {
    TPnDbEdit* name = edit("NAME");
    EXPECT_EQ(name->TableName(), QStringLiteral("AR_ACCT"));
    EXPECT_EQ(name->Caption(), QStringLiteral("Customer Name"));
    EXPECT_TRUE(name->Required());
    EXPECT_TRUE(name->LabelStar()->isVisibleTo(name));
    EXPECT_EQ(name->LabelStar()->text(), QStringLiteral("*"));
    // The star sits ten pixels past the caption's width, so it moves with the length of the text.
    EXPECT_EQ(name->LabelStar()->x(), name->LabelCaption()->width() + 10);
    EXPECT_FALSE(name->ReadOnly());
    EXPECT_EQ(name->DbEdit()->text(), QStringLiteral("Acme Ltd"));

    TPnDbEdit* id = edit("ID");
    EXPECT_EQ(id->Caption(), QStringLiteral("ID"));
    EXPECT_FALSE(id->Required());
    EXPECT_FALSE(id->LabelStar()->isVisibleTo(id));
    EXPECT_TRUE(id->ReadOnly());
    EXPECT_TRUE(id->DbEdit()->isReadOnly());
    // Read-only boxes take the button colour as their background; an editable one such as NAME
    // keeps the normal base colour.
    EXPECT_EQ(id->DbEdit()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(name->DbEdit()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    // A column without a metadata row: empty caption, no star, editable.
    t.exec("DELETE FROM SYS_OBJECT WHERE OBJECT = 'AR_ACCT' AND FIELD = 'ZIPCODE'");
    TPnDbEdit* zip = edit("ZIPCODE");
    EXPECT_TRUE(zip->Caption().isEmpty());
    EXPECT_FALSE(zip->Required());
    EXPECT_FALSE(zip->LabelStar()->isVisibleTo(zip));
    EXPECT_FALSE(zip->DbEdit()->isReadOnly());
    // A missing metadata row is no configuration fault, so no prompt may appear.
    EXPECT_TRUE(p.records.empty()) << p.texts().join('|').toStdString();
}

TEST_F(CtrlEdit, StartsWithTheCaptionTextAndFollowsTheLayoutRules) {
    // Loaded is not called here, so the caption is still the one the constructor gave it.
    TPnDbEdit c(&window);
    EXPECT_EQ(c.Caption(), QStringLiteral("Caption"));
    EXPECT_EQ(c.frameShape(), QFrame::NoFrame);
    // Qt holds back resize events for hidden widgets, so the window has to be shown before the
    // layout can be measured.
    window.show();
    // The requested height of 10 is overridden. With a font height of 16 and an input 22 high, the
    // input would start at 21 and the control would be 21 + 22 + 2 = 45 high.
    c.resize(250, 10);
    const int top = c.LabelCaption()->fontMetrics().height() + 5;
    EXPECT_EQ(c.DbEdit()->y(), top);
    EXPECT_EQ(c.DbEdit()->width(), 250);
    EXPECT_EQ(c.height(), top + c.DbEdit()->height() + 2);
    c.resize(90, 200);  // the height stays what the input needs
    EXPECT_EQ(c.DbEdit()->width(), 90);
    EXPECT_EQ(c.height(), top + c.DbEdit()->height() + 2);
}

TEST_F(CtrlEdit, ReportsEachConfigurationFault) {
    // Has a connection and a NAME field but no command text, so only the missing SQL can be
    // reported.
    TClientDataSet noSql;
    noSql.setObjectName("Sub_CDS");
    noSql.SetConnection(t.db());
    noSql.AddField("NAME", TFieldType::String, 10);
    noSql.CreateDataSet();
    TDataSource noSqlSrc(nullptr, &noSql);

    // The reverse case: the command text is there, but the connection name matches none.
    TClientDataSet noConn;
    noConn.setObjectName("Flag_CDS");
    noConn.SetConnectionName("no_such_connection");
    noConn.SetCommandText("SELECT * FROM AR_ACCT");
    TDataSource noConnSrc(nullptr, &noConn);
    // A source without a data set must give the same message as no source at all.
    TDataSource emptySrc;

    const struct {
        TDataSource* source;
        const char* field;
        QStringList texts;
    } cases[] = {
        {nullptr, "NAME", {"Datasource not set for: pnX"}},
        {&emptySrc, "NAME", {"Datasource not set for: pnX"}},
        {&noSqlSrc, "NAME", {"CommandText not set for: pnX.Sub_CDS"}},
        {&noConnSrc, "NAME", {"SQLConnection not set for: pnX"}},
        {&src, "", {"DataField not set for: pnX"}},
    };
    // A new control and a cleared prompt for each case keep messages from carrying over. Comparing
    // the whole list also fails a case that reports a second, follow-on fault.
    for (const auto& c : cases) {
        p.clear();
        TPnDbEdit pn(&window);
        pn.setObjectName("pnX");
        pn.SetDataSource(c.source);
        pn.SetDataField(c.field);
        pn.Loaded();
        EXPECT_EQ(p.texts(), c.texts);
        for (const auto& r : p.records) EXPECT_EQ(r.kind, QStringLiteral("information"));
        EXPECT_FALSE(pn.Required());
    }
}

TEST_F(CtrlEdit, TypingEditsTheRecordAndScrollingShowsTheNextOne) {
    TPnDbEdit* name = edit("NAME");
    TPnDbEdit* zip = edit("ZIPCODE");
    window.show();
    EXPECT_EQ(ds.State(), TDataSetState::Browse);

    name->DbEdit()->setFocus();
    // Selecting everything first makes the typed text replace "Acme Ltd" instead of being added to
    // it.
    name->DbEdit()->selectAll();
    QTest::keyClicks(name->DbEdit(), "Acme Group");
    // Nothing called Edit: the typing itself moved the data set out of Browse.
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), QStringLiteral("Acme Group"));
    EXPECT_EQ(name->DbEdit()->text(), QStringLiteral("Acme Group"));

    // Clearing a box stores null.
    zip->DbEdit()->selectAll();
    QTest::keyClick(zip->DbEdit(), Qt::Key_Delete);
    EXPECT_TRUE(ds.FieldByName("ZIPCODE")->IsNull());

    // Post ends the edit in the data set; the table is only checked after ApplyUpdates has sent
    // the change on.
    ds.Post();
    ds.ApplyUpdates();
    EXPECT_EQ(t.scalar("SELECT NAME FROM AR_ACCT WHERE ID = 1").toString(), QStringLiteral("Acme Group"));
    EXPECT_TRUE(t.scalar("SELECT ZIPCODE FROM AR_ACCT WHERE ID = 1").isNull());

    ds.Next();
    EXPECT_EQ(name->DbEdit()->text(), QStringLiteral("Bolt Inc"));
    EXPECT_EQ(ds.State(), TDataSetState::Browse);  // showing a row writes nothing back
    EXPECT_EQ(ds.ChangeCount(), 0);

    // The box leaves room for two UTF-16 units a character; the edit itself cuts at the column's
    // twenty characters.
    EXPECT_EQ(zip->DbEdit()->maxLength(), 40);
}

TEST_F(CtrlEdit, ReadOnlyBoxesAndAbortedEditsLeaveTheRecordAlone) {
    TPnDbEdit* id = edit("ID");
    TPnDbEdit* name = edit("NAME");
    window.show();
    id->DbEdit()->setFocus();
    QTest::keyClicks(id->DbEdit(), "77");
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(id->DbEdit()->text(), QStringLiteral("1"));

    // Aborting in BeforeEdit vetoes the edit. The box must then go back to the record's text, and
    // the abort must stay silent.
    ds.BeforeEdit = [](TClientDataSet&) { Abort(); };
    name->DbEdit()->setFocus();
    QTest::keyClicks(name->DbEdit(), "x");
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    EXPECT_EQ(name->DbEdit()->text(), QStringLiteral("Acme Ltd"));
    EXPECT_TRUE(p.records.empty());
}

TEST_F(CtrlEdit, TextANumberFieldCannotTakeIsRefusedWhenTheBoxIsLeft) {
    // An in-memory data set and bare TDbEdit boxes are enough here, as no metadata is involved.
    TClientDataSet mem;
    mem.AddField("QTY", TFieldType::Integer);
    mem.CreateDataSet();
    mem.AppendRecord({5});
    TDataSource memSrc(nullptr, &mem);
    TDbEdit qty(&window), other(&window);
    qty.SetDataSource(&memSrc);
    qty.SetDataField("QTY");
    window.show();
    // Focus changes are only delivered in the active window, and leaving the box is what triggers
    // the refusal below.
    QApplication::setActiveWindow(&window);
    qty.setFocus();
    qty.selectAll();
    QTest::keyClicks(&qty, "-");  // half typed: kept, not yet written
    EXPECT_TRUE(qty.Pending());
    EXPECT_EQ(qty.text(), QStringLiteral("-"));
    // The text is now "-7", which is a whole number, so it is written at once and nothing stays
    // pending.
    QTest::keyClicks(&qty, "7");
    EXPECT_FALSE(qty.Pending());
    EXPECT_EQ(mem.FieldByName("QTY")->AsInteger(), -7);

    // "-7x" is no number, so the field keeps -7 while the box holds the text as pending.
    QTest::keyClicks(&qty, "x");
    EXPECT_TRUE(qty.Pending());
    EXPECT_THROW(memSrc.UpdateRecord(), DbError);  // a post would lose the text: say so
    // Leaving the box reports the error once and puts the field's own value back.
    other.setFocus();
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, QStringLiteral("error"));
    EXPECT_EQ(qty.text(), QStringLiteral("-7"));
    EXPECT_EQ(mem.FieldByName("QTY")->AsInteger(), -7);
}

TEST_F(CtrlEdit, ShowsTheDisplayTextAndWhileFocusedTheEditText) {
    TClientDataSet mem;
    mem.AddField("AMT", TFieldType::Money);
    mem.CreateDataSet();
    mem.AppendRecord({QVariant::fromValue(Money::fromDouble(1234.5))});
    TDataSource memSrc(nullptr, &mem);
    // The hook is global, not per control. The angle brackets make display text easy to tell from
    // edit text.
    SetDisplayTextHook([](const TField& f, const QVariant& v) { return "<" + DefaultDisplayText(f, v) + ">"; });
    TDbEdit amt(&window), other(&window);
    amt.SetDataSource(&memSrc);
    amt.SetDataField("AMT");
    window.show();
    QApplication::setActiveWindow(&window);
    // Moves the focus off amt, which would otherwise show its edit text.
    other.setFocus();
    EXPECT_EQ(amt.text(), QStringLiteral("<1234.50>"));
    amt.setFocus();
    EXPECT_EQ(amt.text(), QStringLiteral("1234.5"));
    QTest::keyClicks(&amt, "6");
    // The key lands after "1234.5", giving 1234.56. The raw value counts ten-thousandths: 1234.56
    // * 10000 = 12345600.
    EXPECT_EQ(mem.FieldByName("AMT")->AsMoney().raw(), 12345600);
    other.setFocus();
    EXPECT_EQ(amt.text(), QStringLiteral("<1234.56>"));
    // Must be reset, or later tests in the same process would see the brackets. The checks above
    // are all EXPECT, so a failed one still gets here.
    SetDisplayTextHook(nullptr);
}

TEST_F(CtrlEdit, RequiredCheckReportsTheFirstEmptyControlInCreationOrder) {
    // Two pages; the control on the second page is created first, and the first page's control
    // is added to its page later, so neither child order nor page order gives creation order.
    auto* tabs = new QTabWidget(&window);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "One");
    tabs->addTab(page2, "Two");
    TPnDbEdit* nick = edit("NICKNAME", page2);
    TPnDbEdit* name = edit("NAME", page1);
    t.exec("UPDATE SYS_OBJECT SET REQUIRED = 1 WHERE OBJECT = 'AR_ACCT' AND FIELD = 'NICKNAME'");
    // The control read its metadata in edit(), before the update, so it has to load again to
    // become required.
    nick->Loaded();
    ASSERT_TRUE(nick->Required());
    ASSERT_TRUE(name->Required());

    // Controls of another source are not this check's business.
    TDataSource otherSrc(nullptr, &ds);
    TPnDbEdit* foreign = edit("ZIPCODE", page1, &otherSrc);
    foreign->SetRequired(true);
    window.show();
    QApplication::setActiveWindow(&window);

    EXPECT_TRUE(ValidateRequiredFields(&window, &src));  // both filled
    EXPECT_TRUE(p.records.empty());

    // The new record leaves both required fields empty. Only NICKNAME, created first, is reported,
    // and its page is brought forward so that the box can take the focus.
    ds.Append();
    EXPECT_FALSE(ValidateRequiredFields(&window, &src));
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, QStringLiteral("information"));
    EXPECT_EQ(p.records[0].text, QStringLiteral("[Short Name] Field cannot be empty"));
    EXPECT_EQ(tabs->currentWidget(), page2);
    EXPECT_EQ(window.focusWidget(), nick->DbEdit());

    p.clear();
    tabs->setCurrentWidget(page2);
    QTest::keyClicks(nick->DbEdit(), "ZED");
    // The arguments are swapped on purpose: both orders are accepted. With NICKNAME filled, NAME
    // is the next one reported.
    EXPECT_FALSE(ValidateRequiredFields(&src, &window));
    EXPECT_EQ(p.texts(), QStringList{"[Customer Name] Field cannot be empty"});
    EXPECT_EQ(tabs->currentWidget(), page1);
    EXPECT_EQ(window.focusWidget(), name->DbEdit());

    p.clear();
    QTest::keyClicks(name->DbEdit(), "Zed Co");
    // Passes although the required ZIPCODE box of the other source was never filled in.
    EXPECT_TRUE(ValidateRequiredFields(&window, &src));
    EXPECT_TRUE(p.records.empty());
}

TEST_F(CtrlEdit, InsertOnlyFlagsFollowTheSourceState) {
    // Flag 1 hides the whole control unless a record is being inserted; flag 2 keeps it visible
    // but disables and greys its input.
    t.exec("UPDATE SYS_OBJECT SET CTRLFLAG = 1 WHERE OBJECT = 'AR_ACCT' AND FIELD = 'NICKNAME'");
    t.exec("UPDATE SYS_OBJECT SET CTRLFLAG = 2 WHERE OBJECT = 'AR_ACCT' AND FIELD = 'ZIPCODE'");
    TPnDbEdit* nick = edit("NICKNAME");
    TPnDbEdit* zip = edit("ZIPCODE");
    TPnDbEdit* name = edit("NAME");
    EXPECT_EQ(nick->CtrlFlag(), 1);
    EXPECT_EQ(zip->CtrlFlag(), 2);
    // Applying the flags is a one-time pass over the window, so it is repeated at each state
    // change of the source.
    QObject::connect(&src, &TDataSource::stateChanged, &window, [&] { ApplyCtrlFlags(&window, &src); });
    // No state change has happened yet, so the starting state needs its own call.
    ApplyCtrlFlags(&window, &src);
    window.show();

    const QColor grey = QApplication::palette().color(QPalette::Button);
    const QColor white = QApplication::palette().color(QPalette::Base);
    // NAME carries neither flag and acts as the control case: it must stay visible and enabled in
    // every state.
    auto check = [&](bool inserting) {
        EXPECT_EQ(nick->isVisible(), inserting);
        EXPECT_EQ(zip->isVisible(), true);
        EXPECT_EQ(zip->DbEdit()->isEnabled(), inserting);
        EXPECT_EQ(zip->DbEdit()->palette().color(QPalette::Base), inserting ? white : grey);
        EXPECT_TRUE(name->isVisible());
        EXPECT_TRUE(name->DbEdit()->isEnabled());
    };
    check(false);
    ds.Append();
    check(true);
    ds.Cancel();
    check(false);
    ds.Edit();  // editing an existing row is not inserting
    check(false);
}
