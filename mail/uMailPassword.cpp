/*
 * Seals mail passwords with libsodium's secretbox and opens them again, with a key read from a
 * file or created there on first use. Sealing and opening both load the key into a stack buffer,
 * use it for one operation and zero it straight after. The key file is the state shared between
 * calls: if it is lost or replaced, values sealed with the old key no longer open. Both directions
 * must agree on the layout nonce, then authentication tag and ciphertext.
 */
#include "mail/uMailPassword.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace {
// Loops because read may deliver less than asked. A file shorter than n fails when read returns 0,
// and a longer one fails at the extra byte.
bool readAll(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;  // exactly the key, nothing more
}

// The key, made on first use: created exclusively with owner-only permissions, so two programs
// starting at once never end with different keys and nobody else can read it.
bool loadKey(const QString& keyFile, unsigned char key[crypto_secretbox_KEYBYTES], QString& errText) {
    if (sodium_init() < 0) {
        errText = QStringLiteral("The cryptography library could not start");
        return false;
    }
    const QByteArray path = QFile::encodeName(keyFile);
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    // O_EXCL makes the creation itself the test for an existing key, so there is no gap between
    // checking and creating.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        crypto_secretbox_keygen(key);
        // The key must be on disk before anything is sealed with it, hence fsync. A failed write
        // removes the file, or the next call would find a short file and reject it as not a key.
        const bool ok = ::write(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
        ::close(fd);
        if (ok) return true;
        ::unlink(path.constData());
        errText = QStringLiteral("Cannot write the mail key file ") + keyFile;
        return false;
    }
    // EEXIST is the ordinary case once a key has been made; it leads on to the reading branch.
    if (errno != EEXIST) {
        errText = QStringLiteral("Cannot create the mail key file %1: %2").arg(keyFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        errText = QStringLiteral("Cannot read the mail key file %1: %2").arg(keyFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool ok = readAll(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    if (!ok) errText = QStringLiteral("The mail key file %1 is not a key").arg(keyFile);
    return ok;
}
}  // namespace

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

bool ProtectMailPassword(const QString& keyFile, const QString& plain, QString& stored, QString& errText) {
    errText.clear();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(keyFile, key, errText)) return false;
    QByteArray msg = plain.toUtf8();
    // A 10-byte password gives 24 + 16 + 10 = 50 bytes, which base64 turns into 68 characters
    // after the marker.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // A fresh random nonce for each call: reusing one under the same key would break the cipher's
    // secrecy. It is stored in front because opening needs it.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          size_t(msg.size()), out, key);
    sodium_memzero(key, sizeof key);
    WipeBytes(msg);
    stored = MailPasswordMarker + QString::fromLatin1(box.toBase64());
    return true;
}

bool OpenMailPassword(const QString& keyFile, const QString& stored, QByteArray& plain, QString& errText) {
    errText.clear();
    if (!stored.startsWith(MailPasswordMarker)) {
        plain = stored.toUtf8();
        return true;
    }
    const QByteArray box = QByteArray::fromBase64(stored.mid(MailPasswordMarker.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 40 bytes is valid, an empty password sealed. Anything shorter, including the empty
    // result of bad base64, would give a negative size for plain below.
    if (box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) {
        errText = QStringLiteral("The stored mail password is damaged");
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(keyFile, key, errText)) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    plain = QByteArray(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                              size_t(box.size() - crypto_secretbox_NONCEBYTES), in, key);
    sodium_memzero(key, sizeof key);
    // The tag did not match: another key was used or the stored bytes changed. The buffer is
    // emptied so that the caller gets no partial password.
    if (rc != 0) {
        WipeBytes(plain);
        errText = QStringLiteral("The stored mail password cannot be opened with the key in ") + keyFile;
        return false;
    }
    return true;
}
