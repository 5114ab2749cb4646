// Database names: which forms reach a server (no file check here) and which are local files.
#include "core/uDbPath.h"
#include "core/uLibProc.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DatabaseName, ServerFormsAndLocalPaths) {
    struct Case { const char* name; bool remote; };
    // A colon after a host, or after host/port, makes a server name. A single letter before the
    // colon is a drive, and a colon that comes after a path separator belongs to the path.
    // Brackets keep the colons of an IPv6 address apart from that separator. Protocol prefixes
    // match in either case, and blanks around the name do not count.
    const Case cases[] = {
        {"host/3050:/path/main.fdb", true},
        {"host:/path/main.fdb", true},
        {"host:C:\\path\\main.fdb", true},
        {"host/3050:C:\\path\\main.fdb", true},
        {"db.example.com/gds_db:main", true},  // a service name for the port
        {"host/3050:alias", true},
        {"inet://host:3050/path/main.fdb", true},
        {"inet://host/path/main.fdb", true},
        {"INET4://host/main", true},
        {"inet6://[::1]:3050/main", true},
        {"xnet://C:\\data\\main.fdb", true},
        {"wnet://server/C:\\data\\main.fdb", true},
        {"\\\\server\\C:\\data\\main.fdb", true},
        {"localhost:/var/db/main.fdb", true},
        {"localhost:main", true},
        {"[::1]/3050:/path/main.fdb", true},
        {"[::1]:/path/main.fdb", true},
        {"[fe80::1%eth0]:/db.fdb", true},
        {"  host:/padded.fdb ", true},
        // Local files.
        {"C:\\data\\main.fdb", false},  // a drive letter, not host "C"
        {"C:/data/main.fdb", false},
        {"c:main.fdb", false},
        {"/var/db/main.fdb", false},
        {"/var/db/odd:name.fdb", false},  // a colon inside a path
        {"./main.fdb", false},
        {".\\main.fdb", false},
        {"..\\main.fdb", false},
        {"data\\x:y.fdb", false},
        {"main.fdb", false},
        {"", false},
        // Incomplete server names are not servers either.
        {"host:", false},
        {"host/:/x.fdb", false},
        {"host/3050/x.fdb", false},
        {"[::1]", false},
        {"[::1]/x.fdb", false},
        {"inet://", false},
        {"\\\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRemoteDatabaseName(QString::fromLatin1(c.name)), c.remote) << c.name;
}

TEST(DatabaseName, OnlyLocalPathsExpandTheProgramFolder) {
    QTemporaryDir dir;
    SetExePath(dir.path());
    // The path is read back rather than taken from dir, because GetExePath ends with the separator
    // the expected names need.
    const QString exe = GetExePath();
    EXPECT_EQ(ExpandDatabaseName(".\\main.fdb"), exe + "main.fdb");
    EXPECT_EQ(ExpandDatabaseName("./main.fdb"), exe + "main.fdb");
    // A relative path behind a server name belongs to the server's file system, so it must come
    // back unchanged.
    EXPECT_EQ(ExpandDatabaseName("host:./main.fdb"), "host:./main.fdb");
    EXPECT_EQ(ExpandDatabaseName("host/3050:.\\db\\main.fdb"), "host/3050:.\\db\\main.fdb");
    EXPECT_EQ(ExpandDatabaseName("inet://host/./main.fdb"), "inet://host/./main.fdb");
    // The program path is shared by the whole process and the temporary folder is about to go, so
    // later tests must not find it.
    SetExePath(QString());
}
