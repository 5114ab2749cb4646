#pragma once
// The picture sets of flags: drawn by the program (no picture files to miss), each set a shape
// in eight colours; the system set holds the menu's Clear, Delete and New pictures.
#include <QIcon>
#include <QStringList>

// "Flags", "Faces", ... in picture-set order (IMGID 1 to 15).
const QStringList& FlagSetNames();
int FlagSetSize(int imgId);
// Picture imgIdx of set imgId (any IMGID outside 1-15 is the system set); 16x16.
QIcon FlagIcon(int imgId, int imgIdx);
