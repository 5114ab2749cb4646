#pragma once
// The "Self-defined Search" panel of a record window (inside its pnFilter) and the quick date
// filters of its "Filter" drop-down. The rules are in records/uSearch.h; this wires the boxes.
#include "records/uSearch.h"
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TfmChild;

class TSearchPanel : public QWidget {
    Q_OBJECT
public:
    TSearchPanel(TfmChild& form, QWidget* parent);

    QComboBox *cbCon1, *cbSign1, *cbAndOr, *cbCon2, *cbSign2;
    QLineEdit *edValue1, *edValue2;
    QPushButton *btnFilterFind, *btnFilterNew, *btnFilterDel;
    QListWidget* lbFilter;

    void FilterLoad();
    void FilterSetButtonStatus();
    bool FilterValidateFields(QString& err);
    void lbFilterClick();
    void lbFilterDblClick();
    void cbAndOrCloseUp();
    void btnFilterFindClick();
    void btnFilterNewClick();
    void btnFilterDelClick();
    // The search the boxes hold now.
    TSearch CurrentSearch() const;

private:
    TfmChild& FForm;
};

// The panel of a window, built on first use.
TSearchPanel& SearchPanel(TfmChild& form);
// Subscribes the panel and the quick filters to every record window's hooks.
void InstallSearchHooks();
