#pragma once
// The upgrade window: the pending patch commands, their run and its log.
#include "core/uDbPatch.h"
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TdmMain;

class TfmDbPatch : public QDialog {
public:
    TfmDbPatch(TdmMain& dm, QWidget* parent = nullptr);
    QLabel* lbNote;
    QTableWidget* DBGrid1;
    QPlainTextEdit* Memo1;
    QPushButton *btnExecute, *btnClose;
    // Runs the listed commands once; the button is disabled afterwards.
    TPatchRunResult Execute();
    const QList<TPatchStep>& Steps() const { return FSteps; }

private:
    TdmMain& FDm;
    QList<TPatchStep> FSteps;
};

// The patch check's window: modal, or in silent mode the run alone, with failures reported.
void ShowDbPatch(TdmMain& dm, bool silent, QWidget* parent);
