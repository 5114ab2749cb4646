/*
 * Turns the user-defined field rows of SYS_OBJECT into controls, both for the designer and for
 * record forms, and keeps open forms in step when fields change. CreateUdfControls does the
 * building for both: a data source gives bound controls, a designer without one gives draggable
 * dummies. InstallUdfHooks connects the rest to the child form and field hooks. Around a column
 * change, CloseForDdl closes the affected datasets and notes the open folder, ReopenAfterDdl opens
 * it again, and Rebuild renews the pages.
 */
#include "records/ui/uUdfCtrls.h"
#include "controls/ui/uDbCheckBox.h"
#include "controls/ui/uPnDbDate.h"
#include "controls/ui/uPnDbEdit.h"
#include "controls/ui/uPnDbImage.h"
#include "controls/ui/uPnDbMemo.h"
#include "controls/ui/uPnDictBox.h"
#include "controls/ui/uPnFkey.h"
#include "core/DbError.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include "records/uUdf.h"
#include "records/ui/uChild.h"
#include "records/ui/uUdf.h"
#include <QApplication>
#include <QGroupBox>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Controls with a caption of their own line: this tall when their kind has no height.
constexpr int CaptionedHeight = 40;

// Makes a control something to select and drag instead of something to type into.
void DesignerMode(QWidget* c, QObject* designer) {
    // The parts take no input; the designer gets every press on the control itself.
    for (QWidget* w : c->findChildren<QWidget*>()) {
        // Presses on the inner parts fall through to the control itself, the only widget the
        // designer's filter is installed on.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setFocusPolicy(Qt::NoFocus);
    }
    if (auto* p = qobject_cast<TPnDbControl*>(c))
        if (QWidget* in = p->InputWidget()) in->setEnabled(false);
    c->installEventFilter(designer);
    c->setToolTip(UdfDesignHint);
    c->setCursor(Qt::SizeAllCursor);
}

// "SELECT ID," + RESULTFIELD + " FROM " + LOOKUPTABLE, with names only.
QString LookupSql(const QString& table, const QString& resultField) {
    // Names cannot be bound as parameters, so each one goes through CheckSqlName before it becomes
    // part of the text. Table CUSTOMER with "CODE,NAME" gives "SELECT ID,CODE,NAME FROM CUSTOMER".
    for (const QString& f : SplitCommaList(resultField)) CheckSqlName(f.trimmed());
    return QStringLiteral("SELECT ID,") + resultField + QStringLiteral(" FROM ") + CheckSqlName(table.trimmed());
}
}  // namespace

// Removes the field controls of a page and leaves its other children, such as the designer's
// handles. Each control is detached at once, so a rebuild right after does not find it, while
// deleteLater keeps it alive for any event handler of its own that is still running.
void ClearUdfControls(QWidget* gb) {
    if (!gb) return;
    for (QWidget* w : gb->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property("udfId").isValid()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
}

// Replaces the field controls of page tsNo (1 to 5) in gb with those the database holds now, so
// unsaved positions are lost.
void CreateUdfControls(TdmMain& dm, const QString& table, int tsNo, QWidget* gb, QObject* designer, TDataSource* ds,
                       bool recordForm) {
    ClearUdfControls(gb);
    // Ordered by UDFTABNO because the loop chains the keyboard focus in the order of the rows.
    QSqlQuery q = ExecSql(dm.SQLConn_Main(),
                          QStringLiteral("SELECT ID,FIELD,TITLE,REQUIRED,UDFTYPE,UDFLEFT,UDFTOP,UDFWIDTH,UDFHEIGHT,LOOKUPTABLE,"
                                         "RESULTFIELD FROM SYS_OBJECT WHERE OBJECT=? AND UDF=1 AND UDFSHEETNO=? ORDER BY UDFTABNO"),
                          {table, tsNo});
    QWidget* last = nullptr;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString field = q.value(1).toString().trimmed();
        const QString title = q.value(2).toString();
        const bool star = q.value(3).toInt() == 1;
        const int type = q.value(4).toInt();
        const int left = q.value(5).toInt(), top = q.value(6).toInt();
        // A missing or zero size falls back to the default; a null column reads as 0 here.
        const int width = q.value(7).toInt() < 1 ? UdfDefaultWidth : q.value(7).toInt();
        const int height = q.value(8).toInt() < 1 ? UdfDefaultHeight : q.value(8).toInt();
        // Rows with a type outside the known range get no control.
        if (type < 0 || type >= UdfTypeCount) continue;
        QWidget* c = nullptr;
        TPnDbControl* pn = nullptr;
        if (type == udfCheckBox) {
            auto* cb = new TDbCheckBox(title, gb);
            // A check box takes its height from its own size hint and ignores the stored one.
            // Below, memo and image use the stored height, and the other kinds are CaptionedHeight
            // tall.
            cb->setGeometry(left, top, width, cb->sizeHint().height());
            if (ds) cb->SetDataSource(ds);
            cb->SetDataField(field);
            c = cb;
        } else {
            int h = CaptionedHeight;
            switch (type) {
            case udfMemo: pn = new TPnDbMemo(gb); h = height; break;
            case udfDate: pn = new TPnDbDate(gb); break;
            case udfDropDown: pn = new TPnDictBox(gb); break;
            case udfLookup: {
                auto* fk = new TPnFkey(gb);
                fk->SetLookupSQL(LookupSql(q.value(9).toString(), q.value(10).toString()));
                pn = fk;
                break;
            }
            case udfImage: pn = new TPnDbImage(gb); h = height; break;
            default: pn = new TPnDbEdit(gb); break;
            }
            pn->setGeometry(left, top, width, h);
            if (ds) pn->SetDataSource(ds);
            pn->SetDataField(field);
            pn->SetCaption(title);
            pn->SetRequired(star);
            if (recordForm && ds) {
                pn->Loaded();
                // Set once more after Loaded, so the field's own required mark is the last one
                // applied.
                pn->SetRequired(star);
                if (auto* fk = qobject_cast<TPnFkey*>(pn)) fk->RefreshLookupSQL();
            }
            c = pn;
        }
        c->setObjectName(QStringLiteral("udf") + field);
        c->setProperty("udfId", id);
        c->setProperty("udfType", type);
        // Bound controls stay usable for input even if a designer is passed.
        if (designer && !ds) DesignerMode(c, designer);
        c->show();
        // Focus goes to the input part of a captioned control, so that part is chained and not the
        // panel around it.
        if (last) QWidget::setTabOrder(last, pn ? pn->InputWidget() : c);
        last = pn ? pn->InputWidget() : c;
    }
}

// Returns the group box that holds the fields of page n, creating it inside a scroll area on first
// use. Later calls find it by its name, so a page gets only one.
QWidget* UdfPageBox(TfmChild& form, int n) {
    QWidget* pages[] = {form.pgtsUdf1, form.pgTsUdf2, form.pgTsUdf3, form.pgTsUdf4, form.pgTsUdf5};
    QWidget* page = pages[n - 1];
    const QString name = QStringLiteral("UdfGb%1").arg(n);
    if (auto* gb = page->findChild<QGroupBox*>(name)) return gb;
    auto* area = new QScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    auto* gb = new QGroupBox;
    gb->setObjectName(name);
    area->setWidget(gb);
    page->layout()->addWidget(area);
    return gb;
}

namespace {
// Applies page names and visibility to a record form. The field controls are rebuilt only on
// request, and then for hidden pages too.
void SetUdfTabSheets(TfmChild& f, bool reCreateControls) {
    if (f.pg->isHidden()) return;
    const TUdfPages pages = ReadUdfPages(f.DataModule().SQLConn_Main(), f.FTableName);
    // Windows of tables that cannot have user-defined fields keep their pages hidden (the
    // designer itself tells the missing numbering row).
    if (!pages.Found) return;
    QWidget* tabs[] = {f.pgtsUdf1, f.pgTsUdf2, f.pgTsUdf3, f.pgTsUdf4, f.pgTsUdf5};
    for (int i = 0; i < 5; ++i) {
        // The field pages share the tab widget with other pages, so the position is looked up.
        const int idx = f.pg->indexOf(tabs[i]);
        f.pg->setTabText(idx, pages.Names[i].isEmpty() ? UdfPageDefaultCaption : pages.Names[i]);
        f.pg->setTabVisible(idx, pages.Shown[i]);
        if (reCreateControls) CreateUdfControls(f.DataModule(), f.FTableName, i + 1, UdfPageBox(f, i + 1), nullptr, f.Child_DS, true);
    }
}

// Looks the boxes up directly instead of through UdfPageBox, which would create the ones not there
// yet.
void ClearUdfCtrls(TfmChild& f) {
    QWidget* tabs[] = {f.pgtsUdf1, f.pgTsUdf2, f.pgTsUdf3, f.pgTsUdf4, f.pgTsUdf5};
    for (int i = 0; i < 5; ++i)
        if (auto* gb = tabs[i]->findChild<QGroupBox*>(QStringLiteral("UdfGb%1").arg(i + 1))) ClearUdfControls(gb);
}

QList<TfmChild*> FormsOf(const QString& table) {
    QList<TfmChild*> out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TfmChild*>(w); f && f->FTableName == table) out << f;
    return out;
}

// The forms of a table whose columns changed: closed for the change, then their column set,
// list and pages built again. A form holding unsaved edits keeps its rows (they are in memory,
// no statement stays open) and rebuilds when the user next opens a folder.
void CloseForDdl(const QString& table) {
    for (TfmChild* f : FormsOf(table)) {
        if (f->MasterEditing() || f->Child_CDS.ChangeCount() > 0) continue;
        // Read before Close. A folder id of 0 or more is opened again later, -2 marks a dataset
        // that was already closed, and a form skipped above has no such property.
        f->setProperty("udfReopenFolder", f->Child_CDS.Active() ? f->CurrentFolderId() : -2);
        f->Child_CDS.Close();
    }
}

void ReopenAfterDdl(const QString& table) {
    for (TfmChild* f : FormsOf(table)) {
        const QVariant folder = f->property("udfReopenFolder");
        // Setting an invalid QVariant removes the property, so the next column change starts
        // without an old folder id.
        f->setProperty("udfReopenFolder", QVariant());
        f->Child_CDSTag = 0;
        // Set for skipped forms as well, so that they rebuild later.
        f->FTableDbChanged = true;
        if (!folder.isValid()) continue;
        if (folder.toInt() >= 0) f->OpenFolder(folder.toInt());
    }
}

// Forms with unsaved edits are passed over, since their controls are still bound to the rows being
// edited.
void Rebuild(const QString& table) {
    for (TfmChild* f : FormsOf(table)) {
        if (f->MasterEditing() || f->Child_CDS.ChangeCount() > 0) continue;
        f->clearUdfCtrls();
        f->setUdfTabSheets(true);
    }
}
}  // namespace

void InstallUdfHooks() {
    // Held for the program's life; a second install replaces them.
    static TSubscription pages, clear, design, before, after, changed;
    pages = ChildFormHooks().SetUdfTabSheets.Subscribe({}, SetUdfTabSheets);
    clear = ChildFormHooks().ClearUdfCtrls.Subscribe({}, ClearUdfCtrls);
    design = ChildFormHooks().DesignFields.Subscribe({}, [](TfmChild& f) { return ShowUdfDesigner(f); });
    // These two belong together: the first stores the folder on each form and the second reads it.
    before = UdfHooks().BeforeDdl.Subscribe({}, CloseForDdl);
    after = UdfHooks().AfterDdl.Subscribe({}, ReopenAfterDdl);
    changed = UdfHooks().Changed.Subscribe({}, Rebuild);
}
