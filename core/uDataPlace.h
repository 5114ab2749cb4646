#pragma once
// Where OM.txt, the databases and UserData live.
//
// Beside the program when OM.txt is there, or when the program is not an installed one (no
// <prefix>/share/invoice): a build folder or a copied folder works as it is, and one without
// its OM.txt says so when it connects. Otherwise the program is an installed one, whose folder belongs to the system: OM.txt goes
// to the user's config folder (Invoice/OM.txt) and the databases and UserData to the user's
// data folder (Invoice/), both made on the first start from the pristine copies installed with
// the program and never overwritten after. ".\" in OM.txt then stands for that data folder.
#include <QString>
#include <optional>

struct TDataPlace {
    QString DataDir;     // with its trailing separator
    QString ConfigFile;  // the OM.txt in use
    bool UserFolders = false;
};

// Decides the place, makes the user's folders when they are needed, and points GetExePath and
// ConfigFile at it. nullopt with error set when the user's folders cannot be made.
std::optional<TDataPlace> UseDataPlace(QString* error);
// A folder given outright (invoice-cli --dir, tests): OM.txt and the data both there.
void UseDataFolder(const QString& dir);
// The OM.txt in use: the one UseDataPlace chose, else the one in GetExePath().
QString ConfigFile();
// The pristine databases, OM.txt and pictures an installed program ships: <prefix>/share/invoice/.
QString PristineDataPath();
