#pragma once
// The mail "Settings" page: the default sending account, the ports of [Mail], the certificate
// file and the place of the key that protects the stored mail passwords.
#include "core/uPendingEdits.h"
#include "mail/uMailSettings.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TdmMain;

class TfmMailSettings : public QDialog, public IPendingEdits {
    Q_OBJECT
public:
    explicit TfmMailSettings(TdmMain& dm, QWidget* parent = nullptr);

    QComboBox* cbDefAcct;
    QSpinBox *sePop3, *sePop3s, *seSmtp, *seConnectTimeout, *seIdleTimeout;
    QLineEdit *edCAFile, *edKeyFile;
    QPushButton *btnCAFile, *btnKeyFile, *btnSave, *btnClose;
    QLabel* lbKeyWarning;

    TMailSettingsForm Form() const;
    bool btnSaveClick();
    bool HasPendingEdits() const override;
    bool ConfirmLeave() override;
    // Close, Esc and the title bar ask first when something is not saved.
    void reject() override;
    static const QString PendingText;


private:
    void Show(const TMailSettingsForm& f);
    TdmMain& FDm;
    TMailSettingsForm FSaved;
};
