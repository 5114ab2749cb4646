/*
 * Shows one tip at a time from FTips, which holds both the current tip and the show-again choice.
 * The constructor loads it and draws the first tip, Next advances it and redraws through
 * ShowCurrent, and done() writes it back once.
 */
#include "core/ui/uTip.h"
#include "core/uGuard.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TfmTip::TfmTip(TdmMain& dm, qint64 userId, QWidget* parent) : QDialog(parent), FTips(dm, userId) {
    setObjectName(QStringLiteral("fmTip"));
    setWindowTitle(QStringLiteral("Daily Tips"));
    lbSubject = new QLabel(this);
    QFont f = lbSubject->font();
    f.setBold(true);
    lbSubject->setFont(f);
    lbSubject->setWordWrap(true);
    mmMsg = new QTextBrowser(this);
    mmMsg->setReadOnly(true);
    cbShowTip = new QCheckBox(QStringLiteral("Display daily tips after login"), this);
    btnNext = new QPushButton(QStringLiteral("Next >>"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbShowTip);
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lbSubject);
    lay->addWidget(mmMsg, 1);
    lay->addLayout(buttons);
    resize(480, 300);

    FTips.Load();
    // Set before toggled is connected, so showing the loaded value does not run the handler.
    cbShowTip->setChecked(FTips.ShowTip);
    connect(cbShowTip, &QCheckBox::toggled, this, Guarded([this](bool on) { FTips.ShowTip = on; }));
    connect(btnNext, &QPushButton::clicked, this, Guarded([this] {
        FTips.Next();
        ShowCurrent();
    }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    ShowCurrent();
}

// A null current tip blanks both fields. The message goes in as plain text, so markup in it is
// shown literally.
void TfmTip::ShowCurrent() {
    const TTip* t = FTips.CurrentTip();
    lbSubject->setText(t ? t->Subject : QString());
    mmMsg->setPlainText(t ? t->Msg : QString());
}

void TfmTip::done(int r) {
    // Close button, Escape and the window's own close all end here.
    if (!FSaved) {
        // Raised before saving: if Save throws, the dialog stays open, but the next attempt skips
        // the save and can close.
        FSaved = true;
        FTips.Save();
    }
    QDialog::done(r);
}
