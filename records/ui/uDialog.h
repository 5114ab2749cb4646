#pragma once
// The common dialog base: a left area with a title panel (label lbNotes) over the dialog's own
// controls, and a right-hand panel of three buttons.
#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

class TfmDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmDialog(QWidget* parent = nullptr);

    // Sizes the dialog, kept inside the screen's work area.
    void SetFormSize(int aWidth, int aHeight);

    QWidget* pnTitle;
    QLabel* lbNotes;
    QWidget* pnClient;  // where a dialog puts its own controls
    QVBoxLayout* ClientLayout;
    QWidget* pnButtons;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

protected:
    // The program's standard form font.
    virtual void FormCreate();
};
