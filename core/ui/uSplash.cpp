/*
 * Builds the start-up picture entirely in its constructor: an icon over a caption in a 320 by 200
 * window, which the caller shows and destroys.
 */
#include "core/ui/uSplash.h"
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfmSplash::TfmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fmSplash"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    setWindowTitle(QStringLiteral("欢迎"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/invoice.svg")).pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    lbName = new QLabel(QStringLiteral("Program Loading ..."), this);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setAlignment(Qt::AlignCenter);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(32, 24, 32, 24);
    lay->addWidget(icon);
    lay->addWidget(lbName);
    setStyleSheet(QStringLiteral("TfmSplash { background: white; border: 1px solid #8aa9cf; }"));
    // A QWidget subclass paints no style sheet background or border of its own without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    resize(320, 200);
    // Needs the size set above: rect().center() is then (159, 99), the offset from screen centre
    // to top-left corner.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
