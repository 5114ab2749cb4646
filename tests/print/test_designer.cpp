// The template designer offscreen on a real database copy, driven by real mouse events: the
// page and its labels, dragging and resizing against the stored rows, the property panels, the
// band splitters, fonts and colours, the field dialogs, the save question before a switch, the
// preview's documents and the picture buttons' program starter.
// Mouse events go through the window, as the platform delivers them: the pressed widget keeps
// the mouse, a right button opens the context menu, two clicks make a double click.
#define QTEST_QPA_MOUSE_HANDLING
#include "core/uLibProc.h"
#include "tests/common/ScriptedDialogs.h"
#include "core/uSettings.h"
#include "core/uShellOpen.h"
#include "records/uTreeView.h"
#include "templates/ui/uDesignSurface.h"
#include "templates/ui/uDoTemplate.h"
#include "templates/ui/uDoTemplateField.h"
#include "templates/ui/uDoTemplateFieldProperty.h"
#include "templates/ui/uPreview.h"
#include "tests/common/PdfRead.h"
#include "tests/common/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
constexpr int InvoiceNode = 32, ReceiptNode = 33;

class Designer : public ::testing::Test {
protected:
    TestDb t;
    ScriptedPrompt p;
    std::unique_ptr<TfmDoTemplate> fm;

    void SetUp() override {
        InstallFontSubstitutes();
        fm = std::make_unique<TfmDoTemplate>(*t.dm);
        fm->resize(1280, 800);
        fm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fm.get()));
        fm->FirstBringUp();
        select(InvoiceNode);
    }
    void TearDown() override {
        ProgramStarter() = TProgramStarter{};
        fm.reset();
    }
    void select(int node) {
        SelectTreeNodeById(fm->TreeView1, node);
        QApplication::processEvents();
    }
    qint64 fieldId(const QString& title, int templateId = 1) const {
        return t.scalar("SELECT ID FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=? AND TITLE=?", {templateId, title}).toLongLong();
    }
    QVariant column(qint64 id, const char* col) const {
        return t.scalar(QStringLiteral("SELECT \"%1\" FROM SO_DOTEMPLATEFIELD WHERE ID=?").arg(QLatin1String(col)), {id});
    }
    QRect stored(qint64 id) const {
        return QRect(column(id, "LEFT").toInt(), column(id, "TOP").toInt(), column(id, "WIDTH").toInt(), column(id, "HEIGHT").toInt());
    }
    TDesignLabel* label(const QString& title) { return fm->LabelOf(fieldId(title)); }
    // A press on w at from, the mouse moved by each step, released: real events through the window.
    void drag(QWidget* w, QPoint from, const QList<QPoint>& steps) {
        fm->sbPage->ensureWidgetVisible(w, 50, 50);
        QApplication::processEvents();
        QWidget* top = w->window();
        QPoint at = w->mapTo(top, from);
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (const QPoint& s : steps) {
            at += s;
            QTest::mouseMove(top, at);
        }
        QTest::mouseRelease(top, Qt::LeftButton, {}, at);
    }
    void click(QWidget* w, QPoint at = QPoint(3, 3)) {
        fm->sbPage->ensureWidgetVisible(w, 50, 50);
        QApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // Runs f on the modal dialog of type T once it is up, then closes it unless f did.
    template <class T>
    static void onModal(std::function<void(T&)> f, bool* seen) {
        QTimer::singleShot(0, [f, seen] {
            auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dlg) return;
            *seen = true;
            f(*dlg);
            if (dlg->isVisible()) dlg->reject();
        });
    }
};
}  // namespace

// The page of the seed invoice: its paper, bands, labels where the rows put them, the toolbar
// enabled exactly while a template is shown.
TEST_F(Designer, PageBandsAndLabels) {
    ASSERT_EQ(fm->CurrentTemplateId(), 1);
    EXPECT_TRUE(fm->pnPage->isVisible());
    EXPECT_TRUE(fm->ToolBar2->isEnabled());
    EXPECT_EQ(fm->pnSurface->size(), QSize(794, 1123));
    EXPECT_EQ(fm->pnHeader->geometry(), QRect(0, 0, 794, 310));
    EXPECT_EQ(fm->pnDetail->geometry(), QRect(0, 310, 794, 1123 - 310 - 230));
    EXPECT_EQ(fm->pnFooter->geometry(), QRect(0, 893, 794, 230));
    EXPECT_EQ(fm->pnSurface->toolTip(), "Click on a field, drag and drop to re-position it; Right click for menu");

    int shown = 0;
    for (TDesignLabel* l : fm->FLabels) shown += !l->isHidden();
    EXPECT_EQ(shown, t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND VISIBLE=1"));
    EXPECT_EQ(fm->FLabels.size(), size_t(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1")));
    TDesignLabel* name = label("Company Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->parentWidget(), fm->pnHeader);
    EXPECT_EQ(name->geometry(), QRect(40, 30, 420, 30));
    EXPECT_EQ(name->Style().Font.family(), "Arial");
    EXPECT_TRUE(name->Style().Font.bold());
    EXPECT_EQ(name->Style().Font.pointSize(), 16);
    // A caption shows the text it prints, where it prints it.
    TDesignLabel* totalCaption = label("Total Caption");
    ASSERT_TRUE(totalCaption);
    EXPECT_EQ(totalCaption->Text(), "Total");
    EXPECT_EQ(totalCaption->parentWidget(), fm->pnFooter);
    // "ZIP" shows its sample spread by SPACE (2) blanks.
    EXPECT_EQ(label("ZIP")->Text(), "1  2  3  4  5  6");

    // A type folder holds no template: no page, toolbar off.
    select(30);
    EXPECT_FALSE(fm->pnPage->isVisible());
    EXPECT_FALSE(fm->ToolBar2->isEnabled());
    select(ReceiptNode);
    EXPECT_TRUE(fm->pnPage->isVisible());
    EXPECT_TRUE(fm->ToolBar2->isEnabled());
    EXPECT_EQ(fm->pnHeader->height(), 280);
    EXPECT_EQ(fm->CurrentTemplateId(), 2);
}

// Right click opens "Set Fields"; a double click on a field is "Edit Field" for that field.
TEST_F(Designer, RightClickMenuAndDoubleClick) {
    TDesignLabel* phone = label("Company Phone");
    bool seen = false;
    onModal<TfmDoTemplateField>(
        [](TfmDoTemplateField& d) {
            EXPECT_EQ(d.windowTitle(), "Fields of template: Standard Invoice");
            EXPECT_EQ(d.cbField->currentText(), "Company Phone");
            EXPECT_FALSE(d.cbField->isEnabled());
            EXPECT_TRUE(d.cbVisible->isVisibleTo(&d));
            EXPECT_EQ(d.edLeft->value(), 40);
        },
        &seen);
    fm->sbPage->ensureWidgetVisible(phone);
    QTest::mouseDClick(phone, Qt::LeftButton, {}, phone->rect().center());
    EXPECT_TRUE(seen);

    QTest::mouseClick(fm->pnDetail, Qt::RightButton, {}, QPoint(300, 300));
    QApplication::processEvents();
    EXPECT_TRUE(fm->mnuSetFields->isVisible());
    QStringList entries;
    for (QAction* a : fm->mnuSetFields->actions()) entries << a->text();
    EXPECT_EQ(entries, QStringList({"All Fields", "Add One Field", "Edit Field"}));
    fm->mnuSetFields->hide();

}

// Dragging writes every movement to the row, within the bounds, with no pending change left;
// the handles surround the field with their cursors; resizing keeps the minimum size.
TEST_F(Designer, DragAndResize) {
    const qint64 id = fieldId("Company Name");
    TDesignLabel* l = fm->LabelOf(id);
    const QSqlDatabase other = t.secondConnection("other");
    auto otherWorkstation = [&](qint64 field, int size) {
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE SO_DOTEMPLATEFIELD SET FONTSIZE=%1 WHERE ID=%2").arg(size).arg(field)));
    };
    // Changed elsewhere after the page was drawn, before the first movement.
    otherWorkstation(id, 14);
    drag(l, QPoint(10, 10), {QPoint(5, 4), QPoint(25, 16)});
    EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(stored(id), QRect(70, 50, 420, 30));
    EXPECT_EQ(l->geometry(), QRect(70, 50, 420, 30));
    EXPECT_EQ(fm->Sub_CDS.ChangeCount(), 0) << "a drag is written, not pending";
    EXPECT_FALSE(fm->TemplateEditing());
    EXPECT_EQ(fm->pnFieldProperty->title(), "Company Name");
    EXPECT_EQ(fm->edFieldLeft->value(), 70);

    // Another workstation changed the row meanwhile: the next drag still writes.
    otherWorkstation(id, 15);
    // Past the band's left and top edges: stored at 0.
    p.clear();
    drag(l, QPoint(10, 10), {QPoint(-30, -30), QPoint(-100, -100)});
    EXPECT_TRUE(p.texts().isEmpty()) << p.texts().join('|').toStdString();
    EXPECT_EQ(stored(id), QRect(0, 0, 420, 30));
    EXPECT_EQ(column(id, "FONTSIZE").toInt(), 15);

    // The eight handles, 5 x 5 black squares centred on their points, cursors by index.
    ASSERT_TRUE(fm->NodesShown());
    const Qt::CursorShape cursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                       Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int i = 0; i < NodeCount; ++i) {
        TDesignNode* n = fm->FNodes[i];
        EXPECT_EQ(n->objectName(), QStringLiteral("Node%1").arg(i));
        EXPECT_EQ(n->cursor().shape(), cursors[i]) << i;
        EXPECT_EQ(n->geometry().center(), NodePoint(l->geometry(), i)) << i;
        EXPECT_EQ(n->parentWidget(), fm->pnHeader);
        const QImage img = n->grab().toImage();
        EXPECT_EQ(QColor(img.pixel(img.width() / 2, img.height() / 2)), QColor(Qt::black));
    }

    // The right edge's handle dragged to 4 pixels wide: WIDTH 10.
    TDesignNode* right = fm->FNodes[3];
    drag(right, QPoint(4, 4), {QPoint(-100, 0), QPoint(-316, 0)});
    EXPECT_EQ(stored(id), QRect(0, 0, 10, 30));
    // The bottom-right handle: both edges follow the mouse.
    drag(fm->FNodes[4], QPoint(4, 4), {QPoint(50, 10), QPoint(40, 10)});
    EXPECT_EQ(stored(id), QRect(0, 0, 100, 50));
    // The top-left handle: left and top move, the far edges stay.
    drag(fm->FNodes[0], QPoint(4, 4), {QPoint(20, 5)});
    EXPECT_EQ(stored(id), QRect(20, 5, 80, 45));

    // The empty page, a window resize and the tree splitter hide the handles.
    click(fm->pnDetail, QPoint(400, 300));
    EXPECT_FALSE(fm->NodesShown());
    click(l);
    ASSERT_TRUE(fm->NodesShown());
    fm->resize(1200, 780);
    QApplication::processEvents();
    EXPECT_FALSE(fm->NodesShown());
    click(l);
    ASSERT_TRUE(fm->NodesShown());
    fm->Splitter1->setSizes({260, 900});
    emit fm->Splitter1->splitterMoved(260, 1);
    EXPECT_FALSE(fm->NodesShown());
}

// The field panel: another band places the field at (0, 0) there and says so; unticking
// "Visible" hides it and says so; both saved.
TEST_F(Designer, FieldPanelApply) {
    const qint64 phone = fieldId("Company Phone");
    click(fm->LabelOf(phone));
    ASSERT_FALSE(fm->pnFieldProperty->isHidden());
    EXPECT_EQ(fm->pnFieldProperty->title(), "Company Phone");
    fm->edFormat->setText("@");
    fm->cbBand->setCurrentText("Footer");
    EXPECT_TRUE(fm->TemplateEditing());
    fm->btnFieldApply->click();
    EXPECT_EQ(p.texts(), QStringList({"Company Phone has been moved to Footer band at position: (Left=0,Top=0)"}));
    EXPECT_EQ(column(phone, "GROUPNAME").toString(), "Footer");
    EXPECT_EQ(stored(phone).topLeft(), QPoint(0, 0));
    EXPECT_EQ(column(phone, "FORMATSTR").toString(), "@");
    EXPECT_EQ(fm->LabelOf(phone)->parentWidget(), fm->pnFooter);
    EXPECT_EQ(fm->LabelOf(phone)->pos(), QPoint(0, 0));
    EXPECT_TRUE(fm->pnFieldProperty->isHidden());
    EXPECT_FALSE(fm->NodesShown());
    EXPECT_FALSE(fm->TemplateEditing());

    p.clear();
    const qint64 page = fieldId("Page No");
    click(fm->LabelOf(page));
    fm->cbVisible->setChecked(false);
    fm->btnFieldApply->click();
    EXPECT_EQ(p.texts(), QStringList({"Page No has been set to invisible, use \"Add Field\" button to add it back if you need."}));
    EXPECT_EQ(column(page, "VISIBLE").toInt(), 0);
    EXPECT_TRUE(fm->LabelOf(page)->isHidden());
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE ID=?", {page}), 1) << "the row stays";

    // Apply without an edit changes nothing and says nothing.
    p.clear();
    click(fm->LabelOf(fieldId("Company Name")));
    fm->btnFieldApply->click();
    EXPECT_TRUE(p.texts().isEmpty());
}

// Band splitters: growth limited per drag, shrinking not; the floor and ceiling; the row saved
// and the page laid out again; a layout without detail area said at once.
TEST_F(Designer, BandSplitters) {
    struct Case {
        bool header;
        int before;  // band height set first
        int dy;      // mouse movement after the first reported one, down positive
        int expect;
    };
    const Case cases[] = {
        {true, 310, 50, 340},    // down by 50: only 30
        {true, 310, -40, 270},   // up: shrinks freely
        {false, 230, -50, 260},  // footer's edge up by 50: grows by 30
        {false, 230, 60, 170},   // footer's edge down: shrinks
        {true, 25, -60, 20},     // below 0: 20
        {true, 1110, 20, 1103},  // above the page's 1123: 1103
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.header ? "header" : "footer").arg(c.before).arg(c.dy).toStdString());
        const char* col = c.header ? "HEADER_HEIGHT" : "FOOTER_HEIGHT";
        t.exec(QStringLiteral("UPDATE SO_DOTEMPLATE SET HEADER_HEIGHT=310, FOOTER_HEIGHT=230 WHERE ID=1"));
        t.exec(QStringLiteral("UPDATE SO_DOTEMPLATE SET %1=? WHERE ID=1").arg(QLatin1String(col)), {c.before});
        select(ReceiptNode);
        select(InvoiceNode);
        TBandSplitter* s = c.header ? fm->splHeader : fm->splFooter;
        EXPECT_EQ(s->height(), 2);
        EXPECT_EQ(s->cursor().shape(), Qt::SizeVerCursor);
        EXPECT_EQ(s->palette().color(QPalette::Window), QColor(Qt::yellow));
        drag(s, QPoint(100, 1), {QPoint(0, c.dy > 0 ? 3 : -3), QPoint(0, c.dy)});
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT %1 FROM SO_DOTEMPLATE WHERE ID=1").arg(QLatin1String(col))).toInt(), c.expect);
        EXPECT_EQ((c.header ? fm->pnHeader : fm->pnFooter)->height(), c.expect);
        EXPECT_FALSE(fm->TemplateEditing());
    }
    // The last case left header 1103 with footer 230: no detail area, said in the page panel.
    EXPECT_FALSE(fm->pnPageProperty->isHidden());
    EXPECT_FALSE(fm->lbNoDetail->isHidden());
}

// Fonts and colours are written back by the stored names' rules.
TEST_F(Designer, FontsAndColoursWrittenBack) {
    // Nothing clicked yet.
    fm->actFontsSelected->trigger();
    EXPECT_EQ(p.texts(), QStringList({"Please select a field (click on it) first."}));

    struct Case {
        bool bold, italic, underline, strike;
        QString color;
        QString style, storedColor;
    };
    const Case cases[] = {
        {false, false, false, false, "Navy", "Normal", "Navy"},
        {true, false, false, false, "Red", "Bold", "Red"},
        {false, true, true, false, "Teal", "Italic Underline", "Teal"},
        {true, false, true, false, "Black", "Bold Underline", "Black"},
        {true, true, true, false, "Blue", "Normal", "Blue"},  // all three: no name
        {false, false, false, true, "Lime", "Normal", "Lime"},  // strike-out: no name
        {false, false, false, false, "None", "Normal", ""},     // the window background: empty
        {false, false, false, false, "Chartreuse", "Normal", ColorName(ColorOfName("Chartreuse"))},
    };
    const qint64 id = fieldId("Company Name");
    click(fm->LabelOf(id));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toStdString() + " " + c.color.toStdString());
        TFontChoice given;
        fm->FontDialogHook = [&](const TFontChoice& current) {
            given = current;
            QFont f(QStringLiteral("Liberation Serif"));
            f.setPointSize(11);
            f.setBold(c.bold);
            f.setItalic(c.italic);
            f.setUnderline(c.underline);
            f.setStrikeOut(c.strike);
            return std::optional<TFontChoice>(TFontChoice{f, c.color});
        };
        fm->btnSetFieldFont->click();
        EXPECT_EQ(column(id, "FONTNAME").toString(), "Liberation Serif");
        EXPECT_EQ(column(id, "FONTSIZE").toInt(), 11);
        EXPECT_EQ(column(id, "FONTSTYLE").toString(), c.style);
        EXPECT_EQ(column(id, "FONTCOLOR").toString(), c.storedColor);
        // The label reads the stored names back.
        EXPECT_EQ(FontStyleName(fm->LabelOf(id)->Style().Font), c.style);
    }
    // Unknown colour names read as the window text and write back as "Black".
    EXPECT_EQ(ColorName(ColorOfName("Chartreuse")), ColorName(QApplication::palette().color(QPalette::WindowText)));

    // The font dialog itself: the colour names beside the platform's font choice.
    fm->FontDialogHook = nullptr;
    const QString stored = column(id, "FONTCOLOR").toString();
    bool seen = false;
    onModal<QDialog>(
        [&](QDialog& d) {
            auto* colors = d.findChild<QComboBox*>("cbFontColor");
            ASSERT_TRUE(colors);
            QStringList names;
            for (int i = 0; i < colors->count(); ++i) names << colors->itemText(i);
            EXPECT_EQ(names, ColorNames());
            EXPECT_EQ(colors->currentText(), stored) << "the stored colour preset";
            colors->setCurrentText("Purple");
            d.accept();
        },
        &seen);
    fm->btnSetFieldFont->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(column(id, "FONTCOLOR").toString(), "Purple");

    // All fields at once, from one choice.
    fm->FontDialogHook = [](const TFontChoice&) {
        QFont f(QStringLiteral("Liberation Mono"));
        f.setPointSize(8);
        f.setItalic(true);
        return std::optional<TFontChoice>(TFontChoice{f, QStringLiteral("Maroon")});
    };
    fm->actFontsAll->trigger();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1 AND (FONTNAME<>'Liberation Mono' "
                      "OR FONTSIZE<>8 OR FONTSTYLE<>'Italic' OR FONTCOLOR<>'Maroon')"),
              0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=2 AND FONTNAME='Liberation Mono'"), 0);
}

// "All Fields": an unticked field is gone from the page and from the printed PDF while its row
// stays; a title dragged to another list moves the field to that band.
TEST_F(Designer, AllFieldsUntickAndMove) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (501, 205, 'NW', 'Northwind Traders')");
    t.exec("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, SYS_CURRENCY_ID, "
           "XRATE, AMTGOODS, AMTTOTAL) VALUES (11, 220, 'INV-A', DATE '2026-03-04', 1, 501, 1, 1, 10, 10)");
    QTemporaryDir out;
    const QString before = out.filePath("before.pdf"), after = out.filePath("after.pdf");
    TemplateToPdf(*t.dm, 1, "11", before);
    ASSERT_TRUE(pdf_read::Text(before).contains("Your Company Name"));

    const qint64 name = fieldId("Company Name"), phone = fieldId("Company Phone");
    bool seen = false;
    onModal<TfmDoTemplateField>(
        [&](TfmDoTemplateField& d) {
            EXPECT_EQ(d.windowTitle(), "Fields of template: Standard Invoice");
            EXPECT_FALSE(d.pg->isTabVisible(1));
            QListWidgetItem* item = d.lstHeader->findItems("Company Name", Qt::MatchExactly).value(0);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->checkState(), Qt::Checked);
            item->setCheckState(Qt::Unchecked);
            // Dragged to the footer list: asked first.
            p.confirmAnswers = {true};
            const int row = d.lstHeader->row(d.lstHeader->findItems("Company Phone", Qt::MatchExactly).value(0));
            d.ListDragDrop(d.lstHeader, d.lstFooter, row);
            EXPECT_EQ(p.last(), "Are you sure to move: Company Phone?");
            EXPECT_EQ(d.lstFooter->item(d.lstFooter->count() - 1)->text(), "Company Phone");
            EXPECT_TRUE(d.lstHeader->findItems("Company Phone", Qt::MatchExactly).isEmpty());
            d.btnSave->click();
        },
        &seen);
    fm->actAllFields->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(column(name, "VISIBLE").toInt(), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATEFIELD WHERE ID=?", {name}), 1);
    EXPECT_TRUE(fm->LabelOf(name)->isHidden());
    EXPECT_EQ(column(phone, "GROUPNAME").toString(), "Footer");
    EXPECT_EQ(fm->LabelOf(phone)->parentWidget(), fm->pnFooter);
    TemplateToPdf(*t.dm, 1, "11", after);
    EXPECT_FALSE(pdf_read::Text(after).contains("Your Company Name"));

    // Cancel drops what the dialog changed.
    seen = false;
    onModal<TfmDoTemplateField>(
        [&](TfmDoTemplateField& d) {
            p.confirmAnswers = {true};
            d.ListDragDrop(d.lstFooter, d.lstDetail, d.lstFooter->row(d.lstFooter->findItems("Company Phone", Qt::MatchExactly).value(0)));
            d.btnCancel->click();
        },
        &seen);
    fm->actAllFields->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(column(phone, "GROUPNAME").toString(), "Footer");
    EXPECT_FALSE(fm->TemplateEditing());
}

// "Add One Field": a hidden field comes back where its row says and is announced; with every
// field placed there is nothing to add.
TEST_F(Designer, AddOneField) {
    const qint64 zip = fieldId("Company Zip Code");
    ASSERT_EQ(column(zip, "VISIBLE").toInt(), 0);
    t.exec("UPDATE SO_DOTEMPLATEFIELD SET VISIBLE=1 WHERE SO_DOTEMPLATE_ID=1 AND ID<>?", {zip});
    select(ReceiptNode);
    select(InvoiceNode);
    bool seen = false;
    onModal<TfmDoTemplateField>(
        [&](TfmDoTemplateField& d) {
            EXPECT_EQ(d.windowTitle(), "Add field to template: Standard Invoice");
            EXPECT_FALSE(d.cbVisible->isVisibleTo(&d));
            EXPECT_TRUE(d.cbField->isEnabled());
            EXPECT_EQ(d.cbField->count(), 1);
            EXPECT_EQ(d.cbField->currentText(), "Company Zip Code");
            d.edTop->setValue(150);
            d.btnSave->click();
        },
        &seen);
    fm->actAddField->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(p.texts(), QStringList({"Company Zip Code has been added to Header band at position: (Left=40,Top=150)"}));
    EXPECT_EQ(column(zip, "VISIBLE").toInt(), 1);
    EXPECT_EQ(column(zip, "TOP").toInt(), 150);
    ASSERT_TRUE(fm->LabelOf(zip));
    EXPECT_FALSE(fm->LabelOf(zip)->isHidden());
    EXPECT_EQ(fm->LabelOf(zip)->pos(), QPoint(40, 150));

    p.clear();
    fm->actAddField->trigger();
    EXPECT_EQ(p.texts(), QStringList({"All available fields have been used, no more field to add."}));
}

// A dialog that went through other rows and was cancelled leaves the field panel on its field.
TEST_F(Designer, FieldPanelKeepsItsFieldAfterADialog) {
    const qint64 name = fieldId("Company Name"), zip = fieldId("Company Zip Code");
    click(fm->LabelOf(name));
    bool seen = false;
    onModal<TfmDoTemplateField>(
        [&](TfmDoTemplateField& d) {
            d.cbField->setCurrentText("Company Zip Code");
            EXPECT_EQ(fm->Sub_CDS.Value("ID").toLongLong(), zip);
            d.btnCancel->click();
        },
        &seen);
    fm->actAddField->trigger();
    ASSERT_TRUE(seen);
    ASSERT_FALSE(fm->pnFieldProperty->isHidden());
    EXPECT_EQ(fm->pnFieldProperty->title(), "Company Name");
    fm->edFormat->setText("X");
    fm->btnFieldApply->click();
    EXPECT_EQ(column(name, "FORMATSTR").toString(), "X");
    EXPECT_TRUE(column(zip, "FORMATSTR").isNull() || column(zip, "FORMATSTR").toString().isEmpty());
}

// "Field Property" from a double click in "All Fields": "Ok" keeps the edits for the save.
TEST_F(Designer, FieldPropertyFromTheLists) {
    const qint64 phone = fieldId("Company Phone");
    bool seen = false, inner = false;
    onModal<TfmDoTemplateField>(
        [&](TfmDoTemplateField& d) {
            onModal<TfmDoTemplateFieldProperty>(
                [&](TfmDoTemplateFieldProperty& fp) {
                    EXPECT_EQ(fp.lbTitle->text(), "Company Phone");
                    fp.edDisplayFormat->setText("!");
                    fp.cbRightAdj->setChecked(true);
                    fp.btnOk->click();
                },
                &inner);
            d.ListDoubleClick(d.lstHeader, d.lstHeader->findItems("Company Phone", Qt::MatchExactly).value(0));
            d.btnSave->click();
        },
        &seen);
    fm->actAllFields->trigger();
    ASSERT_TRUE(seen && inner);
    EXPECT_EQ(column(phone, "FORMATSTR").toString(), "!");
    EXPECT_EQ(column(phone, "RIGHTADJ").toInt(), 1);
    EXPECT_EQ(fm->LabelOf(phone)->Style().Align, Qt::AlignRight);
}

// Pending edits are asked about before the template that has them is left: Yes saves them to
// that template, No drops them; either way the other template then opens untouched.
TEST_F(Designer, SaveQuestionBeforeSwitching) {
    fm->ShowPageProperty();
    fm->edHeaderHeight->setValue(333);
    ASSERT_TRUE(fm->TemplateEditing());
    p.confirmAnswers = {true};
    select(ReceiptNode);
    EXPECT_EQ(p.texts(), QStringList({"Template in editing mode, save now?"}));
    EXPECT_EQ(t.scalar("SELECT HEADER_HEIGHT FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 333);
    EXPECT_EQ(t.scalar("SELECT HEADER_HEIGHT FROM SO_DOTEMPLATE WHERE ID=2").toInt(), 280);
    EXPECT_EQ(fm->CurrentTemplateId(), 2);
    EXPECT_EQ(fm->edHeaderHeight->value(), 280);

    // A field edit on the receipt, dropped.
    p.clear();
    click(fm->FLabels.at(size_t(std::find_if(fm->FLabels.begin(), fm->FLabels.end(),
                                             [](TDesignLabel* l) { return !l->isHidden(); }) - fm->FLabels.begin())));
    const qint64 id = fm->Sub_CDS.Value("ID").toLongLong();
    const QString format = column(id, "FORMATSTR").toString();
    fm->edFormat->setText("0.000");
    p.confirmAnswers = {false};
    select(InvoiceNode);
    EXPECT_EQ(p.texts(), QStringList({"Template in editing mode, save now?"}));
    EXPECT_EQ(column(id, "FORMATSTR").toString(), format);
    EXPECT_EQ(fm->CurrentTemplateId(), 1);
    EXPECT_EQ(fm->pnHeader->height(), 333);
    EXPECT_FALSE(fm->TemplateEditing());

    // Nothing pending: no question.
    p.clear();
    select(ReceiptNode);
    EXPECT_TRUE(p.texts().isEmpty());
}

// The designer's preview: the documents a window chose for this kind of template, else the
// newest document of the kind.
TEST_F(Designer, PreviewDocumentPerDocType) {
    t.exec("INSERT INTO AR_ACCT (ID, SYS_TREEVIEW_ID, NICKNAME, NAME) VALUES (501, 205, 'NW', 'Northwind Traders')");
    for (int id : {11, 12})
        t.exec(QStringLiteral("INSERT INTO AR_TRAN (ID, SYS_TREEVIEW_ID, INVOICENO, INVOICEDATE, AR_TRANTYPE_ID, AR_ACCT_ID, "
                              "SYS_CURRENCY_ID, XRATE, AMTGOODS, AMTTOTAL) VALUES (%1, 220, 'INV-%1', DATE '2026-03-04', 1, 501, "
                              "1, 1, 10, 10)").arg(id));
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID, CB_TRANTYPE_ID) VALUES (70, 'R70', 501, 1)");
    t.exec("INSERT INTO CB_TRAN (ID, TRANNO, AR_ACCT_ID, CB_TRANTYPE_ID) VALUES (71, 'P71', 501, 2)");
    EXPECT_EQ(fm->PreviewIds(), "12") << "nothing chosen: the newest invoice";
    select(ReceiptNode);
    EXPECT_EQ(fm->PreviewIds(), "70") << "the newest receipt";

    // The invoice window chose invoice 11 and printed it.
    bool seen = false;
    onModal<TfmPreview>([](TfmPreview& pv) { EXPECT_EQ(pv.PageCount(), 1); }, &seen);
    fm->PrintDocuments(1, "11");
    ASSERT_TRUE(seen);
    EXPECT_EQ(fm->PreviewIds(), "70") << "an invoice list is no list of receipts";
    select(InvoiceNode);
    EXPECT_EQ(fm->PreviewIds(), "11");

    // The preview itself shows that invoice.
    QStringList texts;
    seen = false;
    onModal<TfmPreview>(
        [&](TfmPreview& pv) {
            for (const TPageItem& item : pv.Job().Pages.at(0).Items)
                if (const auto* x = std::get_if<TPageText>(&item)) texts << x->Text;
        },
        &seen);
    fm->btnPreview->click();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(texts.contains("INV-11"));
}

// "Edit" and "View": the picture file is checked first; the editor gets the path as one
// argument, the desktop's open service only an existing regular file; the browse dialog fills
// FILENAME.
TEST_F(Designer, PictureButtons) {
    QStringList started;
    QList<QUrl> opened;
    ProgramStarter() = TProgramStarter{[&](const QString& program, const QStringList& args) {
                                           started << program << args;
                                           return true;
                                       },
                                       [&](const QUrl& url) {
                                           opened << url;
                                           return true;
                                       }};
    fm->ShowPageProperty();
    ASSERT_TRUE(fm->cbPrintImg->isChecked());
    EXPECT_FALSE(fm->gbImage->isHidden());
    EXPECT_EQ(fm->btnViewImage->toolTip(), "System will open the image file using your computer's default image editor");

    // The seed's picture is found in the template-images folder.
    fm->btnViewImage->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("/invoice_page.svg"));

    // A name that is a command line stays a name: missing, said so, nothing started.
    const QString odd = "x.png; rm -rf ~";
    p.clear();
    ScriptedDialogs dialogs;
    dialogs.Open = [&] { return odd; };
    fm->btnBrowseImage->click();
    EXPECT_EQ(fm->edFileName->text(), odd);
    fm->btnEditImage->click();
    EXPECT_EQ(p.texts(), QStringList({"Cannot find backgroud image file: " + odd}));
    EXPECT_TRUE(started.isEmpty());

    // A real file of that odd name, and an editor named by the settings: one argument, no shell.
    QDir().mkpath(GetExePath() + "pics");
    const QString file = GetExePath() + "pics/" + odd;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really a picture");
    }
    fm->edFileName->setText(file);
    {
        QSettings s(SettingsFilePath(), QSettings::IniFormat);
        s.setValue("Build/PaintProgram", "/usr/bin/mypaint");
    }
    fm->FillPageProperty();
    fm->edFileName->setText(file);
    EXPECT_TRUE(fm->btnEditImage->toolTip().contains("mypaint"));
    fm->btnEditImage->click();
    EXPECT_EQ(started, QStringList({"/usr/bin/mypaint", QFileInfo(file).canonicalFilePath()}));

    // Folders and missing files are never handed to the desktop.
    QString error;
    EXPECT_FALSE(ShellOpenFile(GetExePath() + "pics", &error));
    EXPECT_FALSE(OpenInPaint(GetExePath() + "pics/none.png", &error));
    EXPECT_EQ(opened.size(), 1);

    // Apply stores the file name and the page's size.
    fm->btnPageApply1->click();
    EXPECT_EQ(t.scalar("SELECT FILENAME FROM SO_DOTEMPLATE WHERE ID=1").toString(), file);
    EXPECT_EQ(t.scalar("SELECT PAGE_WIDTH FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 794);
}

// The page panel: "Width" and "Height" only for "Custom"; Apply lays the page out again.
TEST_F(Designer, PagePanelCustomAndLandscape) {
    fm->ShowPageProperty();
    EXPECT_TRUE(fm->gbCustomSize->isHidden());
    EXPECT_EQ(fm->cbPaperSize->itemText(fm->cbPaperSize->count() - 1), "Custom");
    fm->cbPaperSize->setCurrentText("Custom");
    EXPECT_FALSE(fm->gbCustomSize->isHidden());
    EXPECT_EQ(fm->edPageWidth->toolTip(), "In Pixels");
    fm->edPageWidth->setValue(600);
    fm->edPageHeight->setValue(900);
    fm->btnPageApply2->click();
    EXPECT_EQ(fm->pnSurface->size(), QSize(600, 900));
    EXPECT_EQ(t.scalar("SELECT PAPERSIZE FROM SO_DOTEMPLATE WHERE ID=1").toString(), "Custom");
    EXPECT_EQ(t.scalar("SELECT PAGE_HEIGHT FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 900);

    fm->cbPaperSize->setCurrentText("A4");
    fm->rbLandscape->setChecked(true);
    fm->btnPageApply1->click();
    EXPECT_EQ(fm->pnSurface->size(), QSize(1123, 794));
    EXPECT_EQ(t.scalar("SELECT ORIENTATION FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 0);
    EXPECT_EQ(t.scalar("SELECT PAGE_WIDTH FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 1123);
    EXPECT_FALSE(fm->TemplateEditing());
}

// A label whose row is gone is reported when the labels are refreshed.
TEST_F(Designer, LabelWithoutRow) {
    const qint64 id = fieldId("Company Phone");
    t.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE ID=?", {id});
    fm->Sub_CDS.Close();
    fm->RefreshLabels();
    EXPECT_EQ(p.texts(), QStringList({QStringLiteral("SO_DOTEMPLATEFIELD 中找不到 ID:%1").arg(id)}));
}

// An edit in a panel leaves the tree and the toolbar usable; every way out of it asks "Template
// in editing mode, save now?": Yes saves the edit as Apply would, No drops it.
TEST_F(Designer, LeavingAnEditAsksAndNothingIsLocked) {
    const qint64 name = fieldId("Company Name"), phone = fieldId("Company Phone");
    struct Case {
        const char* way;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"another field", [&] { click(label("Company Phone")); }},
        {"another template", [&] { select(ReceiptNode); }},
        {"a command", [&] {
             bool seen = false;
             onModal<TfmPreview>([](TfmPreview&) {}, &seen);
             fm->btnPreview->click();
         }},
        {"closing the window", [&] { fm->close(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.way) + (yes ? " / Yes" : " / No"));
            select(InvoiceNode);
            fm->show();
            QApplication::processEvents();
            const QString before = column(name, "FORMATSTR").toString(), typed = QStringLiteral("0.%1").arg(++n);
            click(label("Company Name"));
            fm->edFormat->setText(typed);
            ASSERT_TRUE(fm->TemplateEditing());
            EXPECT_TRUE(fm->PanelLeft->isEnabled()) << "the tree";
            EXPECT_TRUE(fm->ToolBar2->isEnabled()) << "the toolbar";
            EXPECT_TRUE(fm->btnNew->isEnabled()) << "Copy";
            if (&c == &cases[0]) {
                // A page edit as well: still nothing greyed.
                fm->ShowPageProperty();
                fm->edLineCount->setValue(fm->edLineCount->value() + 1);
                EXPECT_TRUE(fm->PanelLeft->isEnabled() && fm->btnNew->isEnabled() && fm->btnHelp->isEnabled());
                fm->HidePageProperty();
            }
            p.clear();
            p.confirmAnswers = {yes};
            c.leave();
            QApplication::processEvents();
            EXPECT_EQ(p.texts().value(0), "Template in editing mode, save now?");
            EXPECT_EQ(column(name, "FORMATSTR").toString(), yes ? typed : before);
            EXPECT_FALSE(fm->TemplateEditing());
        }
    }
    // Leaving to another field: the panel then shows that field.
    select(InvoiceNode);
    fm->show();
    click(label("Company Name"));
    fm->edFormat->setText("#");
    p.confirmAnswers = {false};
    click(label("Company Phone"));
    EXPECT_EQ(fm->pnFieldProperty->title(), "Company Phone");
    EXPECT_EQ(fm->Sub_CDS.Value("ID").toLongLong(), phone);
    // Nothing pending: nothing asked.
    p.clear();
    click(label("Company Name"));
    select(ReceiptNode);
    EXPECT_TRUE(p.texts().isEmpty());
}

// Esc drops what the panels hold and shows the rows again; nothing is asked or written.
TEST_F(Designer, EscDropsThePanelsEdits) {
    const qint64 name = fieldId("Company Name");
    click(label("Company Name"));
    const QString format = column(name, "FORMATSTR").toString();
    fm->ShowPageProperty();
    fm->edHeaderHeight->setValue(321);
    fm->edFormat->setFocus();
    fm->edFormat->setText("0.000");
    ASSERT_TRUE(fm->TemplateEditing());
    QTest::keyClick(fm->edFormat, Qt::Key_Escape);
    EXPECT_FALSE(fm->TemplateEditing());
    EXPECT_EQ(fm->edFormat->text(), format);
    EXPECT_EQ(fm->edHeaderHeight->value(), 310);
    EXPECT_EQ(column(name, "FORMATSTR").toString(), format);
    EXPECT_EQ(t.scalar("SELECT HEADER_HEIGHT FROM SO_DOTEMPLATE WHERE ID=1").toInt(), 310);
    EXPECT_TRUE(p.texts().isEmpty());
    // The field is still the current one: an edit after Esc applies to it.
    fm->edFormat->setText("#");
    fm->btnFieldApply->click();
    EXPECT_EQ(column(name, "FORMATSTR").toString(), "#");
}

// After Copy the new template's page is shown, after Delete the page of the template the tree
// selects instead; both at once.
TEST_F(Designer, CopyAndDeleteShowThePageAtOnce) {
    p.inputAnswers = {QString("Short Invoice")};
    fm->btnNew->click();
    QApplication::processEvents();
    const qint64 copy = t.scalar("SELECT ID FROM SO_DOTEMPLATE WHERE NAME='Short Invoice'").toLongLong();
    ASSERT_GT(copy, 0);
    EXPECT_EQ(fm->CurrentTemplateId(), copy);
    EXPECT_TRUE(fm->pnPage->isVisible());
    EXPECT_TRUE(fm->ToolBar2->isEnabled());
    EXPECT_EQ(fm->FLabels.size(), fm->Fields().size());
    EXPECT_FALSE(fm->LabelOf(fieldId("Company Name", int(copy)))->isHidden());

    p.confirmAnswers = {true};
    fm->N15Click();
    QApplication::processEvents();
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM SO_DOTEMPLATE WHERE ID=?", {copy}), 0);
    ASSERT_TRUE(fm->TemplateNodeSelected());
    EXPECT_EQ(fm->CurrentTemplateId(), 1);
    EXPECT_TRUE(fm->pnPage->isVisible());
    EXPECT_FALSE(label("Company Name")->isHidden());
}

// The font dialog opens on the field's own font and colour; OK without a change writes nothing,
// not even the family the platform found closest to a font it lacks.
TEST_F(Designer, FontDialogStartsOnTheFieldsFontAndOkAloneWritesNothing) {
    const qint64 name = fieldId("Company Name"), phone = fieldId("Company Phone");
    t.exec("UPDATE SO_DOTEMPLATEFIELD SET FONTNAME='Liberation Serif', FONTSIZE=11, FONTSTYLE='Bold Italic', "
           "FONTCOLOR='Navy' WHERE ID=?", {name});
    t.exec("UPDATE SO_DOTEMPLATEFIELD SET FONTNAME='No Such Family', FONTSIZE=9, FONTSTYLE='Normal', FONTCOLOR='' "
           "WHERE ID=?", {phone});
    select(ReceiptNode);
    select(InvoiceNode);
    auto fontRow = [&](qint64 id) {
        return QStringList{column(id, "FONTNAME").toString(), column(id, "FONTSIZE").toString(), column(id, "FONTSTYLE").toString(),
                           column(id, "FONTCOLOR").toString()};
    };
    const QStringList nameBefore = fontRow(name), phoneBefore = fontRow(phone);
    click(label("Company Name"));
    bool seen = false;
    onModal<QDialog>(
        [&](QDialog& d) {
            auto* fonts = d.findChild<QFontDialog*>();
            ASSERT_TRUE(fonts);
            EXPECT_EQ(fonts->currentFont().family(), "Liberation Serif");
            EXPECT_EQ(fonts->currentFont().pointSize(), 11);
            EXPECT_TRUE(fonts->currentFont().bold());
            EXPECT_TRUE(fonts->currentFont().italic());
            EXPECT_EQ(d.findChild<QComboBox*>("cbFontColor")->currentText(), "Navy");
            d.accept();
        },
        &seen);
    fm->btnSetFieldFont->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(fontRow(name), nameBefore);

    for (QAction* a : {fm->actFontsSelected, fm->actFontsAll}) {
        SCOPED_TRACE(a->text().toStdString());
        click(label("Company Phone"));
        seen = false;
        onModal<QDialog>([](QDialog& d) { d.accept(); }, &seen);
        a->trigger();
        ASSERT_TRUE(seen);
        EXPECT_EQ(fontRow(phone), phoneBefore);
        EXPECT_EQ(fontRow(name), nameBefore);
    }
}
