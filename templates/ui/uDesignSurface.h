#pragma once
// The pieces of the designer's page: the page itself, its bands (the background picture's part
// painted behind), the field labels (painted through the page layer's text routine, so a text
// that fits here fits on paper), the eight handles and the band splitters. Each hands its mouse
// to the templates window, which owns the rules.
#include "core/uPage.h"
#include <QWidget>
#include <memory>

class TfmDoTemplate;
class TPicture;

class TDesignSurface : public QWidget {
    Q_OBJECT
public:
    TDesignSurface(TfmDoTemplate* owner, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    TfmDoTemplate* FOwner;
};

class TDesignBand : public QWidget {
    Q_OBJECT
public:
    TDesignBand(const QString& name, QWidget* parent);
    QString BandName() const { return FName; }
    // The background picture shown in this band, drawn moved up by offset.
    void SetPicture(std::shared_ptr<const TPicture> picture, double offset);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FName;
    std::shared_ptr<const TPicture> FPicture;
    double FOffset = 0;
};

class TDesignLabel : public QWidget {
    Q_OBJECT
public:
    TDesignLabel(TfmDoTemplate* owner, qint64 fieldId, QWidget* band);
    qint64 FieldId() const { return FFieldId; }
    // The label stands for another field row (labels are kept from one layout to the next).
    void SetFieldId(qint64 fieldId);
    QString Text() const { return FText; }
    const TTextStyle& Style() const { return FStyle; }
    void SetContent(const QString& text, const TTextStyle& style);
    // The band the label sits in.
    QString BandName() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TfmDoTemplate* FOwner;
    qint64 FFieldId;
    QString FText;
    TTextStyle FStyle;
};

// A handle: a black 5 x 5 square in a slightly larger grab area.
class TDesignNode : public QWidget {
    Q_OBJECT
public:
    TDesignNode(TfmDoTemplate* owner, int index, QWidget* parent);
    int Index() const { return FIndex; }
    // Places the handle's square (in its parent's coordinates).
    void PlaceSquare(const QRect& square);
    static constexpr int GrabMargin = 2;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TfmDoTemplate* FOwner;
    int FIndex;
};

// A band splitter: a 2-pixel yellow line with the vertical-resize cursor.
class TBandSplitter : public QWidget {
    Q_OBJECT
public:
    TBandSplitter(TfmDoTemplate* owner, bool header, QWidget* parent);
    bool IsHeader() const { return FHeader; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TfmDoTemplate* FOwner;
    bool FHeader;
};
