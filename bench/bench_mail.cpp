// The POP3 download against a Dovecot of its own on loopback: N mixed messages downloaded,
// parsed, filtered and stored, against a bare libcurl loop that only RETRs the same messages
// over one connection; and the peak memory of downloading one 50 MB message against its size.
#include "core/uLibProc.h"
#include "mail/uMailDownload.h"
#include "mail/uMailPassword.h"
#include "tests/common/TestDovecot.h"
#include "tests/common/TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Runs the mail download against a local Dovecot and a test database, both created by main and
// reached through global pointers. One benchmark delivers a single large message and reads the
// process's peak memory from /proc. The others share a mailbox of 200 messages, download it into a
// fresh account per run, and set the time against a plain libcurl loop over the same mailbox. The
// benchmarks run in the order they are registered, and the memory one depends on being first.
constexpr int Messages = 200;
TestDb* g_db = nullptr;
TestDovecot* g_dove = nullptr;

// Builds message i with a date i seconds after 08:00:00, so message 199 is dated 08:03:19. The
// remainder by 3 picks plain text, HTML, or HTML with an attachment; 200 messages give 67, 67 and
// 66 of them.
QByteArray message(int i) {
    const QByteArray date = QStringLiteral("Tue, 01 Dec 2026 %1:%2:%3 +0000")
                                .arg(8 + i / 3600, 2, 10, QLatin1Char('0')).arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')).toLatin1();
    QByteArray head = "From: =?UTF-8?B?5byg5LiJ?= <c" + QByteArray::number(i) + "@example.com>\r\nTo: shop@test\r\nSubject: Order " +
                      QByteArray::number(i) + "\r\nDate: " + date + "\r\nMIME-Version: 1.0\r\n";
    QByteArray text;
    for (int l = 0; l < 40; ++l) text += "Line " + QByteArray::number(l) + " of the message text, with some words in it.\r\n";
    switch (i % 3) {
    case 0: return head + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text;
    case 1: return head + "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><pre>" + text + "</pre></body></html>\r\n";
    default: {
        // 30720 bytes become 40960 base64 characters, cut into 539 lines; mid returns just the 72
        // characters left for the last one.
        QByteArray att = QByteArray(30 * 1024, 'a').toBase64();
        QByteArray lines;
        for (qsizetype p = 0; p < att.size(); p += 76) lines += att.mid(p, 76) + "\r\n";
        return head + "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/html\r\n\r\n<p>" + text +
               "</p>\r\n--B\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"invoice.pdf\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "--B--\r\n";
    }
    }
}

// Empties the mail and SYS_MAILUIDL tables for all accounts, but clears the saved date of the
// given account only. The attachment folder is removed with its contents and created again.
void reset(int account) {
    g_db->exec("DELETE FROM SYS_MAIL");
    g_db->exec("DELETE FROM SYS_MAILUIDL");
    g_db->exec("UPDATE SYS_MAILACCT SET LASTDATE=NULL, LASTTIME=NULL WHERE ID=?", {account});
    QDir(GetEmailAttachPath()).removeRecursively();
    QDir().mkpath(GetEmailAttachPath());
}

int addAccount(const QString& user) {
    // Dovecot gets the password in plain form, while the account row gets the form
    // ProtectMailPassword produces with the configured key file.
    g_dove->addUser(user, "pw");
    QString stored, err;
    ProtectMailPassword(TMailSettings::Read().KeyFile, "pw", stored, err);
    // Static, so each call gets a new id, starting at 501; downloadAndStore counts from 701.
    static int id = 500;
    ++id;
    g_db->exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, ACCT, PASSWD, SSL, LOADORDER) VALUES (?,?,'127.0.0.1',?,?,0,1)",
               {id, user + "@test", user, stored});
    return id;
}

// An empty result gives a default-constructed account instead of an out-of-range access.
TMailAccount account(int id) { return LoadMailAccounts(g_db->db(), id).value(0); }

// First, while the process has grown for nothing else yet.
long statusKb(const char* key) {
    // Finds the line that starts with key, colon included, and returns its number in kB: a line
    // "VmRSS: 2048 kB" gives 2048. An unreadable file or an absent key gives -1.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void BM_Download50MBMessage_PeakMemory(benchmark::State& state) {
    const int id = addAccount("large");
    const qsizetype size = 50 * 1024 * 1024;
    {
        // Base64 turns 3 bytes into 4 characters, so 39321600 raw bytes give the 52428800
        // characters of a 50 MB attachment. The enclosing block releases these large buffers
        // before the memory baseline is taken.
        QByteArray raw(size / 4 * 3, '\0');
        for (qsizetype i = 0; i < raw.size(); ++i) raw[i] = char((i * 2654435761u) >> 13);
        QByteArray b64 = raw.toBase64(), lines;
        lines.reserve(b64.size() + b64.size() / 38);
        for (qsizetype p = 0; p < b64.size(); p += 76) lines += b64.mid(p, 76) + "\r\n";
        g_dove->deliver("large", "From: a@b.c\r\nTo: large@test\r\nSubject: large\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
                                 "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                                 "see the file\r\n--B\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Disposition: attachment; filename=\"large.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                     lines + "--B--\r\n");
    }
    double extraMb = 0;
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset(id);
        // Linux: "5" resets the peak resident size to the current one.
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
        // Closing flushes QFile's buffer, so the reset reaches the kernel before the baseline is
        // read on the next line.
        clear.close();
        const long before = statusKb("VmRSS:");
        state.ResumeTiming();
        TMailDownload d(g_db->db(), TMailSettings::Read(), [](const QString&) {});
        d.DownloadMails({account(id)});
        state.PauseTiming();
        // The peak since the reset minus the resident size just before the download, converted
        // from kB to MB. It is read while the download object still exists.
        extraMb = double(statusKb("VmHWM:") - before) / 1024.0;
        stored = d.StoredCount();
        state.ResumeTiming();
    }
    if (stored != 1) state.SkipWithError("the message was not stored");
    state.counters["peak_extra_MB"] = extraMb;
    state.counters["peak_over_size"] = extraMb / 50.0;
}
BENCHMARK(BM_Download50MBMessage_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

size_t discard(char*, size_t size, size_t n, void* total) {
    *static_cast<size_t*>(total) += size * n;
    // libcurl treats any other return value as a write error and aborts the transfer.
    return size * n;
}

// The bare loop: one connection, RETR of every message, the bytes dropped. Seconds.
double rawRetrLoop(const QByteArray& user) {
    // Message numbers in POP3 start at 1, and a URL ending in the number makes libcurl fetch that
    // message. The one handle is reused for all of them, which lets libcurl keep the connection
    // and log in once.
    const QByteArray base = "pop3://127.0.0.1:" + QByteArray::number(g_dove->pop3Port()) + "/";
    QElapsedTimer t;
    t.start();
    CURL* c = curl_easy_init();
    size_t total = 0;
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, "pw");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &total);
    bool ok = true;
    for (int i = 1; i <= Messages; ++i) {
        const QByteArray url = base + QByteArray::number(i);
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        // The transfer stands left of the &&, so it still runs after an earlier failure; a single
        // failure makes the function return -1 instead of a time.
        ok = curl_easy_perform(c) == CURLE_OK && ok;
    }
    curl_easy_cleanup(c);
    benchmark::DoNotOptimize(total);
    return ok ? double(t.nsecsElapsed()) / 1e9 : -1;
}

// Takes a copy because sorting reorders it. Of 15 ratios it returns the eighth smallest; an even
// count gives the mean of the middle two.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each run downloads the same messages into a new account (nothing deleted between runs, so
// the engine and the file system are not busy with the last run's garbage), and the bare loop
// runs right before it: the ratio of each pair, median over the runs, is the figure.
// savedDate: the account already has a date before every message, so each message's headers
// are read first (TOP) as on every run after the first.
void downloadAndStore(benchmark::State& state, bool savedDate) {
    // Both download benchmarks share this mailbox, so it is filled once per process and every run
    // expects the same 200 messages in it.
    static bool delivered = false;
    if (!delivered) {
        g_dove->addUser("bulk", "pw");
        for (int i = 0; i < Messages; ++i) g_dove->deliver("bulk", message(i));
        delivered = true;
    }
    QString stored, err;
    ProtectMailPassword(TMailSettings::Read().KeyFile, "pw", stored, err);
    std::vector<double> ratios;
    bool allOk = true;
    // Static, so the second benchmark continues the numbering and does not reuse an account id
    // from the first.
    static int id = 700;
    for (auto _ : state) {
        state.PauseTiming();
        ++id;
        g_db->exec("INSERT INTO SYS_MAILACCT (ID, EMAIL, POP3, ACCT, PASSWD, SSL, LOADORDER) VALUES (?,?,'127.0.0.1','bulk',?,0,1)",
                   {id, QStringLiteral("bulk%1@test").arg(id), stored});
        if (savedDate)
            g_db->exec("UPDATE SYS_MAILACCT SET LASTDATE=?, LASTTIME=? WHERE ID=?", {QDate(2026, 11, 30), QTime(0, 0), id});
        // Mail of earlier runs stays in the table, so the check below compares the growth and not
        // the total.
        const int before = g_db->count("SELECT COUNT(*) FROM SYS_MAIL");
        const double raw = rawRetrLoop("bulk");
        const TMailAccount a = account(id);
        QElapsedTimer t;
        state.ResumeTiming();
        t.start();
        TMailDownload d(g_db->db(), TMailSettings::Read(), [](const QString&) {});
        // The download is the left operand, so it runs even when an earlier run has failed.
        allOk = d.DownloadMails({a}) && allOk;
        const double ours = double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        // A failed bare loop returns -1 and fails the run here, so its meaningless ratio is not
        // reported as a success.
        allOk = allOk && raw > 0 && g_db->count("SELECT COUNT(*) FROM SYS_MAIL") - before == Messages;
        g_db->exec("DELETE FROM SYS_MAILACCT WHERE ID=?", {id});
        ratios.push_back(ours / raw);
        state.ResumeTiming();
    }
    if (!allOk) state.SkipWithError("not every message was stored");
    // The library multiplies by the iterations and divides by the time: 200 messages in 2 seconds
    // per pass show as 100 per second.
    state.counters["msgs_per_s"] = benchmark::Counter(Messages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vs_bare_retr_median"] = median(ratios);
    std::fprintf(stderr, "download and store%s / bare RETR loop: %.2fx (median of %zu pairs)\n",
                 savedDate ? " (headers first)" : "", median(ratios), ratios.size());
}
void BM_DownloadAndStore(benchmark::State& state) { downloadAndStore(state, false); }
BENCHMARK(BM_DownloadAndStore)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
void BM_DownloadAndStore_AfterASavedDate(benchmark::State& state) { downloadAndStore(state, true); }
BENCHMARK(BM_DownloadAndStore_AfterASavedDate)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_Raw_CurlRetrLoop(benchmark::State& state) {
    // Reads the mailbox that downloadAndStore fills, so one of the download benchmarks must have
    // run earlier in this process.
    for (auto _ : state)
        if (rawRetrLoop("bulk") < 0) state.SkipWithError("RETR failed");
    state.counters["msgs_per_s"] = benchmark::Counter(Messages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Raw_CurlRetrLoop)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QString why;
    if (!TestDovecot::Available(&why)) {
        std::fprintf(stderr, "skipped: %s\n", qPrintable(why));
        // A missing Dovecot ends with exit code 0, so it counts as skipped and not as a failure.
        return 0;
    }
    TestDovecot dove;  // before the database: its processes must not inherit the open file
    g_dove = &dove;
    TestDb db;
    g_db = &db;
    db.asyncWritesIfAsked();
    QFile om(db.folder.file("OM.txt"));
    // Append keeps what the file already holds; the section must be there before a benchmark reads
    // the mail settings.
    om.open(QIODevice::Append);
    om.write(dove.omMailSection().toUtf8());
    om.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
