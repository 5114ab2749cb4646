#include "mail/uMailNet.h"
#include <curl/curl.h>
#include <sys/socket.h>

void ApplyMailTimeouts(CURL* c, const TMailTimeouts& t) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(t.ConnectSeconds));
    // A server that greets or answers a command no more: the command's own limit.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(t.IdleSeconds));
    // A large message may take long; a stalled one may not.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(t.IdleSeconds));
}

TMailTransfer::TMailTransfer() = default;

int TMailTransfer::OnSocket(void* self, int fd, int) {
    static_cast<TMailTransfer*>(self)->FSocket = fd;
    return CURL_SOCKOPT_OK;
}

TMailTransfer::~TMailTransfer() { Close(); }

void TMailTransfer::Close() {
    if (FMulti) curl_multi_cleanup(static_cast<CURLM*>(FMulti));
    FMulti = nullptr;
}

int TMailTransfer::Perform(CURL* c, const std::function<bool()>& stop) {
    if (!FMulti) FMulti = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(FMulti);
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &TMailTransfer::OnSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, this);
    if (curl_multi_add_handle(multi, c) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        if (stop && stop()) {
            // Taking the transfer off would still say goodbye to the server (QUIT) and wait for
            // its answer: the line is cut first, so nothing waits for a silent server.
            curl_socket_t s = CURL_SOCKET_BAD;
            if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &s) == CURLE_OK && s != CURL_SOCKET_BAD) ::shutdown(s, SHUT_RDWR);
            if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
            FSocket = -1;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == c) {
                result = m->data.result;
                done = true;
            }
        if (!done && running == 0) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!done) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Removing an unfinished transfer closes its connection on the spot.
    curl_multi_remove_handle(multi, c);
    return result;
}

QString MailStoppedText() { return QStringLiteral("Stopped by the user"); }
