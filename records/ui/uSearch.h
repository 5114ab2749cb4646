#pragma once
// The "Self-defined Search" panel of a record window (inside its pnFilter) and the quick date
// filters of its "Filter" drop-down. The rules are in records/uSearch.h; this wires the boxes.
#include "records/uSearch.h"
#include <QWidget>

class QComboBox;
class QLabel;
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

// The find box above a record list: the typed text narrows the rows shown, in memory, over the
// visible text columns, together with the quick date filter; the label counts the matches and
// Esc clears the box.
class TListFindBar : public QWidget {
    Q_OBJECT
public:
    TListFindBar(TfmChild& form, QWidget* parent);
    QLineEdit* edFind;
    QLabel* lbFindCount;
    // The quick filter chosen last (its tag and caption), kept with the find text.
    void SetQuickFilter(int tag, const QString& caption);
    void Apply();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TfmChild& FForm;
    int FQuickTag = QuickFilterNone;
    QString FQuickCaption;
};
// The window's find bar; null for a window without one.
TListFindBar* ListFindBar(TfmChild& form);

// The panel of a window, built on first use.
TSearchPanel& SearchPanel(TfmChild& form);
// Subscribes the panel and the quick filters to every record window's hooks.
void InstallSearchHooks();
