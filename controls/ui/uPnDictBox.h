#pragma once
// Captioned drop-down list filled from the column's dictionary (SYS_DICT/SYS_DICTVAL), ending in
// "New>>>": choosing it, or typing, asks for a new value and adds it to the dictionary.
#include "controls/ui/uPnDbControl.h"
#include <QComboBox>

// An editable drop-down bound to one field. Showing the field's value never counts as a user
// change; a user change either goes straight to the field or, with an OnUserChange handler,
// to that handler.
class TDbComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDbComboBox(QWidget* parent = nullptr);
    TFieldDataLink* DataLink() const { return FDataLink; }

    // typed: the user typed text (else picked an entry). Without a handler the text is written.
    std::function<void(bool typed)> OnUserChange;
    // Writes text (empty = null) into the field; false when refused (the box then shows the field).
    bool WriteText(const QString& text);
    // Shows the field's value: its entry when listed, else as the box text.
    void DataChange();

private:
    void UserChange(bool typed);

    TFieldDataLink* FDataLink;
    bool FSetting = false;
    bool FTyped = false;  // typed since the last write, not yet finished
};

class TPnDictBox : public TPnDbControl {
    Q_OBJECT
public:
    explicit TPnDictBox(QWidget* parent = nullptr);

    TFieldDataLink* DataLink() const override { return FDbComboBox->DataLink(); }
    QWidget* InputWidget() const override { return FDbComboBox; }
    TDbComboBox* DbComboBox() const { return FDbComboBox; }

    // Loads the metadata, then fills the list from the dictionary.
    void initialize();
    void Loaded() override { initialize(); }

protected:
    void ApplyMetaReadOnly() override { FDbComboBox->setEnabled(false); }
    void LayoutControls() override;

private:
    void FillList();
    void Change(bool typed);

    TDbComboBox* FDbComboBox;
};
