#pragma once
// The field designer ("Fields Designer"): the record form's five user-defined pages, switched on
// and named here; their fields shown as controls that are selected, dragged and resized; a side
// panel for the selected field's caption, format, grid visibility, tab order and required mark;
// "New" (the wizard), "Delete", "Save" and "Close".
#include "data/uClientDataSet.h"
#include <QDialog>
#include <QPoint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDataSource;
class TDbCheckBox;
class TDbEdit;
class TdmMain;
class TfmChild;

class TfmUdf : public QDialog {
    Q_OBJECT
public:
    TfmUdf(TdmMain& dm, const QString& tbName, const QString& tbDesc, const QString& dropDownDesc, QWidget* parent = nullptr);
    ~TfmUdf() override;

    QString FUdfTbName, FUdfTbDesc, FUdfDropdownDesc;
    bool FUdfNeedRefresh = false;
    qint64 FCurrentUdfId = 0;
    QWidget* FCurrentNodeControl = nullptr;
    QWidget* FNodes[8] = {};
    bool inReposition = false;
    int FNodePositioning = -1;  // the handle being dragged, -1 none
    QPoint oldPos;

    TClientDataSet Tb_CDS;   // the table's SYS_TABLENO row
    TClientDataSet Udf_CDS;  // the table's field rows, edited in the side panel
    TDataSource *Tb_DS, *Udf_DS;

    QTabWidget* pgCtrl;
    QWidget* Udf[5];
    QGroupBox* UdfGb[5];
    TDbCheckBox* cb[5];
    TDbEdit* ed[5];
    QLabel* lbNote;
    QWidget* pnSide;
    QLabel* lbSideCaption;
    TDbEdit *edTitle, *edFormat, *edTabNo;
    QLabel *lbFormat;
    TDbCheckBox *cbVisible, *cbRequired;
    QPushButton *btnNew, *btnDelete, *btnSave, *btnClose;

    void SetStatus();
    void createTabSheetCtrls(int tsNo);
    QGroupBox* getGb(int tsNo) const { return UdfGb[tsNo - 1]; }
    int CurrentSheetNo() const;
    void CreateNodes();
    void PositionNodes(QWidget* AroundControl);
    void SetNodesVisible(bool Visible);
    void ClearSelection();
    void SelectControl(QWidget* c);

    void btnNewClick();
    void btnDeleteClick();
    void btnSaveClick();
    void btnCloseClick();
    // Close, Escape and the title bar: pending changes are asked about first.
    void reject() override;
    void cbClick(int n);
    void edChange(int n);
    void pgCtrlChange();
    void Udf_CDSAfterEdit();
    bool HasPendingChanges() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool ControlMouseDown(QWidget* c, QMouseEvent* e);
    bool ControlMouseMove(QWidget* c, QMouseEvent* e);
    bool ControlMouseUp(QWidget* c, QMouseEvent* e);
    bool NodeMouse(int node, QEvent* e);
    bool FormClose();
    TdmMain& FDm;
    bool FClosing = false;
};

// Opens the designer for the record form's table; true when the form must rebuild.
bool ShowUdfDesigner(TfmChild& form);
