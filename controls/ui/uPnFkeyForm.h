#pragma once
// The lookup control's pop-up search list: a borderless window with the result grid and a
// search box that filters as the user types. The rules live in TPnFkeyLookup (controls/uPnFkey.h).
#include "controls/uPnFkey.h"
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
class TDataSetModel;
class TDbEdit;

class TfmPnFKey : public QDialog {
    Q_OBJECT
public:
    explicit TfmPnFKey(QWidget* parent = nullptr);
    ~TfmPnFKey() override;

    // Filled by the control before the window is shown.
    qint64 fmKeyId = -1;
    QString fmSQLConn;  // connection name
    QString fmLookupSQL;
    QString fmLookupTable;
    QStringList* fmFields = nullptr;  // the control's own lists, shared
    QStringList* fmWidths = nullptr;
    TDbEdit* fmDbEdit = nullptr;
    QString fmDataField1;
    bool fmFindBtnClicked = false;

    // Places the window at wnd (below, else above, inside the work area) and runs it.
    int ShowModalAt(QWidget* wnd, int defWidth, int defHeight, bool keepFocusWhenCanceled);
    int ShowModal();
    // Sets the search box without running the search (the list opens with it applied).
    void SetSearchText(const QString& text);

    // Runs the lookup statement and lays the window out (width from the column widths).
    void OpenLookupDS();
    QString AddPYFieldsToSQL(const QString& aSQL) const;
    void ApplyFilter(bool filterOn);
    void ReturnSelection();
    void SaveColumnWidth();
    TPnFkeyLookup* Lookup() const { return FLookup.get(); }

    QTableView* DBGrid1;
    QLabel* lbLookFor;
    QLineEdit* edLookFor;
    QLabel* lbCount;
    QToolButton* sbtnNew;
    QToolButton* sbtnClose;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void edLookForChange();
    void DBGrid1DblClick();
    void sbtnNewClick();
    void sbtnCloseClick();
    void LayoutBottom();
    void MoveGridRow(int delta);

    std::unique_ptr<TPnFkeyLookup> FLookup;
    TDataSetModel* FModel = nullptr;
    QWidget* pnBottom;
    QWidget* pnButtons;
    QWidget* FPlaceAt = nullptr;
    int FDefHeight = 0;
    int FDefWidth = 0;
    bool FSettingSearch = false;
};
