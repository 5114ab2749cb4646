#pragma once
#include "core/uTip.h"
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

// Tip of the day; the tip on screen and the check box are stored however the window closes.
class TfmTip : public QDialog {
    Q_OBJECT
public:
    TfmTip(TdmMain& dm, qint64 userId, QWidget* parent = nullptr);
    QLabel* lbSubject;
    QTextBrowser* mmMsg;
    QCheckBox* cbShowTip;
    QPushButton* btnNext;
    QPushButton* btnClose;
    TTipOfDay& tips() { return FTips; }
    void done(int r) override;

private:
    void ShowCurrent();
    TTipOfDay FTips;
    bool FSaved = false;
};
