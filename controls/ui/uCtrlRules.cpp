/*
 * Gathers the edit controls of a window that share a data source and applies per-record rules to
 * them. Both the required check and the flag pass start from BoundEditControls, so they meet the
 * controls in the same order. The check stops at the first empty required control, and page
 * switching then makes that control reachable before it gets the focus.
 */
#include "controls/ui/uCtrlRules.h"
#include "core/Prompt.h"
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>

std::vector<TPnDbEdit*> BoundEditControls(QWidget* window, const TDataSource* source) {
    std::vector<TPnDbEdit*> out;
    if (!window || !source) return out;
    for (TPnDbEdit* c : window->findChildren<TPnDbEdit*>())
        if (c->DataSource() == source) out.push_back(c);
    std::sort(out.begin(), out.end(), [](const TPnDbEdit* a, const TPnDbEdit* b) { return a->CreationNo() < b->CreationNo(); });
    return out;
}

void BringPagesToFront(QWidget* w) {
    // From the outside in, so an inner page switch is not hidden by an outer one.
    std::vector<std::pair<QWidget*, QWidget*>> path;  // (container, child on the way to w)
    // Climbs to the widget without a parent, so the innermost pair is stored first and the loop
    // below must run in reverse. A null w leaves the path empty and nothing is switched.
    for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
        path.emplace_back(child->parentWidget(), child);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (auto* stack = qobject_cast<QStackedWidget*>(it->first)) {
            // A tab widget's pages sit in its own stack: switch the tab so the bar follows.
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                const int i = tabs->indexOf(it->second);
                if (i >= 0) tabs->setCurrentIndex(i);
            } else {
                stack->setCurrentWidget(it->second);
            }
        }
    }
}

bool ValidateRequiredFields(QWidget* window, const TDataSource* source) {
    for (TPnDbEdit* c : BoundEditControls(window, source)) {
        if (!c->Required() || !c->Text().isEmpty()) continue;
        Prompt::current().information(QLatin1Char('[') + c->Caption() + QStringLiteral("] ") +
                                      QStringLiteral("Field cannot be empty"));
        BringPagesToFront(c);
        c->SetFocus();
        return false;
    }
    return true;
}

void ApplyCtrlFlags(QWidget* window, const TDataSource* source) {
    if (!source) return;
    const bool inserting = source->Inserting();
    for (TPnDbEdit* c : BoundEditControls(window, source)) {
        // Both flags are set in either direction, so leaving the insert state hides or locks the
        // control again. Other flag values leave it untouched.
        if (c->CtrlFlag() == 1) c->setVisible(inserting);
        else if (c->CtrlFlag() == 2) c->SetInsertEnabled(inserting);
    }
}
