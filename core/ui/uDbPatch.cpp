/*
 * Shows the database upgrade steps still pending, runs them and logs the outcome, either in a
 * modal window or silently. The window reads the list once, in its constructor, and both the grid
 * and the run use that copy. Whether the current user may run it is checked when the button is set
 * up and again right before the run. The silent path has no log window, so it gathers the lines
 * itself.
 */
#include "core/ui/uDbPatch.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfmDbPatch::TfmDbPatch(TdmMain& dm, QWidget* parent) : QDialog(parent), FDm(dm), FSteps(PendingPatchSteps(dm)) {
    setObjectName(QStringLiteral("fmDbPatch"));
    setWindowTitle(QStringLiteral("Upgrade"));
    lbNote = new QLabel(
        QStringLiteral("System has detected the following SQL commands to upgrade, please click \"Execute\" to start."), this);
    lbNote->setWordWrap(true);
    DBGrid1 = new QTableWidget(int(FSteps.size()), 3, this);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Version"), QStringLiteral("Description"), QStringLiteral("SQL Command")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    for (int r = 0; r < FSteps.size(); ++r) {
        const TPatchStep& s = FSteps[r];
        DBGrid1->setItem(r, 0, new QTableWidgetItem(s.Version.toString(Qt::ISODate)));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(s.Description));
        DBGrid1->setItem(r, 2, new QTableWidgetItem(s.Command));
    }
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    btnExecute = new QPushButton(QStringLiteral("Execute"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnClose);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lbNote);
    lay->addWidget(DBGrid1, 2);
    lay->addWidget(Memo1, 1);
    lay->addLayout(buttons);
    resize(760, 520);
    // Both conditions count: an empty list leaves nothing to run, and a user without the right
    // sees the list with the waiting text in place of the invitation.
    btnExecute->setEnabled(!FSteps.isEmpty() && MayRunPatch(dm.Curr_User_ID));
    if (!MayRunPatch(dm.Curr_User_ID)) lbNote->setText(UpgradeWaitsForAdminText);
    connect(btnExecute, &QPushButton::clicked, this, Guarded([this] { Execute(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TPatchRunResult TfmDbPatch::Execute() {
    // Disabled first: a second run would repeat commands that already succeeded.
    btnExecute->setEnabled(false);
    if (!MayRunPatch(FDm.Curr_User_ID)) {
        Memo1->appendPlainText(UpgradeWaitsForAdminText);
        return {};
    }
    // FSteps is not read again here, so what runs is exactly what the grid shows.
    return RunPatchSteps(FDm, FSteps, [this](const QString& line) { Memo1->appendPlainText(line); });
}

void ShowDbPatch(TdmMain& dm, bool silent, QWidget* parent) {
    if (silent) {
        if (!MayRunPatch(dm.Curr_User_ID)) {
            // The steps are looked up just to decide on the message: with nothing pending, the
            // user is not bothered.
            if (!PendingPatchSteps(dm).isEmpty()) Prompt::current().information(UpgradeWaitsForAdminText);
            return;
        }
        QStringList lines;
        // Success lines are dropped by their prefix, so this text has to match what
        // RunPatchSteps() writes; otherwise successes would appear among the failures.
        const TPatchRunResult r = RunPatchSteps(dm, PendingPatchSteps(dm), [&](const QString& l) {
            if (!l.startsWith(QLatin1String("Execution succeeded: "))) lines << l;
        });
        // Nobody watches a silent run: its failures must still be seen.
        if (r.Failed > 0) Prompt::current().warning(lines.join(QLatin1Char('\r')));
        return;
    }
    TfmDbPatch dlg(dm, parent);
    // The constructor has already read the steps; with none the dialog is dropped unshown.
    if (dlg.Steps().isEmpty()) return;
    dlg.exec();
}
