#pragma once
// User passwords are kept as argon2id hash strings (libsodium); the string names the method,
// its parameters, the salt and the hash.
#include <QString>

QString HashPassword(const QString& password);
bool IsPasswordHash(const QString& stored);
// Empty matches empty. A stored value that is not a hash (an older database) is compared as
// plain text; *needsRehash is set so the caller can replace it.
bool VerifyPassword(const QString& typed, const QString& stored, bool* needsRehash = nullptr);
