#pragma once
#include <QWidget>

class QLabel;

// The welcome page: the window in front when no record window is.
class TfmDefault : public QWidget {
    Q_OBJECT
public:
    explicit TfmDefault(QWidget* parent = nullptr);
    QLabel* lbTitle;
    QLabel* lbInfo;
};
