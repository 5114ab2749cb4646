#pragma once
// What the mail jobs read from the installation: [Mail] of OM.txt and the attachment folder.
// The creator of a worker reads it once and hands the copy over.
#include <QString>

struct TMailSettings {
    QString AttachPath;   // attachment folder, with trailing separator
    QString KeyFile;      // key of the stored account passwords
    int Pop3Port = 110;
    int Pop3sPort = 995;
    int SmtpPort = 25;
    QString CAFile;       // certificates of trusted servers; empty: the system store
    int TimeoutSeconds = 60;

    // [Mail] Pop3Port, Pop3sPort, SmtpPort, CAFile, KeyFile of OM.txt beside the program.
    static TMailSettings Read();
};
