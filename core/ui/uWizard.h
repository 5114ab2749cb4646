#pragma once
// The step-by-step dialog frame of the program's wizards: a row of step names with arrows
// across the top, one page per step, "<< Back", "Next >>" / "Finish" and "Cancel". A wizard
// sets FStepList, adds its pages (each tagged with its step number, 1-based, and optionally
// holding a hidden label tagged 999 that describes it), then calls constructFlow.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

class TfmWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfmWizard(QWidget* parent = nullptr);

    QStringList FStepList;
    bool FCloseOnSuccess = false;  // true only when "Finish" closed the dialog

    QWidget* pnTop;          // the step row and the caption
    QLabel* lbTopCaption;    // the current page's description
    QLabel* imgAnimation;    // the picture at the top right, when one is found
    QStackedWidget* pgMain;  // one page per step
    QPushButton *btnBack, *btnNext, *btnCancel;

    // A page for step n (1-based), with its description.
    QWidget* AddPage(int step, const QString& description = QString());
    void constructFlow();
    void SetButtons();
    void SetTopLabelCap();
    void SetLabelFont();
    // The step labels in order (tags 501, 502, ...).
    QList<QLabel*> StepLabels() const;

    virtual void btnNextClick();
    void btnBackClick();

private:
    void LoadAnimation(int n);
    QList<QWidget*> FFlow;  // step labels and arrows
};
