#pragma once
// What every mail connection (POP3 and SMTP) shares: its time limits, and transfers that a stop
// request ends at once instead of after the server's answer or a timeout.
#include "mail/uMailSettings.h"
#include <QString>
#include <functional>

typedef void CURL;

// Connect: the TCP and TLS handshake. Idle: a server that sends nothing, neither an answer to a
// command nor data, for this long ends the transfer.
void ApplyMailTimeouts(CURL* curl, const TMailTimeouts& timeouts);

// Runs transfers of easy handles and keeps their connections open between them (a POP3 session
// spans many commands). A transfer looks at its stop function about ten times a second; once
// that returns true the transfer is dropped at once, its connection closed without a goodbye to
// the server (CURLE_ABORTED_BY_CALLBACK).
class TMailTransfer {
public:
    TMailTransfer();
    ~TMailTransfer();
    TMailTransfer(const TMailTransfer&) = delete;
    TMailTransfer& operator=(const TMailTransfer&) = delete;
    // A CURLcode.
    int Perform(CURL* curl, const std::function<bool()>& stop);
    // Closes the connections kept open (logging out where the server is still there).
    void Close();

private:
    static int OnSocket(void* self, int fd, int purpose);
    void* FMulti = nullptr;
    int FSocket = -1;  // the connection's, to cut it on a stop
};

// The text of a transfer ended by a stop request.
QString MailStoppedText();
