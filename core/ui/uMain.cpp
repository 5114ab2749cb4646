#include "core/ui/uMain.h"
#include "core/uDmMain.h"
#include <QLabel>
#include <QStatusBar>

TfmMain::TfmMain(TdmMain& dm, QWidget* parent) : QMainWindow(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmMain"));
    resize(1024, 700);
    setCentralWidget(new QLabel(this));
}

void TfmMain::LoginFinalize() {
    FDm.ReadSysSettings();
    setWindowTitle(FDm.Curr_ProgName);
    auto* l = static_cast<QLabel*>(centralWidget());
    l->setAlignment(Qt::AlignCenter);
    l->setText(QStringLiteral("Welcome, %1").arg(FDm.Curr_User_Name));
    statusBar()->showMessage(FDm.Curr_DbFile);
}
