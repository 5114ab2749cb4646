#pragma once
// The "Data Dictionary" window: dictionaries on the left, the chosen one's values on the right,
// changed only through the text box and the buttons.
#include "records/uSysDict.h"
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDBGrid;

class TfmSysDict : public QDialog {
    Q_OBJECT
public:
    explicit TfmSysDict(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmSysDict() override;

    TSysDictCore Core;
    TDBGrid* DictGrid;
    TDBGrid* ValGrid;
    QLineEdit* edValue;
    QPushButton *btnModify, *btnNew, *btnDelete, *btnClose;

    // Closes and reopens both lists.
    void OpenLists();

private:
    void ShowCurrentValue();
    void UpdateButtons();
};

// The "Dictionary" command: the window with freshly read lists, modally.
void ShowSysDict(TdmMain& dm, QWidget* parent);
