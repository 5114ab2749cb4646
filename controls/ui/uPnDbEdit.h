#pragma once
// Captioned one-line data edit; the base of the foreign-key lookup control.
#include "controls/ui/uDbEdit.h"
#include "controls/ui/uPnDbControl.h"

class TPnDbEdit : public TPnDbControl {
    Q_OBJECT
public:
    explicit TPnDbEdit(QWidget* parent = nullptr);

    TFieldDataLink* DataLink() const override { return FDbEdit->DataLink(); }
    QWidget* InputWidget() const override { return FDbEdit; }
    TDbEdit* DbEdit() const { return FDbEdit; }

    bool ReadOnly() const { return FDbEdit->ReadOnly(); }
    virtual void SetReadOnly(bool on);
    // The text the required-field check looks at (a lookup control shows another box).
    virtual QString Text() const { return FDbEdit->text(); }
    // The insert-only rule (CTRLFLAG 2): the input is editable only while inserting.
    virtual void SetInsertEnabled(bool on);

protected:
    void ApplyMetaReadOnly() override { SetReadOnly(true); }
    void LayoutControls() override;

    TDbEdit* FDbEdit;
};
