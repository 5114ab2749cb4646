#include "controls/ui/uPnDbImage.h"
#include "controls/ui/uTryModify.h"
#include "core/uGuard.h"
#include "core/Prompt.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>

TPnDbImage::TPnDbImage(QWidget* parent)
    : TPnDbControl(parent),
      FDbEdit(new TDbEdit(this)),
      FSbBtn(new QToolButton(this)),
      FImage(new QLabel(this)),
      FDialog(new QFileDialog(this)),
      FDataLink(new TFieldDataLink(this)) {
    FDbEdit->setObjectName(QStringLiteral("FDbEdit"));
    FDbEdit->SetReadOnly(true);  // the path changes only through the browse button
    PaintReadOnly(FDbEdit, true);
    FSbBtn->setObjectName(QStringLiteral("FSbBtn"));
    FSbBtn->setText(QStringLiteral("..."));
    FSbBtn->setToolTip(QStringLiteral("Browse picture file"));
    FSbBtn->setFixedSize(23, 22);
    FImage->setObjectName(QStringLiteral("FImage"));
    FImage->setAlignment(Qt::AlignCenter);
    FImage->setMinimumSize(1, 1);
    FDialog->setObjectName(QStringLiteral("FDialog"));
    FDialog->setFileMode(QFileDialog::ExistingFile);
    FDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList patterns;
    // Formats png and jpg, for example, give the filter "Pictures (*.png *.jpg)".
    for (const QByteArray& f : QImageReader::supportedImageFormats()) patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    FDialog->setNameFilters({QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))),
                             QStringLiteral("All files (*)")});
    connect(FSbBtn, &QToolButton::clicked, this, Guarded(this, &TPnDbImage::Browse));
    connect(FDbEdit, &QLineEdit::textChanged, this, Guarded(this, &TPnDbImage::LoadPicture));
    setFocusProxy(FDbEdit);
    setMinimumHeight(60);
    resize(200, 120);
    LayoutControls();
}

void TPnDbImage::SetDataSource(TDataSource* ds) {
    FDbEdit->SetDataSource(ds);
    FDataLink->SetDataSource(ds);
}

// Both links must name the same field; otherwise the box would show one column while Browse writes
// another.
void TPnDbImage::SetDataField(const QString& field) {
    FDbEdit->SetDataField(field);
    FDataLink->SetFieldName(field);
}

void TPnDbImage::SetReadOnly(bool on) {
    FReadOnly = on;
    FDataLink->SetReadOnly(on);
    FSbBtn->setEnabled(!on);
}

void TPnDbImage::Browse() {
    if (!DataSource()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool chosen = FDialog->exec() == QDialog::Accepted && !FDialog->selectedFiles().isEmpty();
    QApplication::restoreOverrideCursor();
    if (chosen) StorePath(QFileInfo(FDialog->selectedFiles().first()).absoluteFilePath());
}

bool TPnDbImage::StorePath(const QString& path) {
    return TryModify(FDataLink, path);
}

void TPnDbImage::LoadPicture() {
    // Emptied first, so a blank path or a missing file does not leave the previous record's
    // picture on show. Only a file that exists but cannot be decoded gives a message.
    FPicture = QPixmap();
    const QString path = FDbEdit->text();
    if (!path.isEmpty() && QFileInfo(path).isFile() && !FPicture.load(path)) {
        FPicture = QPixmap();
        Prompt::current().error(QStringLiteral("Cannot read picture file: ") + path);
    }
    ShowPicture();
}

void TPnDbImage::ShowPicture() {
    if (FPicture.isNull()) {
        FImage->clear();
        return;
    }
    // An 800 x 400 picture in a 200 x 80 box is scaled by 0.2, the smaller of the two ratios, to
    // 160 x 80.
    const QSize box = FImage->size();
    // Larger pictures are scaled down to fit, keeping their proportions; smaller ones are centred.
    if (FPicture.width() > box.width() || FPicture.height() > box.height())
        FImage->setPixmap(FPicture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        FImage->setPixmap(FPicture);
}

void TPnDbImage::LayoutControls() {
    TPnDbControl::LayoutControls();
    const int top = InputTop();
    const int boxH = FDbEdit->sizeHint().height();
    FDbEdit->setGeometry(0, top, qMax(0, width() - FSbBtn->width()), boxH);
    FSbBtn->move(FDbEdit->width(), top);
    const int imgTop = top + boxH;
    FImage->setGeometry(0, imgTop, width(), qMax(0, height() - imgTop));
    // The fitted copy depends on the label's size, so it is made again once the label has its new
    // geometry.
    ShowPicture();
}
