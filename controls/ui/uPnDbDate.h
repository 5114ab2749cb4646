#pragma once
// Captioned date picker; read-only metadata disables the picker.
#include "controls/ui/uDbDate.h"
#include "controls/ui/uPnDbControl.h"

class TPnDbDate : public TPnDbControl {
    Q_OBJECT
public:
    explicit TPnDbDate(QWidget* parent = nullptr);

    TFieldDataLink* DataLink() const override { return FDbDate->DataLink(); }
    QWidget* InputWidget() const override { return FDbDate; }
    TDbDate* DbDate() const { return FDbDate; }

    // Enables the date picker (the caption stays as it is).
    bool Enabled() const { return FDbDate->isEnabled(); }
    void SetEnabled(bool on) { FDbDate->setEnabled(on); }

protected:
    void ApplyMetaReadOnly() override { SetEnabled(false); }
    void LayoutControls() override;

    TDbDate* FDbDate;
};
