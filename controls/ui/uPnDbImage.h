#pragma once
// Captioned picture whose field holds a picture file's path: a read-only path box, a browse
// button and the picture itself below them.
#include "controls/ui/uDbEdit.h"
#include "controls/ui/uPnDbControl.h"
#include <QPixmap>

class QFileDialog;
class QLabel;
class QToolButton;

class TPnDbImage : public TPnDbControl {
    Q_OBJECT
public:
    explicit TPnDbImage(QWidget* parent = nullptr);

    // The path box only shows the field; the browse button writes it through this link.
    TFieldDataLink* DataLink() const override { return FDataLink; }
    QWidget* InputWidget() const override { return FDbEdit; }
    void SetDataSource(TDataSource* ds) override;
    void SetDataField(const QString& field) override;

    TDbEdit* DbEdit() const { return FDbEdit; }
    QToolButton* SbBtn() const { return FSbBtn; }
    QLabel* Image() const { return FImage; }
    QFileDialog* Dialog() const { return FDialog; }
    // The picture shown (null when none).
    const QPixmap& Picture() const { return FPicture; }

    // A read-only control does not change its field (the browse button is disabled).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);

    // The browse button: choose a picture file and store its full path in the field.
    void Browse();
    // Stores path in the field, putting the dataset into edit mode when needed.
    bool StorePath(const QString& path);

protected:
    void ApplyMetaReadOnly() override { SetReadOnly(true); }
    void LayoutControls() override;

private:
    void LoadPicture();
    void ShowPicture();

    TDbEdit* FDbEdit;
    QToolButton* FSbBtn;
    QLabel* FImage;
    QFileDialog* FDialog;
    TFieldDataLink* FDataLink;
    QPixmap FPicture;
    bool FReadOnly = false;
};
