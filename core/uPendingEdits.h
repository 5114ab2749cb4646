#pragma once
// A window that may hold changes not saved yet. The main window asks it before it hides the
// window, ends the program or changes the user, without knowing what kind of window it is.
class IPendingEdits {
public:
    virtual ~IPendingEdits() = default;
    virtual bool HasPendingEdits() const = 0;
    // Asks the pending-changes question (Yes saves, No drops, Cancel stays); true when the
    // caller may go on. A save that fails counts as Cancel: the changes stay.
    virtual bool ConfirmLeave() = 0;
};
