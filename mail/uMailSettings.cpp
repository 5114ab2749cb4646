#include "mail/uMailSettings.h"
#include "core/uDmMain.h"
#include "core/uLibProc.h"

namespace {
int port(const QString& ini, const QString& key, int def) {
    bool ok = false;
    const int v = ReadIniString(ini, QStringLiteral("Mail"), key, QString()).trimmed().toInt(&ok);
    return ok && v > 0 && v < 65536 ? v : def;
}

int seconds(const QString& ini, const QString& key, int def) {
    bool ok = false;
    const int v = ReadIniString(ini, QStringLiteral("Mail"), key, QString()).trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 3600 ? v : def;
}
}  // namespace

TMailTimeouts ReadMailTimeouts() {
    const QString ini = TdmMain::ConfigPath();
    TMailTimeouts t;
    t.ConnectSeconds = seconds(ini, QStringLiteral("ConnectTimeout"), t.ConnectSeconds);
    t.IdleSeconds = seconds(ini, QStringLiteral("IdleTimeout"), t.IdleSeconds);
    return t;
}

TMailSettings TMailSettings::Read() {
    TMailSettings s;
    const QString ini = TdmMain::ConfigPath();
    s.AttachPath = GetEmailAttachPath();
    s.Pop3Port = port(ini, QStringLiteral("Pop3Port"), 110);
    s.Pop3sPort = port(ini, QStringLiteral("Pop3sPort"), 995);
    s.SmtpPort = port(ini, QStringLiteral("SmtpPort"), 25);
    s.CAFile = ExpandExePath(ReadIniString(ini, QStringLiteral("Mail"), QStringLiteral("CAFile"), QString()).trimmed());
    const QString key = ReadIniString(ini, QStringLiteral("Mail"), QStringLiteral("KeyFile"), QString()).trimmed();
    s.Timeouts = ReadMailTimeouts();
    s.KeyFile = key.isEmpty() ? GetExePath() + QStringLiteral("UserData/mail.key") : ExpandExePath(key);
    return s;
}
