#pragma once
// Database names as the Firebird client reads them: a local file, or a database reached through
// a server. Only a local file can be checked for before connecting.
#include <QString>

// True for every form that names a server:
//   host:path, host/port:path, host/service:path, [IPv6]:path, [IPv6]/port:path,
//   inet://..., inet4://..., inet6://..., wnet://..., xnet://..., \\host\path.
// A single letter before the colon is a drive ("C:\data\main.fdb"), i.e. a local path.
bool IsRemoteDatabaseName(const QString& name);

// The configured name made ready for connecting: a local path gets its ".\" expanded to the
// program folder; a server's name is passed on untouched, since the program folder means nothing
// on the server.
QString ExpandDatabaseName(const QString& configured);
