// Quick add against the real database: one row in the right folder with the next number on save,
// nothing on cancel or with a required field empty, and the main window's quick add end to end.
#include "controls/ui/uPnDbEdit.h"
#include "core/ui/uMain.h"
#include "records/ui/uQuickAdd.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// One quick add dialog and what it must show and store. Two of the tests loop over these rows, so
// a further dialog is covered by adding one here.
struct Kind {
    const char* table;
    const char* label;
    int folder;
    // Serves twice: as the column read back in SQL and, with "pn" in front, as the object name by
    // which the number box is found.
    const char* noField;
    const char* firstNo;
    const char* requiredCaption;  // the required field left for the user
    // A factory and not a ready dialog, because each one must be built on the database of its own
    // loop pass.
    std::function<std::unique_ptr<TfmQuickAdd>(TdmMain&)> make;
};
const Kind Kinds[] = {
    {"AR_ACCT", "Customer", 205, "NICKNAME", "C00001", "Customer Name",
     [](TdmMain& dm) { return std::make_unique<TfmCustQuickAdd>(dm); }},
    {"AP_ACCT", "Supplier", 310, "NICKNAME", "S00001", "Supplier Name",
     [](TdmMain& dm) { return std::make_unique<TfmSupplierQuickAdd>(dm); }},
    {"IC_ITEM", "Product", 200, "ITEMNO", "ITEM00001", "Description",
     [](TdmMain& dm) { return std::make_unique<TfmProdQuickAdd>(dm); }},
};

// Finds a box by object name, so "NAME" looks for "pnNAME", case included. The result is null when
// the dialog has no such child, and a caller that doesn't check must know the field exists.
TDbEdit* editOf(QWidget& dlg, const QString& field) {
    auto* pn = dlg.findChild<TPnDbEdit*>("pn" + field);
    return pn ? pn->DbEdit() : nullptr;
}

}  // namespace

TEST(QuickAdd, SaveWritesOneNumberedRowInTheFolder) {
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.table);
        // Made anew for each kind: the row count of 1 and first numbers such as C00001 hold only
        // while the table starts empty.
        TestDb t;
        ScriptedPrompt p;
        auto dlg = k.make(*t.dm);
        dlg->Initialize(k.table, k.label, k.noField, k.folder);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Add New ") + k.label);
        EXPECT_EQ(dlg->FAddedId(), -1);
        dlg->show();
        // Stops the test before the null box would be dereferenced on the next line.
        ASSERT_NE(editOf(*dlg, k.noField), nullptr);
        EXPECT_EQ(editOf(*dlg, k.noField)->text(), QString::fromLatin1(k.firstNo));  // shown before saving
        // The apostrophe would end a quoted SQL literal early, so the name only arrives whole if
        // it is passed or escaped as data.
        QTest::keyClicks(editOf(*dlg, "NAME"), "New O'Neil");
        QTest::mouseClick(dlg->btnSave, Qt::LeftButton);

        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('|').toStdString();
        ASSERT_GT(dlg->FAddedId(), 0);
        EXPECT_EQ(t.rows(k.table), 1);
        // Four columns are checked in one comparison, for a customer "205|C00001|New O'Neil|" and
        // today's date. In SQL a null part makes the whole result null, so a column left unset
        // fails too.
        const QString sql = QStringLiteral("SELECT SYS_TREEVIEW_ID || '|' || %1 || '|' || NAME || '|' || CREATEDATE FROM %2 WHERE ID=?")
                                .arg(k.noField, k.table);
        EXPECT_EQ(t.scalar(sql, {dlg->FAddedId()}).toString(),
                  QStringLiteral("%1|%2|New O'Neil|%3").arg(k.folder).arg(k.firstNo, QDate::currentDate().toString(Qt::ISODate)));
    }
}

TEST(QuickAdd, NothingIsWrittenOnCancelOrWithARequiredFieldEmpty) {
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.table);
        TestDb t;
        ScriptedPrompt p;
        auto dlg = k.make(*t.dm);
        dlg->Initialize(k.table, k.label, k.noField, k.folder);
        dlg->show();
        QTest::mouseClick(dlg->btnSave, Qt::LeftButton);  // the name is still empty
        // The message carries the caption the user sees, such as [Customer Name], and not the
        // column name. Comparing the whole list also proves that one message appeared and no
        // second.
        EXPECT_EQ(p.texts(), QStringList{QStringLiteral("[%1] Field cannot be empty").arg(k.requiredCaption)});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->FAddedId(), -1);
        EXPECT_EQ(t.rows(k.table), 0);

        QTest::keyClicks(editOf(*dlg, "NAME"), "Typed then cancelled");
        QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_EQ(dlg->FAddedId(), -1);
        EXPECT_EQ(t.rows(k.table), 0);
    }
}

TEST(QuickAdd, MainWindowPutsTheNewKeyIntoTheCallersRecord) {
    TestDb t;
    ScriptedPrompt p;
    InstallQuickAdd();
    TfmMain fm(*t.dm);
    TClientDataSet caller;
    caller.AddField("AR_ACCT_ID", TFieldType::Integer);
    caller.AddField("IC_ITEM_ID", TFieldType::Integer);
    caller.CreateDataSet();
    // One row with null keys gives the quick add a current record to write into.
    caller.AppendRecord({QVariant(), QVariant()});

    // Driven inside the modal run: fill in and save, or close.
    auto drive = [](bool save) {
        // QuickAddArAcct blocks while its dialog is open, so the input must be queued before the
        // call. The timer fires inside the dialog's own event loop, when that dialog is the active
        // modal widget. The flag is captured by value because drive has returned by then.
        QTimer::singleShot(0, [save] {
            auto* dlg = qobject_cast<TfmQuickAdd*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            QTest::keyClicks(editOf(*dlg, "NAME"), "Walk-in");
            if (save) QTest::mouseClick(dlg->btnSave, Qt::LeftButton);
            else dlg->close();
        });
    };
    drive(false);
    fm.QuickAddArAcct(caller);
    // After a cancel the caller's record was not even put into edit mode.
    EXPECT_EQ(caller.State(), TDataSetState::Browse);
    EXPECT_TRUE(caller.FieldByName("AR_ACCT_ID")->IsNull());
    EXPECT_EQ(t.rows("AR_ACCT"), 0);

    drive(true);
    fm.QuickAddArAcct(caller);
    // The key is filled in but not posted, so saving or dropping the change stays with the caller.
    EXPECT_EQ(caller.State(), TDataSetState::Edit);
    const QVariant id = caller.FieldByName("AR_ACCT_ID")->Value();
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(t.scalar("SELECT SYS_TREEVIEW_ID FROM AR_ACCT WHERE ID=?", {id}).toInt(), 205);

    // The record is still in edit mode from the customer, so this run also covers a caller that is
    // already editing.
    drive(true);
    fm.QuickAddProd(caller);
    EXPECT_EQ(t.scalar("SELECT SYS_TREEVIEW_ID FROM IC_ITEM WHERE ID=?", {caller.FieldByName("IC_ITEM_ID")->Value()}).toInt(), 200);
    EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('|').toStdString();
}
