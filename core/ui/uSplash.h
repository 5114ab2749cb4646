#pragma once
#include <QWidget>

class QLabel;

// Borderless centred start-up picture shown while the windows are created.
class TfmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfmSplash(QWidget* parent = nullptr);
    QLabel* lbName;
};
