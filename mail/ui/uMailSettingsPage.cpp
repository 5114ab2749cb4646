/*
 * Shows the mail settings in one dialog and saves them as a whole. Load fills FSaved, Show copies
 * it into the widgets, and Form reads the widgets back into a new value. A difference between Form
 * and FSaved is what counts as an unsaved change. Saving passes both values on and, when no
 * problem is reported, makes the new one FSaved. The Close button, Esc and the title bar all end
 * in reject, which asks before it lets the dialog go.
 */
#include "mail/ui/uMailSettingsPage.h"
#include "core/Prompt.h"
#include "core/uDmMain.h"
#include "core/uGuard.h"
#include "core/uLibProc.h"
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

const QString TfmMailSettings::PendingText = QStringLiteral("The mail settings have changes that are not saved. Save them?");

namespace {
// The spin box limits a port to 1 to 65535. A value outside is set to the nearest bound, so 0
// would show as 1 and Form would return 1.
QSpinBox* Port(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, 65535);
    return s;
}
}  // namespace

// Creates all widgets before Show runs at the end; the header gives the pointers no initial value,
// so nothing may use them earlier.
TfmMailSettings::TfmMailSettings(TdmMain& dm, QWidget* parent) : QDialog(parent), FDm(dm) {
    setObjectName(QStringLiteral("fmMailSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    cbDefAcct = new QComboBox(this);
    cbDefAcct->setObjectName(QStringLiteral("cbDefAcct"));
    // Account ID 0 means that no default account is chosen. Show relies on this entry being at
    // index 0.
    cbDefAcct->addItem(QStringLiteral("(none)"), 0);
    for (const TMailSettingsForm::TAccount& a : TMailSettingsForm::Accounts(FDm.SQLConn_Main())) cbDefAcct->addItem(a.Email, a.Id);
    sePop3 = Port(this, "sePop3");
    sePop3s = Port(this, "sePop3s");
    seSmtp = Port(this, "seSmtp");
    const auto seconds = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        // The lower bound of 1 keeps a timeout of zero seconds from being entered; the upper bound
        // is one hour.
        s->setRange(1, 3600);
        s->setSuffix(QStringLiteral(" s"));
        return s;
    };
    seConnectTimeout = seconds("seConnectTimeout");
    seIdleTimeout = seconds("seIdleTimeout");
    edCAFile = new QLineEdit(this);
    edCAFile->setObjectName(QStringLiteral("edCAFile"));
    edCAFile->setPlaceholderText(QStringLiteral("(the system's certificates)"));
    edKeyFile = new QLineEdit(this);
    edKeyFile->setObjectName(QStringLiteral("edKeyFile"));
    // The placeholder shows a path while the field is empty; it is not part of the text, so Form
    // still returns an empty KeyFile.
    edKeyFile->setPlaceholderText(GetExePath() + QStringLiteral("UserData/mail.key"));
    btnCAFile = new QPushButton(QStringLiteral("..."), this);
    btnKeyFile = new QPushButton(QStringLiteral("..."), this);
    lbKeyWarning = new QLabel(QStringLiteral("Back this file up with the database, and keep it apart from it: the stored mail "
                                             "passwords can only be read with this key. Without it every account's password "
                                             "must be typed again."),
                              this);
    lbKeyWarning->setObjectName(QStringLiteral("lbKeyWarning"));
    lbKeyWarning->setWordWrap(true);
    QFont bold = lbKeyWarning->font();
    bold.setBold(true);
    lbKeyWarning->setFont(bold);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto withButton = [](QLineEdit* e, QPushButton* b) {
        auto* h = new QHBoxLayout;
        h->addWidget(e, 1);
        h->addWidget(b);
        return h;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Default sending account"), cbDefAcct);
    form->addRow(QString(), new QLabel(QStringLiteral("(all mail in the Outbox is sent through this account)"), this));
    form->addRow(QStringLiteral("POP3 port"), sePop3);
    form->addRow(QStringLiteral("POP3 port with TLS"), sePop3s);
    form->addRow(QStringLiteral("SMTP port"), seSmtp);
    form->addRow(QStringLiteral("Connect timeout"), seConnectTimeout);
    form->addRow(QStringLiteral("Idle timeout (a server that stops answering)"), seIdleTimeout);
    form->addRow(QStringLiteral("Trusted certificates (CA file)"), withButton(edCAFile, btnCAFile));
    form->addRow(QStringLiteral("Key file of the mail passwords"), withButton(edKeyFile, btnKeyFile));
    form->addRow(QString(), lbKeyWarning);
    form->addRow(QString(), new QLabel(QStringLiteral("The ports, timeouts and files are kept in OM.txt, section [Mail]; \".\\\" "
                                                      "stands for the data folder."),
                                       this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addStretch();
    lay->addLayout(buttons);
    resize(640, 420);

    connect(btnCAFile, &QPushButton::clicked, this, Guarded([this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Trusted certificates"), edCAFile->text());
        // A cancelled dialog returns an empty name, and the path already entered is then kept.
        if (!f.isEmpty()) edCAFile->setText(f);
    }));
    // A save dialog is used because it also accepts a file that does not exist yet. Only the path
    // is taken and nothing is written here, so the question about overwriting is turned off.
    connect(btnKeyFile, &QPushButton::clicked, this, Guarded([this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Key file"), edKeyFile->text(), QString(), nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty()) edKeyFile->setText(f);
    }));
    connect(btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    // FSaved is set before the widgets are filled, so HasPendingEdits has its basis for comparison
    // from the start.
    FSaved = TMailSettingsForm::Load(FDm.SQLConn_Main());
    Show(FSaved);
}

void TfmMailSettings::Show(const TMailSettingsForm& f) {
    const int i = cbDefAcct->findData(f.DefaultAccountId);
    // A stored account that is not in the list falls back to "(none)", and Form then returns 0 for
    // it.
    cbDefAcct->setCurrentIndex(i < 0 ? 0 : i);
    sePop3->setValue(f.Pop3Port);
    sePop3s->setValue(f.Pop3sPort);
    seSmtp->setValue(f.SmtpPort);
    seConnectTimeout->setValue(f.ConnectTimeout);
    seIdleTimeout->setValue(f.IdleTimeout);
    edCAFile->setText(f.CAFile);
    edKeyFile->setText(f.KeyFile);
}

// Collects the widgets without changing anything, so it can be called for every comparison. Spaces
// around the two paths are dropped.
TMailSettingsForm TfmMailSettings::Form() const {
    TMailSettingsForm f;
    f.DefaultAccountId = cbDefAcct->currentData().toLongLong();
    f.Pop3Port = sePop3->value();
    f.Pop3sPort = sePop3s->value();
    f.SmtpPort = seSmtp->value();
    f.ConnectTimeout = seConnectTimeout->value();
    f.IdleTimeout = seIdleTimeout->value();
    f.CAFile = edCAFile->text().trimmed();
    f.KeyFile = edKeyFile->text().trimmed();
    return f;
}

// Returns whether the settings were saved, which ConfirmLeave needs to know when the user chooses
// to save on leaving.
bool TfmMailSettings::btnSaveClick() {
    const TMailSettingsForm f = Form();
    // Save also receives the last saved state, so it has both the old and the new values at hand.
    const QStringList problems = f.Save(FDm.SQLConn_Main(), FSaved);
    if (!problems.isEmpty()) {
        Prompt::current().warning(QStringLiteral("The settings were not saved:\r") + problems.join(QLatin1Char('\r')));
        return false;
    }
    // Updated only after success: after a failed save the entries still differ from FSaved and
    // remain pending.
    FSaved = f;
    return true;
}

// Compares values instead of keeping a changed mark, so a port set from 25 to 26 and back to 25 is
// not a pending edit.
bool TfmMailSettings::HasPendingEdits() const { return !(Form() == FSaved); }

bool TfmMailSettings::ConfirmLeave() {
    return ConfirmLeavePendingEdits(HasPendingEdits(), PendingText, [this] { return btnSaveClick(); });
}

// QDialog sends Esc and the closing of the window here as well, so one override covers every way
// out. leave turns true only if ConfirmLeave returns true; otherwise the dialog stays open with
// its entries.
void TfmMailSettings::reject() {
    bool leave = false;
    GuardCall([&] { leave = ConfirmLeave(); });
    if (leave) QDialog::reject();
}
