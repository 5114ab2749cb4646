/*
 * Drives the SQL worksheet window with key, clipboard, drop and close events and checks what
 * reaches the widgets, the files on disk and the database. Each Sheet test gets its own test
 * database, queued prompt answers and hooks in place of the save and print dialogs. Answers must
 * be queued before the action that asks for them, because the question is answered inside that
 * same call. One further test puts the worksheet inside the main window, where closing the frame
 * has to respect the worksheet's unsaved text.
 */
#include "app/uStartup.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/ui/uMain.h"
#include "core/ui/uSQLWorkSheet.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Member order matters: ws is built from *t.dm, so t must come before it, and since members are
// destroyed in reverse, the window goes away before its database.
struct Sheet : ::testing::Test {
    TestDb t;
    ScriptedPrompt p;
    ScriptedDialogs dialogs;
    TfmSQLWorkSheet ws{*t.dm};
    QStringList saveAnswers;  // paths the save dialog gives, in order
    int saveDialogs = 0;
    // An empty FArgFile keeps show() from loading a file unless a test names one. The save hook
    // hands out one queued path for each dialog; with none left it returns an empty path, which
    // the window takes as a cancelled dialog. The counter rises in both cases.
    void SetUp() override {
        ws.FArgFile.clear();
        dialogs.Save = [this](const QString&) {
            ++saveDialogs;
            return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
        };
    }
    // Only a null text leaves the file uncreated: file("gone.SQL") just gives a path, while
    // passing "" would create an empty file, since an empty QByteArray made from a literal is not
    // null.
    QString file(const QString& name, const QByteArray& text = {}) {
        const QString path = t.folder.file(name);
        if (!text.isNull()) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        return path;
    }
    // The marker keeps a file that cannot be opened apart from one that is merely empty.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Goes through key events at the cursor, so undo and the modified mark react as they do for a
    // user; setPlainText() would reset the undo history. Text of n lines gives n - 1 Return
    // presses: "SELECT 1\nFROM" sends one.
    void type(const QString& text) {
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(ws.SynEdit1, Qt::Key_Return);
            QTest::keyClicks(ws.SynEdit1, lines[i]);
        }
    }
    QString panel(int i) const { return ws.sbPanels[i]->text(); }
};
}  // namespace

TEST_F(Sheet, KeysRunTheScriptIntoGridMessagesAndStatus) {
    ws.show();
    QApplication::setActiveWindow(&ws);
    ws.SynEdit1->setFocus();
    // Two statements with a comment line between them. The UPDATE runs first, so the SELECT
    // already reads the new name, and the closing message counts 1 row: the SELECT's, not the one
    // the UPDATE changed.
    ws.SynEdit1->setPlainText("UPDATE SYS SET PROGNAME='Sheet' WHERE ID=1;\n--- note\nSELECT ID, PROGNAME FROM SYS;");
    QTest::keyClick(ws.SynEdit1, Qt::Key_F9);
    EXPECT_EQ(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(), "Sheet");
    EXPECT_EQ(ws.pcResult->currentWidget(), ws.tsGrids);
    ASSERT_EQ(ws.DBGrid1->model()->rowCount(), 1);
    // Columns count from 0: ID is 0 and PROGNAME is 1.
    EXPECT_EQ(ws.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "PROGNAME");
    EXPECT_EQ(ws.DBGrid1->model()->index(0, 1).data().toString(), "Sheet");
    EXPECT_FALSE(ws.DBGrid1->model()->flags(ws.DBGrid1->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(panel(2), "Query execution completed successfully.");
    EXPECT_TRUE(ws.mmMessages->toPlainText().endsWith("Execution successfull with total result rows: 1"));

    ws.SynEdit1->setPlainText("UPDATE SYS SET PROGNAME='Again' WHERE ID=(SELECT MIN(ID) FROM SYS)");
    EXPECT_EQ(panel(2), "");  // an edit clears the last result
    QTest::keyClick(ws.SynEdit1, Qt::Key_F5);
    EXPECT_EQ(ws.pcResult->currentWidget(), ws.tsMessages);  // a command, though it holds a SELECT
    EXPECT_EQ(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(), "Again");

    ws.SynEdit1->setPlainText("SELECT * FROM NO_SUCH_TABLE");
    QTest::keyClick(ws.SynEdit1, Qt::Key_F6);
    EXPECT_TRUE(panel(2).startsWith("Error: "));
    // mid(7) cuts off "Error: ", which is seven characters long, so the messages page must end
    // with the same error text as the panel, whatever the database's wording is.
    EXPECT_TRUE(ws.mmMessages->toPlainText().endsWith(panel(2).mid(7)));
}

// Panel 0 holds the caret position, panel 1 the modified mark and panel 2 the result of the last
// run. The position counts from 1, so after the four letters of FROM on the second line the caret
// stands at column 5.
TEST_F(Sheet, StatusPanelsAndEditEntriesFollowTheEditor) {
    ws.show();
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - Untitled");
    EXPECT_EQ(panel(0), "Line:   1   Col:   1");
    EXPECT_FALSE(ws.EditUndo->isEnabled());
    EXPECT_FALSE(ws.EditCopy->isEnabled());
    EXPECT_FALSE(ws.EditCut->isEnabled());
    type("SELECT 1\nFROM");
    EXPECT_EQ(panel(0), "Line:   2   Col:   5");
    EXPECT_EQ(panel(1), "Modified");
    EXPECT_TRUE(ws.EditUndo->isEnabled());
    ws.SynEdit1->selectAll();
    EXPECT_TRUE(ws.EditCopy->isEnabled());
    EXPECT_TRUE(ws.EditCut->isEnabled());
    // The clipboard is shared by the whole process, so it is emptied first; text left by another
    // test would keep Paste enabled.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(ws.EditPaste->isEnabled());
    QApplication::clipboard()->setText("RDB$DATABASE");
    EXPECT_TRUE(ws.EditPaste->isEnabled());  // rechecked when the clipboard changes

    // Just one path is queued: if the second Save() opened a dialog too, it would get an empty
    // path and the counter would reach 2.
    saveAnswers << file("one.SQL");
    ASSERT_TRUE(ws.Save());  // untitled: goes to Save As
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(panel(1), "");
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - one.SQL");
    EXPECT_EQ(read(file("one.SQL")), "SELECT 1\nFROM");
    // Drops the selection made by selectAll(); typing would otherwise replace the text instead of
    // adding to it.
    ws.SynEdit1->moveCursor(QTextCursor::End);
    type(" X");
    ASSERT_TRUE(ws.Save());  // named: written without a dialog
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(read(file("one.SQL")), "SELECT 1\nFROM X");
}

TEST_F(Sheet, SaveAsAsksBeforeOverwritingAndOnlyYesWrites) {
    const QString target = file("old.SQL", "old text");
    ws.SynEdit1->setPlainText("new text");
    // Yes comes last because it changes the file: No and Cancel must both still find the old text.
    // Each round queues one path and one answer, as each SaveAs() call uses up one of each.
    for (Prompt::Answer a : {Prompt::Answer::No, Prompt::Answer::Cancel, Prompt::Answer::Yes}) {
        saveAnswers << target;
        p.cancelAnswers.push_back(a);
        EXPECT_EQ(ws.SaveAs(), a == Prompt::Answer::Yes);
        EXPECT_EQ(p.last(), "OK to overwrite old.SQL");
        EXPECT_EQ(read(target), a == Prompt::Answer::Yes ? "new text" : "old text");
    }
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - old.SQL");
}

TEST_F(Sheet, TheSaveQuestionGuardsOpenDropCloseAndNew) {
    const QString a = file("a.SQL", "SELECT 'a' FROM RDB$DATABASE");
    const QString b = file("b.TXT", "SELECT 'b' FROM RDB$DATABASE");
    ws.show();
    // The second member of the choice is the read-only flag.
    ws.OpenDialogHook = [&] { return TfmSQLWorkSheet::TOpenChoice{a, false}; };
    ws.Open();
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "SELECT 'a' FROM RDB$DATABASE");
    EXPECT_TRUE(p.records.empty());  // nothing changed: no question
    // The cursor is at the start after loading, so this line lands ahead of the SELECT, as the
    // saved file shows further down.
    type("--edited\n");

    p.cancelAnswers = {Prompt::Answer::Cancel};
    ws.DropFile(b);
    EXPECT_EQ(p.last(), "Save changes to a.SQL?");
    EXPECT_EQ(ws.FileName(), QFileInfo(a).absoluteFilePath());  // Cancel stops the drop

    // The cancelled drop left a.SQL loaded and still modified, so closing asks again and needs an
    // answer of its own.
    p.cancelAnswers = {Prompt::Answer::Cancel};
    EXPECT_FALSE(ws.close());  // closing is refused
    EXPECT_TRUE(ws.isVisible());

    p.cancelAnswers = {Prompt::Answer::Yes};
    ws.DropFile(b);  // Yes saves a, then b opens
    EXPECT_EQ(read(a), "--edited\nSELECT 'a' FROM RDB$DATABASE");
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - b.TXT");

    // Loading b.TXT cleared the modified state; without a new edit New() would have nothing to ask
    // about.
    type("x");
    p.cancelAnswers = {Prompt::Answer::No};
    ws.New();  // No drops the edit
    EXPECT_EQ(p.last(), "Save changes to b.TXT?");
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "");
    EXPECT_EQ(read(b), "SELECT 'b' FROM RDB$DATABASE");
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - Untitled");

    type("y");
    p.cancelAnswers = {Prompt::Answer::Yes};  // Yes on an untitled text asks for a name; none given: stay
    EXPECT_FALSE(ws.close());
    EXPECT_EQ(p.last(), "Save changes to Untitled?");
    // The only dialog of this test: the earlier Yes wrote a.SQL under the name it already had.
    EXPECT_EQ(saveDialogs, 1);
}

TEST_F(Sheet, ReadOnlyOpenAndTheProgramsArgument) {
    const QString a = file("arg.SQL", "SELECT 'arg' FROM RDB$DATABASE");
    ws.OpenDialogHook = [&] { return TfmSQLWorkSheet::TOpenChoice{a, true}; };
    ws.Open();
    EXPECT_TRUE(ws.SynEdit1->isReadOnly());
    // With text on the clipboard, only the read-only state can be what disables Paste.
    QApplication::clipboard()->setText("x");
    EXPECT_FALSE(ws.EditPaste->isEnabled());
    ws.New();
    EXPECT_FALSE(ws.SynEdit1->isReadOnly());

    ws.FArgFile = a;
    ws.show();  // each time it is shown, the argument's file is loaded
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "SELECT 'arg' FROM RDB$DATABASE");
    ws.SynEdit1->setPlainText("other");
    // Showing the window again loads the file over this text, so it is marked unmodified to keep
    // unsaved changes out of the check.
    ws.SynEdit1->document()->setModified(false);
    ws.hide();
    ws.show();
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "SELECT 'arg' FROM RDB$DATABASE");
    // No text is passed, so the file is never created, and the text of the previous load has to
    // stay.
    ws.FArgFile = file("gone.SQL");
    ws.hide();
    ws.show();  // a missing file is no argument
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "SELECT 'arg' FROM RDB$DATABASE");
}

TEST_F(Sheet, PrintsTheTextWithTheFileNameAsTitle) {
    const QString pdf = t.folder.file("sheet.pdf");
    QString docName;
    ws.LoadFile(file("print.SQL", "SELECT 'printed text' FROM RDB$DATABASE"), false);
    // Stands in for the print dialog: it turns the printer to a PDF file before the window draws
    // on it, and true means the user accepted.
    dialogs.Print = [&](QPrinter& pr) {
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(pdf);
        return true;
    };
    ws.Print();
    EXPECT_TRUE(pdf_read::Text(pdf).contains("SELECT 'printed text' FROM RDB$DATABASE"));
    // pdfinfo reports the document's properties, so this finds the name in the title rather than
    // in the printed text.
    EXPECT_TRUE(pdf_read::Run("pdfinfo", {pdf}).contains("print.SQL"));
}

TEST(SheetInProgram, OpensMaximisedAndTheFrameAsksAboutItsUnsavedText) {
    TestDb t;
    ScriptedPrompt p;
    t.exec("UPDATE SYS_USER SET SHOWTIP=0");
    TfmMain fm(*t.dm);
    InstallProgramHooks(fm);
    fm.show();
    // The hook is called directly, as a command of the main window would; the worksheet is then
    // found as a child of the frame.
    fm.SqlWorksheetHook(fm);
    auto* ws = fm.findChild<TfmSQLWorkSheet*>();
    ASSERT_NE(ws, nullptr);
    EXPECT_TRUE(ws->isMaximized());
    ws->FArgFile.clear();
    QTest::keyClicks(ws->SynEdit1, "UPDATE SYS SET PROGNAME='x' WHERE ID=1");

    p.cancelAnswers = {Prompt::Answer::Cancel};
    EXPECT_FALSE(fm.close());  // unsaved worksheet text keeps the program open
    EXPECT_EQ(p.last(), "Save changes to Untitled?");
    EXPECT_TRUE(fm.isVisible());

    // Another user after "Change User": the worksheet runs nothing and goes away.
    t.dm->Curr_User_ID = 1;
    ws->ExecSQL->trigger();
    EXPECT_FALSE(ws->isVisible());
    // The typed UPDATE would have stored 'x', so any other value shows that the user check comes
    // before the script runs.
    EXPECT_NE(t.scalar("SELECT PROGNAME FROM SYS WHERE ID=1").toString(), "x");
}

TEST_F(Sheet, AFileDroppedOnTheEditorOpensInsteadOfInsertingItsName) {
    const QString a = file("dropped.SQL", "SELECT 'dropped' FROM RDB$DATABASE");
    ws.show();
    QMimeData mime;
    // Mime data with URLs also offers them as text, which a plain text editor would insert if the
    // window did not take the drop first.
    mime.setUrls({QUrl::fromLocalFile(a)});
    // In a scroll area, drag and drop events arrive at the viewport, not at the editor itself.
    QWidget* target = ws.SynEdit1->viewport();
    const QPointF at(10, 10);
    // Qt sends a drop only where the drag was accepted, so the enter event comes first.
    // sendEvent() delivers at once, and the checks can follow directly.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(ws.SynEdit1->toPlainText(), "SELECT 'dropped' FROM RDB$DATABASE");
    EXPECT_EQ(ws.windowTitle(), "SQL WorkSheet  - dropped.SQL");
}
