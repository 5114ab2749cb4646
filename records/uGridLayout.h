#pragma once
// Grid settings of the record forms: the per-user layout files under UserData/DbGrids, their
// validity check, automatic column widths, and sorting by a column title with its marker.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TClientDataSet;

struct TGridColumnLayout {
    QString FieldName;
    QString Title;
    int Width = 64;
    bool Visible = true;
    bool operator==(const TGridColumnLayout&) const = default;
};
using TGridLayout = std::vector<TGridColumnLayout>;

// The file format (JSON, versioned). Decoding refuses anything malformed.
QByteArray EncodeGridLayout(const TGridLayout& layout);
std::optional<TGridLayout> DecodeGridLayout(const QByteArray& data);

// "%s_%s_%s_%s" of user, form, dataset and grid. The user name (typed by users) has every
// character outside [A-Za-z0-9-] written as "%XX" bytes of its UTF-8, so it can neither leave
// the folder nor, through a '_', collide with another user's file.
QString GridSettingsFileName(const QString& user, const QString& form, const QString& dataSet, const QString& grid);
// Full path under GetDbGridsPath(), or empty when the result would not lie directly inside it.
QString GridSettingsFilePath(const QString& user, const QString& form, const QString& dataSet, const QString& grid);
// Reads / writes / deletes a layout file; every one refuses a path outside UserData/DbGrids.
std::optional<TGridLayout> ReadGridLayoutFile(const QString& path);
bool WriteGridLayoutFile(const QString& path, const TGridLayout& layout);
bool RemoveGridLayoutFile(const QString& path);
// Writes a layout as the grids do when they close. A folder that cannot be written is reported
// through the prompt once per session (every grid saves, the user needs to hear it only once);
// later failures stay silent.
bool SaveGridLayoutFile(const QString& path, const TGridLayout& layout);
// The text of that report.
QString GridLayoutNotSavedText(const QString& folder);
// A new session (a new login) reports again.
void ResetGridLayoutSaveWarning();
bool IsInsideDbGrids(const QString& path);

// Every visible field of the dataset has a column in the layout and every column of the layout
// names a visible field.
bool GridSettingsFileValid(const TGridLayout& layout, const QStringList& visibleFields);

// New widths of the visible columns so they fill clientWidth (see AutoAdjustGridColumns).
// minWidths (one per column, or empty) are widths a column never goes below, however wide that
// makes the whole, and is first widened to: a number narrower than its text would lose digits.
std::vector<int> AutoAdjustWidths(const std::vector<int>& widths, int clientWidth, bool columnLines, bool indicator,
                                  const std::vector<int>& minWidths = {});

// Sort markers of column titles.
inline const QString SortMarkAsc = QStringLiteral(" \u25B2");
inline const QString SortMarkDesc = QStringLiteral(" \u25BC");
QString StripSortMarkers(const QString& title);
// Removes the markers from every field's display label.
void ClearSortMarkers(TClientDataSet& ds);
// Sorts the dataset by a column (a lookup column by the text it shows), marks its title with
// ▲ or ▼ and stores the column in sortColumn. toggle: a repeated column flips direction;
// otherwise the current direction is rebuilt.
void SortByColumn(TClientDataSet& ds, const QString& fieldName, bool toggle, QString& sortColumn);
