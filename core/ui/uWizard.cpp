/*
 * Runs a paged dialog with a strip on top that shows the step names and the current page's
 * description. Tags tie the parts together: the page tagged 2 highlights the step label tagged
 * 502. Each change of page reaches SetButtons through currentChanged, and that refreshes the
 * buttons, caption and highlight, so navigation only has to set the index. The step labels exist
 * only after constructFlow has run on a filled FStepList.
 */
#include "core/ui/uWizard.h"
#include "core/uGuard.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Step labels are tagged from 501 up. Arrows have no tag, which reads as 0, so StepLabels passes
// over them.
constexpr int StepTagBase = 500;
// Marks the hidden label in a page that carries its description.
constexpr int DescriptionTag = 999;
}  // namespace

TfmWizard::TfmWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmWizard"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    pnTop = new QWidget(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setMinimumHeight(64);
    // Without this the strip would not paint the Base colour set below.
    pnTop->setAutoFillBackground(true);
    QPalette pal = pnTop->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Base));
    pnTop->setPalette(pal);
    lbTopCaption = new QLabel(pnTop);
    lbTopCaption->setObjectName(QStringLiteral("lbTopCaption"));
    lbTopCaption->setWordWrap(true);
    lbTopCaption->setGeometry(5, 34, 508, 28);
    imgAnimation = new QLabel(pnTop);
    imgAnimation->setObjectName(QStringLiteral("imgAnimation"));
    pgMain = new QStackedWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    btnBack = new QPushButton(QStringLiteral("<< Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("Next >>"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 8);
    lay->addWidget(pnTop);
    lay->addWidget(pgMain, 1);
    lay->addLayout(buttons);
    connect(btnNext, &QPushButton::clicked, this, Guarded([this] { btnNextClick(); }));
    connect(btnBack, &QPushButton::clicked, this, Guarded([this] { btnBackClick(); }));
    // FCloseOnSuccess tells a cancelled run from a finished one; btnNextClick sets it to true on
    // the last page.
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] {
        FCloseOnSuccess = false;
        reject();
    }));
    connect(pgMain, &QStackedWidget::currentChanged, this, Guarded([this] { SetButtons(); }));
    LoadAnimation(0);
    resize(560, 420);
}

// The step counts from 1, to match the labels made by constructFlow. The description is kept in a
// hidden child label, from which SetTopLabelCap reads it; an empty one adds no label.
QWidget* TfmWizard::AddPage(int step, const QString& description) {
    auto* page = new QWidget(pgMain);
    page->setProperty("tag", step);
    if (!description.isEmpty()) {
        auto* d = new QLabel(description, page);
        d->setProperty("tag", DescriptionTag);
        d->hide();
    }
    pgMain->addWidget(page);
    // Adding a later page does not change the current one, so no signal comes. The count has
    // changed, though: with one page the button reads Finish, and a second must turn it back to
    // Next.
    SetButtons();
    return page;
}

void TfmWizard::LoadAnimation(int n) {
    // The picture is looked up in the current directory. If it is missing or unreadable, the
    // previous one stays. QPixmap shows just the first frame of a GIF.
    const QString file = QDir::current().filePath(QStringLiteral("Animation0%1.gif").arg(n));
    if (!QFile::exists(file)) return;
    QPixmap pic(file);
    if (pic.isNull()) return;
    imgAnimation->setPixmap(pic);
    imgAnimation->adjustSize();
    // Sits 5 pixels from the right edge: a strip 560 wide and a picture 60 wide give x = 495.
    imgAnimation->move(pnTop->width() - imgAnimation->width() - 5, 2);
}

void TfmWizard::constructFlow() {
    // Deletes the labels of an earlier call, so the strip can be built again after FStepList
    // changes.
    qDeleteAll(FFlow);
    FFlow.clear();
    int x = 5;
    const QPixmap arrow = style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16);
    for (int i = 0; i < FStepList.size(); ++i) {
        if (i > 0) {
            auto* a = new QLabel(pnTop);
            a->setPixmap(arrow);
            a->move(x, 10);
            a->show();
            FFlow << a;
        }
        auto* l = new QLabel(FStepList[i], pnTop);
        l->setObjectName(QStringLiteral("lbStep%1").arg(i + 1));
        l->setProperty("tag", StepTagBase + 1 + i);
        // With x at 5 the first label starts at 25. If its bold text is 60 wide, x becomes 90, so
        // the next arrow stands at 90 and the second label at 110.
        l->move(x + 20, 10);
        l->adjustSize();
        // A child added to a parent already on screen stays hidden until shown.
        l->show();
        FFlow << l;
        // Room for the step in bold, as it shows while current.
        QFont bold = l->font();
        bold.setBold(true);
        x += QFontMetrics(bold).horizontalAdvance(l->text()) + 25;
    }
    SetLabelFont();
}

QList<QLabel*> TfmWizard::StepLabels() const {
    QList<QLabel*> out;
    for (QWidget* w : FFlow)
        if (auto* l = qobject_cast<QLabel*>(w); l && l->property("tag").toInt() > StepTagBase) out << l;
    return out;
}

void TfmWizard::SetLabelFont() {
    // The current step in the highlight colour, the others as plain text.
    QWidget* page = pgMain->currentWidget();
    // Without any page, step 1 counts as current.
    const int current = page ? page->property("tag").toInt() : 1;
    for (QLabel* l : StepLabels()) {
        QPalette pal = l->palette();
        const bool on = l->property("tag").toInt() == StepTagBase + current;
        pal.setColor(QPalette::WindowText, on ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText));
        l->setPalette(pal);
        QFont f = l->font();
        f.setBold(on);
        l->setFont(f);
        // Bold text is wider, so the label is resized to avoid clipping.
        l->adjustSize();
    }
}

void TfmWizard::SetTopLabelCap() {
    QString text;
    // The text starts empty, so a page without a description clears the caption left by the
    // previous page.
    if (QWidget* page = pgMain->currentWidget())
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->property("tag").toInt() == DescriptionTag) text = l->text();
    lbTopCaption->setText(text);
}

void TfmWizard::SetButtons() {
    // With three pages, index 2 shows Finish. An empty stack has index -1 and count 0, which also
    // gives Finish, with Back disabled.
    const int i = pgMain->currentIndex(), n = pgMain->count();
    btnBack->setEnabled(i > 0);
    btnNext->setText(i >= n - 1 ? QStringLiteral("Finish") : QStringLiteral("Next >>"));
    SetTopLabelCap();
    SetLabelFont();
}

void TfmWizard::btnNextClick() {
    if (pgMain->currentIndex() >= pgMain->count() - 1) {
        // Set before accept(), so it already holds while the dialog closes.
        FCloseOnSuccess = true;
        accept();
        return;
    }
    // bounded(10) gives 0 to 9, which fits the single digit in the file name.
    LoadAnimation(int(QRandomGenerator::global()->bounded(10)));
    pgMain->setCurrentIndex(pgMain->currentIndex() + 1);
}

void TfmWizard::btnBackClick() {
    // The check keeps the index from dropping below the first page, even if called while Back is
    // disabled.
    if (pgMain->currentIndex() > 0) pgMain->setCurrentIndex(pgMain->currentIndex() - 1);
}
