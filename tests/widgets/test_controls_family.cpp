// The rest of the captioned family against the real database: the dictionary box (listing,
// adding, cancelling), the date picker (zero date, midnight), the memo's minimum height and the
// picture box (missing, unreadable and browsed files).
#include "controls/ui/uDbDate.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbImage.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "tests/common/TestSupport.h"
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Each test gets its own database, prompt script, window and data set, and SetUp leaves ds open on
// row 1 of two accounts. A control made by make() listens to ds through src, so a test either
// moves ds and reads the widget, or drives the widget and reads the field, the data set state and
// the prompts recorded in p. Members are destroyed in reverse order: src and ds go before the
// window and the controls it owns, and the database goes last.
class CtrlFamily : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    QWidget window;
    TClientDataSet ds;
    TDataSource src{nullptr, &ds};

    void SetUp() override {
        ds.setObjectName("Child_CDS");
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, GRADE, CREATEDATE, ADDRESS) "
               "VALUES (1, 205, 'Acme', 'B', '2024-03-05', 'Line 1')");
        // Row 2 has neither grade nor date, so a single ds.Next() takes any bound control from a
        // filled value to an empty one.
        t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NAME, GRADE) VALUES (2, 205, 'Bolt', NULL)");
        open("SELECT * FROM AR_ACCT WHERE SYS_TREEVIEW_ID=205 ORDER BY ID", "AR_ACCT");
    }
    // Reuses the same ds object, so src stays valid. A test that needs another table calls this
    // before it makes its controls.
    void open(const QString& sql, const QString& table) {
        ds.Close();
        ds.ClearFields();  // another table: other columns
        ds.SetConnection(t.db());
        ds.SetCommandText(sql);
        ds.SetUpdateTable(table);
        ds.Open();
    }
    // The window owns the control and deletes it. Name, source and field are set before Loaded(),
    // and the name is built from the field, so GRADE gives pnGRADE.
    template <class T>
    T* make(const QString& field) {
        auto* c = new T(&window);
        c->setObjectName("pn" + field);
        c->SetDataSource(&src);
        c->SetDataField(field);
        c->Loaded();
        return c;
    }
    // Counts the values of all dictionaries together, so a value stored under a wrong DICTID shows
    // up as well. Tests compare it with a count taken beforehand.
    int dictRows() { return t.scalar("SELECT COUNT(*) FROM SYS_DICTVAL").toInt(); }
    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // What the drop-down list does when the user picks an entry.
    static void pick(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it
        // has to be sent by hand.
        emit box->activated(index);
    }
};

}  // namespace

TEST_F(CtrlFamily, DictBoxListsTheDictionaryAndWritesThePickedEntry) {
    auto* grade = make<TPnDictBox>("GRADE");
    QComboBox* box = grade->DbComboBox();
    EXPECT_EQ(items(box), (QStringList{"A", "B", "C", "VIP", "New>>>"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("B"));
    // Filling the list and showing the current grade must not count as a change by the user.
    EXPECT_EQ(ds.State(), TDataSetState::Browse);

    // Index 3 is VIP, the last stored value. Index 4 is the New>>> entry, which would ask for a
    // word instead, so the prompt list must stay empty here.
    pick(box, 3);
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("GRADE")->AsString(), QStringLiteral("VIP"));
    EXPECT_TRUE(p.records.empty());

    ds.Post();
    ds.Next();  // a row with no grade shows an empty box
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(box->currentText().isEmpty());
}

TEST_F(CtrlFamily, DictBoxAddsANewValueOnceAndSelectsIt) {
    auto* grade = make<TPnDictBox>("GRADE");
    QComboBox* box = grade->DbComboBox();
    const int before = dictRows();

    // The answer must be queued before the pick, because the question is asked while activated is
    // being handled.
    p.inputAnswers.push_back(QStringLiteral("Gold"));
    // New>>> stays the last entry however many values are listed: index 4 here, index 5 once Gold
    // has been added.
    pick(box, box->count() - 1);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, QStringLiteral("input"));
    EXPECT_EQ(p.records[0].text, QStringLiteral("New|New"));
    EXPECT_EQ(dictRows(), before + 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM SYS_DICTVAL WHERE DICTVAL = 'Gold' AND DICTID = 2").toInt(), 1);
    // A new value goes to the top of the list, ahead of A, and not to its alphabetical place
    // between C and VIP.
    EXPECT_EQ(items(box).first(), QStringLiteral("Gold"));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(ds.FieldByName("GRADE")->AsString(), QStringLiteral("Gold"));

    // An existing value is selected and nothing is written.
    p.inputAnswers.push_back(QStringLiteral("C"));
    pick(box, box->count() - 1);
    EXPECT_EQ(dictRows(), before + 1);
    EXPECT_EQ(box->currentText(), QStringLiteral("C"));
    // Four original values, Gold and New>>> make six; choosing C again adds no second C.
    EXPECT_EQ(box->count(), 6);
    EXPECT_EQ(ds.FieldByName("GRADE")->AsString(), QStringLiteral("C"));

    // A typed word stays whole in the box until the edit is finished; then the same question
    // comes holding the whole word. A value another workstation added is listed when chosen.
    t.exec("INSERT INTO SYS_DICTVAL (DICTID, DICTVAL) VALUES (2, 'Silver')");
    p.inputAnswers.push_back(QStringLiteral("Silver"));
    const size_t asked = p.records.size();
    box->setFocus();
    // Selecting the old text first makes the typed word replace C instead of extending it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "Silver");
    EXPECT_EQ(p.records.size(), asked) << "no question while typing";
    EXPECT_EQ(box->currentText(), QStringLiteral("Silver"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(p.records.size(), asked + 1);
    EXPECT_EQ(p.records.back().text, QStringLiteral("New|New"));
    EXPECT_EQ(p.inputDefaults.back(), QStringLiteral("Silver"));
    // The two extra rows are Gold, added through the box, and Silver, inserted by the SQL above.
    // Answering Silver therefore wrote no duplicate.
    EXPECT_EQ(dictRows(), before + 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("Silver"));
    EXPECT_EQ(ds.FieldByName("GRADE")->AsString(), QStringLiteral("Silver"));

    // Typing an entry of the list takes it without a question.
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "Gold");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // The count still stands at the one question asked for Silver, so typing Gold raised none.
    EXPECT_EQ(p.records.size(), asked + 1);
    EXPECT_EQ(ds.FieldByName("GRADE")->AsString(), QStringLiteral("Gold"));
}

TEST_F(CtrlFamily, DictBoxCancelledOrWithoutDictionaryAddsNothingAndClears) {
    auto* grade = make<TPnDictBox>("GRADE");
    QComboBox* box = grade->DbComboBox();
    const int before = dictRows();
    pick(box, box->count() - 1);  // no answer: cancelled
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(box->currentText().isEmpty());
    EXPECT_TRUE(ds.FieldByName("GRADE")->IsNull());  // the field follows the box
    EXPECT_EQ(dictRows(), before);

    p.inputAnswers.push_back(QStringLiteral("   "));  // a blank value is not a dictionary entry
    pick(box, box->count() - 1);
    EXPECT_EQ(dictRows(), before);
    // Four stored values plus New>>>: the blank answer left no entry in the list either.
    EXPECT_EQ(box->count(), 5);

    // NICKNAME has no dictionary, so New>>> is its only entry and sits at index 0. Even with an
    // answer waiting, nothing may be stored or listed, and the box ends up empty.
    auto* nick = make<TPnDictBox>("NICKNAME");
    EXPECT_EQ(items(nick->DbComboBox()), QStringList{"New>>>"});
    p.inputAnswers.push_back(QStringLiteral("Anything"));
    pick(nick->DbComboBox(), 0);
    EXPECT_EQ(dictRows(), before);
    EXPECT_EQ(nick->DbComboBox()->count(), 1);
    EXPECT_EQ(nick->DbComboBox()->currentIndex(), -1);
    EXPECT_TRUE(nick->DbComboBox()->currentText().isEmpty());
}

TEST_F(CtrlFamily, DictBoxReportsItsOwnConfigurationFaults) {
    // Each case leaves out one setting, first the source and then the field name. The messages are
    // compared as a whole list, so their order and number matter as well as their wording, and
    // each must name the control.
    const struct {
        TDataSource* source;
        const char* field;
        QStringList texts;
    } cases[] = {
        {nullptr, "GRADE", {"Datasource not set for: pnDict", "SQLConnection is not set for: pnDict"}},
        {&src, "", {"DataField not set for: pnDict", "DataField is empty for: pnDict"}},
    };
    for (const auto& c : cases) {
        // The prompt script is shared by both cases; without clearing it, the second would also
        // see the messages of the first.
        p.clear();
        TPnDictBox box(&window);
        box.setObjectName("pnDict");
        box.SetDataSource(c.source);
        box.SetDataField(c.field);
        // Called directly instead of through make(), which always supplies a source.
        box.initialize();
        EXPECT_EQ(p.texts(), c.texts);
        EXPECT_EQ(box.DbComboBox()->count(), 0);
    }
    // Read-only metadata disables the list.
    t.exec("UPDATE SYS_OBJECT SET READONLY = 1 WHERE OBJECT = 'AR_ACCT' AND FIELD = 'GRADE'");
    p.clear();
    auto* grade = make<TPnDictBox>("GRADE");
    EXPECT_FALSE(grade->DbComboBox()->isEnabled());
    EXPECT_TRUE(p.records.empty());
}

TEST_F(CtrlFamily, DatePickerShowsTheFieldAndAnEmptyBoxForNull) {
    auto* created = make<TPnDbDate>("CREATEDATE");
    TDbDate* picker = created->DbDate();
    EXPECT_EQ(picker->date(), QDate(2024, 3, 5));
    ds.Next();
    EXPECT_TRUE(picker->IsZeroDate());
    EXPECT_TRUE(picker->text().trimmed().isEmpty());
    EXPECT_EQ(ds.State(), TDataSetState::Browse);  // showing never writes back

    picker->setDate(QDate(2025, 1, 31));
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("CREATEDATE")->AsDate(), QDate(2025, 1, 31));
    ds.Post();
    // The check below reads the database itself and not ds, so the edit has to be both posted and
    // applied first.
    ds.ApplyUpdates();
    EXPECT_EQ(t.scalar("SELECT CREATEDATE FROM AR_ACCT WHERE ID = 2").toDate(), QDate(2025, 1, 31));
}

// Typed as the grids show it (ISO without a mask, the field's mask when it has one), "T" for
// today, and Tab leaves the box instead of stepping through its sections.
TEST_F(CtrlFamily, DateBoxTakesTypedDatesTodayAndTab) {
    auto* created = make<TPnDbDate>("CREATEDATE");
    TDbDate* picker = created->DbDate();
    // Gives Tab somewhere to go. It is created after the picker, and Qt's default tab order
    // follows creation.
    QLineEdit after(&window);
    window.show();
    // Widgets take keyboard focus only in the active window, which the hasFocus check below relies
    // on.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(picker->text(), "2024-03-05");
    EXPECT_EQ(picker->text(), ds.FieldByName("CREATEDATE")->DisplayText()) << "the grid's text";

    ds.Next();  // an empty date
    picker->setFocus();
    QTest::keyClicks(picker, "2023-11-09");
    EXPECT_EQ(ds.FieldByName("CREATEDATE")->AsDate(), QDate(2023, 11, 9)) << picker->text().toStdString();
    QTest::keyClick(picker, Qt::Key_Tab);
    EXPECT_FALSE(picker->hasFocus()) << "Tab leaves the box";

    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_T);
    EXPECT_EQ(ds.FieldByName("CREATEDATE")->AsDate(), QDate::currentDate());

    struct Case { const char* mask; const char* qt; };
    // In Qt formats a small m means minutes, so the month letters must become capitals: dd/mm/yyyy
    // turns into dd/MM/yyyy. Quoted text such as 'W' passes through unchanged, and an empty mask
    // falls back to the ISO form.
    for (const Case& c : {Case{"", "yyyy-MM-dd"}, Case{"yyyy-mm-dd", "yyyy-MM-dd"}, Case{"dd/mm/yyyy", "dd/MM/yyyy"},
                          Case{"d mmm yyyy", "d MMM yyyy"}, Case{"dd.mm.yy 'W'", "dd.MM.yy 'W'"}})
        EXPECT_EQ(TDbDate::QtFormatOfMask(c.mask), c.qt) << c.mask;
    ds.FieldByName("CREATEDATE")->SetDisplayFormat("dd/mm/yyyy");
    // Back on row 1, 2024-03-05 now appears day first, as the new mask asks.
    ds.Prior();
    EXPECT_EQ(picker->text(), "05/03/2024");
}

TEST_F(CtrlFamily, DatePickedForADateTimeFieldStoresMidnight) {
    // An in-memory data set without a connection. It is declared before its source and the picker,
    // so it outlives both.
    TClientDataSet mem;
    mem.AddField("WHEN_", TFieldType::DateTime);
    mem.CreateDataSet();
    mem.AppendRecord({QDateTime(QDate(2024, 5, 1), QTime(14, 35, 12))});
    TDataSource memSrc(nullptr, &mem);
    TDbDate picker(&window);
    picker.SetDataSource(&memSrc);
    picker.SetDataField("WHEN_");
    EXPECT_EQ(picker.width(), 100);
    EXPECT_EQ(picker.date(), QDate(2024, 5, 1));  // a date-time shows its day
    // Binding the picker must not cut the stored time off; only a date set in the picker does
    // that.
    EXPECT_EQ(mem.FieldByName("WHEN_")->AsDateTime().time(), QTime(14, 35, 12));

    const QDate today = QDate::currentDate();
    picker.setDate(today);
    EXPECT_EQ(mem.FieldByName("WHEN_")->AsDateTime(), QDateTime(today, QTime(0, 0)));
}

// The table name is followed by a WHERE clause here, and TableName() must still return the bare
// name.
TEST_F(CtrlFamily, DatePanelFromMetadataOfACommandTextWithWhere) {
    open("SELECT * FROM SYS_USER WHERE ID = 0", "SYS_USER");
    auto* last = make<TPnDbDate>("LASTDATE");
    EXPECT_EQ(last->TableName(), QStringLiteral("SYS_USER"));
    EXPECT_EQ(last->Caption(), QStringLiteral("Last Login Date"));
    EXPECT_FALSE(last->Enabled());  // read-only metadata disables the picker
    EXPECT_FALSE(last->DbDate()->isEnabled());
    last->SetFocus();  // a disabled picker is not focused
    EXPECT_NE(window.focusWidget(), last->DbDate());
}

TEST_F(CtrlFamily, MemoKeepsItsMinimumHeightAndEditsTheText) {
    auto* memo = make<TPnDbMemo>("ADDRESS");
    EXPECT_EQ(memo->Caption(), QStringLiteral("Address"));
    EXPECT_EQ(memo->DbMemo()->toPlainText(), QStringLiteral("Line 1"));
    EXPECT_EQ(memo->DbMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Qt holds back resize events until a widget is shown, so the geometry checks need a visible
    // window.
    window.show();
    memo->resize(200, 40);
    // The requested 40 is raised to the minimum of 60.
    EXPECT_EQ(memo->height(), 60);
    memo->resize(200, 150);
    // The memo starts 5 pixels below the caption's line and fills the rest: a 16 pixel font gives
    // a top of 21 and a height of 129.
    const int top = memo->LabelCaption()->fontMetrics().height() + 5;
    EXPECT_EQ(memo->DbMemo()->geometry(), QRect(0, top, 200, 150 - top));

    memo->DbMemo()->setFocus();
    memo->DbMemo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo->DbMemo(), ", Town");
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("ADDRESS")->AsString(), QStringLiteral("Line 1, Town"));
    ds.Cancel();
    EXPECT_EQ(memo->DbMemo()->toPlainText(), QStringLiteral("Line 1"));
}

namespace {
// Adds a table whose three rows are the three cases of the picture box: a readable picture, a path
// with no file, and a file that is no picture. SetUp replaces the base version without calling it,
// so the account rows don't exist here and ds has to be named and opened again. The files live in
// a temporary directory that is removed with the fixture.
class CtrlImage : public CtrlFamily {
protected:
    QTemporaryDir dir;
    void SetUp() override {
        QSqlQuery q(t.db());
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-built
        // table.
        ASSERT_TRUE(q.exec("CREATE TABLE PIC_ITEM (ID INTEGER NOT NULL PRIMARY KEY, PICFILE VARCHAR(255))"));
        // REQUIRED 1 is what the test of Required() reads back, and READONLY 0 leaves the browse
        // button usable.
        t.exec("INSERT INTO SYS_OBJECT (OBJECT, FIELD, TITLE, REQUIRED, READONLY, CTRLFLAG) "
               "VALUES ('PIC_ITEM', 'PICFILE', 'Picture', 1, 0, 0)");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::green);
        ASSERT_TRUE(img.save(dir.filePath("ok.png")));
        // It has a picture's extension but plain text inside, so the file is found and only
        // decoding it fails.
        QFile bad(dir.filePath("bad.png"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        t.exec("INSERT INTO PIC_ITEM VALUES (1, ?)", {dir.filePath("ok.png")});
        t.exec("INSERT INTO PIC_ITEM VALUES (2, ?)", {dir.filePath("gone.png")});
        t.exec("INSERT INTO PIC_ITEM VALUES (3, ?)", {dir.filePath("bad.png")});
        ds.setObjectName("Child_CDS");
        open("SELECT * FROM PIC_ITEM ORDER BY ID", "PIC_ITEM");
    }
};
}  // namespace

TEST_F(CtrlImage, ShowsThePictureOfAnExistingFileOnlyAndKeepsAMissingPath) {
    auto* pic = make<TPnDbImage>("PICFILE");
    window.show();
    EXPECT_EQ(pic->Caption(), QStringLiteral("Picture"));
    EXPECT_TRUE(pic->Required());
    EXPECT_EQ(pic->SbBtn()->text(), QStringLiteral("..."));
    EXPECT_EQ(pic->SbBtn()->toolTip(), QStringLiteral("Browse picture file"));
    EXPECT_TRUE(pic->DbEdit()->isReadOnly());
    EXPECT_FALSE(pic->Picture().isNull());
    EXPECT_EQ(pic->Picture().size(), QSize(40, 30));

    ds.Next();
    EXPECT_EQ(pic->DbEdit()->text(), dir.filePath("gone.png"));
    EXPECT_TRUE(pic->Picture().isNull());
    EXPECT_TRUE(pic->Image()->pixmap().isNull());
    // A missing file is passed over silently: the path stays in the box and no message appears.
    EXPECT_TRUE(p.records.empty());

    ds.Next();  // exists but is no picture: an error box, no picture
    EXPECT_TRUE(pic->Picture().isNull());
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].kind, QStringLiteral("error"));
    EXPECT_EQ(ds.State(), TDataSetState::Browse);

    // Layout: path box and button on one line, the picture below down to the bottom.
    pic->resize(300, 50);
    EXPECT_EQ(pic->height(), 60);
    const int top = pic->LabelCaption()->fontMetrics().height() + 5;
    EXPECT_EQ(pic->DbEdit()->geometry().topLeft(), QPoint(0, top));
    // The button takes 23 pixels at the right edge, so at width 300 the path box is 277 wide and
    // the button starts at x 277.
    EXPECT_EQ(pic->DbEdit()->width(), 300 - 23);
    EXPECT_EQ(pic->SbBtn()->geometry(), QRect(277, top, 23, 22));
    // QRect::bottom() is top + height - 1, so 59 is the last pixel row of a control 60 high.
    EXPECT_EQ(pic->Image()->geometry().bottom(), 59);
}

TEST_F(CtrlImage, BrowseStoresTheChosenFilesFullPath) {
    auto* pic = make<TPnDbImage>("PICFILE");
    // Starts on the row with the missing file, so a picture afterwards can only come from the
    // chosen one.
    ds.Next();
    const QString chosen = dir.filePath("ok.png");
    // The click below does not return until the dialog closes, so the timer is set first and fires
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        pic->Dialog()->selectFile(chosen);
        // accept() is protected in QFileDialog, so it is invoked by name; reject() is public and
        // can be called directly.
        QMetaObject::invokeMethod(pic->Dialog(), "accept");
    });
    pic->SbBtn()->click();
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("PICFILE")->AsString(), QFileInfo(chosen).absoluteFilePath());
    EXPECT_EQ(pic->DbEdit()->text(), QFileInfo(chosen).absoluteFilePath());
    EXPECT_FALSE(pic->Picture().isNull());
    ds.Cancel();

    // A cancelled dialog changes nothing; a read-only control cannot browse.
    QTimer::singleShot(0, [&] { pic->Dialog()->reject(); });
    pic->Browse();
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    pic->SetReadOnly(true);
    EXPECT_FALSE(pic->SbBtn()->isEnabled());
    // StorePath() refuses by itself and returns false, so a read-only control is protected even
    // when the button is bypassed.
    EXPECT_FALSE(pic->StorePath(chosen));
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
}
