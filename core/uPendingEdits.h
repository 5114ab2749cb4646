#pragma once
// A window that may hold changes not saved yet. The main window asks it before it hides the
// window, ends the program or changes the user, without knowing what kind of window it is.
#include "core/Prompt.h"
#include "core/uGuard.h"
#include <QString>
#include <functional>

class IPendingEdits {
public:
    virtual ~IPendingEdits() = default;
    virtual bool HasPendingEdits() const = 0;
    // Asks the pending-changes question (Yes saves, No drops, Cancel stays); true when the
    // caller may go on. A save that fails counts as Cancel: the changes stay.
    virtual bool ConfirmLeave() = 0;
};

// The pending-changes question as every such window asks it: nothing pending goes on at once;
// Yes runs save (guarded) and goes on only when it worked, No goes on, Cancel stays.
inline bool ConfirmLeavePendingEdits(bool pending, const QString& question, const std::function<bool()>& save) {
    if (!pending) return true;
    switch (Prompt::current().confirmCancel(question)) {
    case Prompt::Answer::Yes: {
        bool saved = false;
        GuardCall([&] { saved = save(); });
        return saved;
    }
    case Prompt::Answer::No: return true;
    case Prompt::Answer::Cancel: return false;
    }
    return false;
}
