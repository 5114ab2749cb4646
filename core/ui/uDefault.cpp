#include "core/ui/uDefault.h"
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

TfmDefault::TfmDefault(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fmDefault"));
    setWindowTitle(QStringLiteral("Main"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/invoice.svg")).pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setAlignment(Qt::AlignCenter);
    QFont f = lbTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    lbTitle->setFont(f);
    lbInfo = new QLabel(this);
    lbInfo->setAlignment(Qt::AlignCenter);
    lbInfo->setWordWrap(true);
    auto* lay = new QVBoxLayout(this);
    lay->addStretch(2);
    lay->addWidget(icon);
    lay->addWidget(lbTitle);
    lay->addWidget(lbInfo);
    lay->addStretch(3);
}
