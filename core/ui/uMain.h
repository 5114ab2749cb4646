#pragma once
#include <QMainWindow>

class TdmMain;

// The program's main window.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(TdmMain& dm, QWidget* parent = nullptr);
    // Runs after every login: reads the settings row and shows the welcome text.
    void LoginFinalize();

private:
    TdmMain& FDm;
};
