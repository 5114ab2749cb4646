/*
 * Turns passwords into self-describing argon2id strings and checks typed passwords against them.
 * Both directions initialise libsodium before using it. An empty password is never hashed: it
 * yields a null string, which VerifyPassword matches only with empty input.
 */
#include "core/PasswordHash.h"
#include "core/DbError.h"
#include <sodium.h>

namespace {
void initSodium() {
    // The static runs sodium_init once per process. It returns 1 when the library is already
    // initialised, so only a negative result counts as failure.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw DbError(QStringLiteral("libsodium could not be initialised"));
}
}  // namespace

QString HashPassword(const QString& password) {
    if (password.isEmpty()) return QString();
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Each call embeds a new random salt, so one password gives different strings; check with
    // VerifyPassword, not by equality.
    if (crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DbError(QStringLiteral("Out of memory while protecting the password"));
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool VerifyPassword(const QString& typed, const QString& stored, bool* needsRehash) {
    if (needsRehash) *needsRehash = false;
    if (stored.isEmpty()) return typed.isEmpty();
    if (!IsPasswordHash(stored)) {
        const bool ok = typed == stored;
        if (needsRehash) *needsRehash = ok;
        return ok;
    }
    initSodium();
    const QByteArray pw = typed.toUtf8();
    const QByteArray h = stored.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}
