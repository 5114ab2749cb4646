#pragma once
// Captioned multi-line data edit with a vertical scroll bar; at least 60 pixels high.
#include "controls/ui/uPnDbControl.h"
#include <QPlainTextEdit>

// A multi-line text box bound to one (text) field; typing edits the record at once.
class TDbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDbMemo(QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);

private:
    void DataChange();
    void UpdateReadOnly();
    void UserEdited();

    TFieldDataLink* FDataLink;
    bool FReadOnly = false;
    bool FSetting = false;  // showing the field's value: not a user edit
};

class TPnDbMemo : public TPnDbControl {
    Q_OBJECT
public:
    explicit TPnDbMemo(QWidget* parent = nullptr);

    TFieldDataLink* DataLink() const override { return FDbMemo->DataLink(); }
    QWidget* InputWidget() const override { return FDbMemo; }
    TDbMemo* DbMemo() const { return FDbMemo; }

    bool ReadOnly() const { return FDbMemo->ReadOnly(); }
    void SetReadOnly(bool on);

protected:
    void ApplyMetaReadOnly() override { SetReadOnly(true); }
    void LayoutControls() override;

    TDbMemo* FDbMemo;
};
