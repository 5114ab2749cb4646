#pragma once
// What the mail jobs read from the installation: [Mail] of OM.txt and the attachment folder.
// The creator of a worker reads it once and hands the copy over.
#include <QString>

// Seconds a mail connection may take to connect, and may wait for a silent server.
struct TMailTimeouts {
    int ConnectSeconds = 30;
    int IdleSeconds = 30;
};
// ConnectTimeout= and IdleTimeout= under [Mail] of OM.txt beside the program (whole seconds,
// 1 to 3600); a missing or unusable value reads as its default.
TMailTimeouts ReadMailTimeouts();

struct TMailSettings {
    QString AttachPath;   // attachment folder, with trailing separator
    QString KeyFile;      // key of the stored account passwords
    int Pop3Port = 110;
    int Pop3sPort = 995;
    int SmtpPort = 25;
    QString CAFile;       // certificates of trusted servers; empty: the system store
    TMailTimeouts Timeouts;

    // [Mail] Pop3Port, Pop3sPort, SmtpPort, CAFile, KeyFile and the timeouts of OM.txt beside the
    // program.
    static TMailSettings Read();
};
