#pragma once
// TfmWizardMailDownload: downloads the mail of one account, or sends the Outbox through one
// account, step by step. The run itself goes to a mail worker for that account (the window
// stays responsive, the buttons are hidden meanwhile), and counts as that job's one run in the
// program: a timer run of the same job waits for it and the other way round.
#include "core/ui/uWizard.h"
#include "mail/uMailAccounts.h"
#include "mail/ui/uMailAcctEditor.h"
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTimeEdit;
class TdmMain;
class TfmMail;
class TMailThread;

class TfmWizardMailDownload : public TfmWizard {
    Q_OBJECT
public:
    TfmWizardMailDownload(TdmMain& dm, bool send, QWidget* parent = nullptr);
    ~TfmWizardMailDownload() override;

    bool FSend;
    // Page 1
    QComboBox* cbAccount;
    QPushButton* SpeedButton1;
    QLabel* lbAcctNote;
    // Page 2
    QLineEdit *edEmail, *edPop3, *edSmtp, *edAcct, *edPasswd;
    QCheckBox *cbSmtpAuth, *cbSSL;
    QComboBox* cbSel;
    QPushButton* SpeedButton2;
    // Page 3
    QWidget *pnDownload, *pnSend;
    QDateEdit* dtLastDate;
    QTimeEdit* dtLastTime;
    QLabel *lbOutbox, *lbStatus;
    QProgressBar* ProgressBar1;
    // Page 4
    QPlainTextEdit* Memo1;
    QCheckBox *cbDefault, *cbGoMail;

    TMailThread* FWorker = nullptr;
    int FAccountId = 0;

    struct TProvider {
        QString Name, Pop3, Smtp, Example;
    };
    static const QList<TProvider>& Providers();
    // The help page on mail server settings: [Mail] SettingsHelpUrl of OM.txt.
    static QString HelpAddress();

    void btnNextClick() override;
    void cbSelClick(int index);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void AddMailAccount();
    void OpenMailAccount(int id);
    void SaveCurrentAcct();
    int getOutboxCount();
    void loadCurrAcctEmail();
    void sendEmail();
    void setBtnStatus(bool visible);
    void MailThreadNotice(int jobId, int serial);
    int CurrentPage() const;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fillAccounts(int selectId);
    bool startWorker(int jobId);
    bool mayClose();
    TdmMain& FDm;
    std::unique_ptr<TMailAcctEditor> FEditor;
};

// The main window's two wizard commands; afterwards the mail view shows box 44 or 45, and comes
// up when the user asked for it.
void Wizard_MailExecute(TdmMain& dm, bool send, QWidget* parent, TfmMail* mailView);
