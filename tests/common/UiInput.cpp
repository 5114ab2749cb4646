/*
 * Sends key events to the inner editors, so the controls' own key handling runs as it does for a
 * user.
 */
#include "tests/common/UiInput.h"
#include <QAction>
#include <QMenu>
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnFkey.h"
#include "controls/ui/uPnFkeyForm.h"
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ui_input {

void type(TPnDbEdit* c, const QString& text) {
    c->DbEdit()->setFocus();
    c->DbEdit()->selectAll();
    // Typing an empty string would send no key and leave the old text in place, hence the Delete.
    if (text.isEmpty()) QTest::keyClick(c->DbEdit(), Qt::Key_Delete);
    else QTest::keyClicks(c->DbEdit(), text);
}

void typeMemo(TPnDbMemo* c, const QString& text) {
    c->DbMemo()->setFocus();
    c->DbMemo()->selectAll();
    if (text.isEmpty()) QTest::keyClick(c->DbMemo(), Qt::Key_Delete);
    else QTest::keyClicks(c->DbMemo(), text);
}

void pick(TPnFkey* fk, const QString& search) {
    QTimer::singleShot(0, [search] {
        auto* fm = qobject_cast<TfmPnFKey*>(QApplication::activePopupWidget());
        if (!fm) {
            ADD_FAILURE() << "no lookup pop-up";
            return;
        }
        QTest::keyClicks(fm->edLookFor, search.mid(1));
        QTest::keyClick(fm->edLookFor, Qt::Key_Return);
        // Closes a pop-up that Return left open, so it cannot hold up the test.
        if (fm->isVisible()) fm->reject();
    });
    fk->BtnEdit()->setFocus();
    QTest::keyClick(fk->BtnEdit(), search.at(0).toLatin1());
}

}  // namespace ui_input

QStringList ui_input::menuTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}
