#pragma once
// Mail-account passwords in SYS_MAILACCT.PASSWD: sealed with a secret key kept in a file outside
// the database (created owner-only on first use). A stored value without our marker is a
// password saved in the clear by an older version and is taken as it is.
#include <QByteArray>
#include <QString>

inline const QString MailPasswordMarker = QStringLiteral("$sbx1$");

// The stored form of plain (marker + base64 of nonce and ciphertext). False with errText when
// the key file cannot be read or made.
bool ProtectMailPassword(const QString& keyFile, const QString& plain, QString& stored, QString& errText);
// The plain password of a stored value, as UTF-8 bytes (the caller wipes them after use).
bool OpenMailPassword(const QString& keyFile, const QString& stored, QByteArray& plain, QString& errText);
// Overwrites the bytes with zeros.
void WipeBytes(QByteArray& bytes);
