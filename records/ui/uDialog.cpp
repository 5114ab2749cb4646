/*
 * Builds the frame that derived dialogs fill in their own constructors: they set the texts, add
 * controls to ClientLayout, connect the buttons and finish with SetFormSize. No button is
 * connected here, so each dialog decides what a click does.
 */
#include "records/ui/uDialog.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmDialog::TfmDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    pnTitle = new QWidget(this);
    pnTitle->setObjectName(QStringLiteral("pnTitle"));
    auto* tl = new QVBoxLayout(pnTitle);
    tl->setContentsMargins(0, 0, 0, 4);
    lbNotes = new QLabel(pnTitle);
    lbNotes->setObjectName(QStringLiteral("lbNotes"));
    lbNotes->setWordWrap(true);
    QFont bold = lbNotes->font();
    bold.setBold(true);
    lbNotes->setFont(bold);
    tl->addWidget(lbNotes);
    left->addWidget(pnTitle);
    pnClient = new QWidget(this);
    pnClient->setObjectName(QStringLiteral("pnClient"));
    ClientLayout = new QVBoxLayout(pnClient);
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives spare height to the client area; the title panel keeps the height its text
    // needs.
    left->addWidget(pnClient, 1);
    main->addLayout(left, 1);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* bl = new QVBoxLayout(pnButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), pnButtons);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), pnButtons);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(pnButtons);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Hidden until a dialog that needs a third button shows it.
    BitBtn3->hide();
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        // In a QDialog push buttons are auto-default, so Enter in an edit field would press one of
        // them.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        bl->addWidget(b);
    }
    bl->addStretch(1);
    main->addWidget(pnButtons);
    // During construction a virtual call reaches this class's version, so an override in a derived
    // dialog does not run from here.
    FormCreate();
}

void TfmDialog::FormCreate() { setFont(QFont(QStringLiteral("Segoe UI"), 9)); }

void TfmDialog::SetFormSize(int aWidth, int aHeight) {
    QScreen* s = screen() ? screen() : QApplication::primaryScreen();
    // A request of 640 by 480 on a work area of 1280 by 440 gives 640 by 440. Without a screen the
    // request is used as it is.
    const QRect work = s ? s->availableGeometry() : QRect(0, 0, aWidth, aHeight);
    resize(std::min(aWidth, work.width()), std::min(aHeight, work.height()));
}
