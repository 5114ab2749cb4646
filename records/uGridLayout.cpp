/*
 * Keeps the columns of list grids in small JSON files, fits their widths to the grid and sorts a
 * list by one column. GridSettingsFilePath builds a path, and the functions that read, write or
 * remove a file check it again with IsInsideDbGrids. A file is decoded whole or refused, and
 * GridSettingsFileValid tells whether it still fits the visible fields. The sort state lives in
 * the dataset's index name, "A_" or "D_" plus the field, and is mirrored by a mark in the column
 * title.
 */
#include "records/uGridLayout.h"
#include "core/Prompt.h"
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// DecodeGridLayout refuses any other number, so raising this discards the layouts saved so far.
constexpr int LayoutVersion = 1;
constexpr qint64 MaxLayoutFileSize = 1 << 20;

// Works on UTF-8 bytes: "a_b" becomes "a%5Fb". Encoding the underscore keeps it apart from the
// separators in GridSettingsFileName, and dots and slashes cannot act as parts of a path.
QString encodePart(const QString& s) {
    QString out;
    for (const char c : s.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}
}  // namespace

// The order of the array is the column order; no position is stored.
QByteArray EncodeGridLayout(const TGridLayout& layout) {
    QJsonArray cols;
    for (const TGridColumnLayout& c : layout)
        cols.append(QJsonObject{{QStringLiteral("field"), c.FieldName},
                                {QStringLiteral("title"), c.Title},
                                {QStringLiteral("width"), c.Width},
                                {QStringLiteral("visible"), c.Visible}});
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), LayoutVersion}, {QStringLiteral("columns"), cols}})
        .toJson(QJsonDocument::Compact);
}

std::optional<TGridLayout> DecodeGridLayout(const QByteArray& data) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    // A missing or non-numeric version reads as 0 and is refused as well.
    if (root.value(QStringLiteral("version")).toInt() != LayoutVersion) return std::nullopt;
    const QJsonValue cols = root.value(QStringLiteral("columns"));
    if (!cols.isArray()) return std::nullopt;
    TGridLayout out;
    QSet<QString> seen;
    for (const QJsonValue& v : cols.toArray()) {
        if (!v.isObject()) return std::nullopt;
        const QJsonObject o = v.toObject();
        const QJsonValue f = o.value(QStringLiteral("field")), t = o.value(QStringLiteral("title")),
                         w = o.value(QStringLiteral("width")), vis = o.value(QStringLiteral("visible"));
        if (!f.isString() || !t.isString() || !w.isDouble() || !vis.isBool()) return std::nullopt;
        const double width = w.toDouble();
        // JSON numbers are doubles, so 120.5 is possible and refused; what passes converts to int
        // without loss.
        if (width < 0 || width > 10000 || width != std::floor(width)) return std::nullopt;
        if (f.toString().isEmpty() || seen.contains(f.toString())) return std::nullopt;
        seen.insert(f.toString());
        out.push_back(TGridColumnLayout{f.toString(), t.toString(), static_cast<int>(width), vis.toBool()});
    }
    return out;
}

QString GridSettingsFileName(const QString& user, const QString& form, const QString& dataSet, const QString& grid) {
    // Component names come from the program; anything unexpected in them is encoded too.
    auto component = [](const QString& s) { return IsSqlName(s) && !s.startsWith(QLatin1Char('"')) ? s : encodePart(s); };
    return encodePart(user) + QLatin1Char('_') + component(form) + QLatin1Char('_') + component(dataSet) +
           QLatin1Char('_') + component(grid);
}

bool IsInsideDbGrids(const QString& path) {
    // GridSettingsFilePath returns an empty path for a refused name, so the file functions refuse
    // it here in turn.
    if (path.isEmpty()) return false;
    const QString dir = QDir::cleanPath(QFileInfo(GetDbGridsPath()).absoluteFilePath());
    const QFileInfo fi(path);
    // The file must lie directly in the folder. Cleaning resolves "..", so a path that climbs out
    // compares as another folder, and subfolders fail too.
    if (QDir::cleanPath(fi.absolutePath()) != dir) return false;
    const QString name = fi.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // A link placed in the folder could point anywhere.
    if (fi.isSymLink()) return false;
    // The folder itself must be where it claims to be once links are resolved.
    const QString canonDir = QFileInfo(dir).canonicalFilePath();
    // The canonical path is empty while the folder does not exist yet; that is accepted so that
    // WriteGridLayoutFile can create it.
    return canonDir.isEmpty() || QDir::cleanPath(QFileInfo(fi.absolutePath()).canonicalFilePath()) == canonDir;
}

QString GridSettingsFilePath(const QString& user, const QString& form, const QString& dataSet, const QString& grid) {
    const QString path = QDir(GetDbGridsPath()).filePath(GridSettingsFileName(user, form, dataSet, grid));
    return IsInsideDbGrids(path) ? path : QString();
}

std::optional<TGridLayout> ReadGridLayoutFile(const QString& path) {
    if (!IsInsideDbGrids(path)) return std::nullopt;
    QFile f(path);
    // The size is tested before reading, so a file over 1 MiB is never loaded.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxLayoutFileSize) return std::nullopt;
    return DecodeGridLayout(f.readAll());
}

bool WriteGridLayoutFile(const QString& path, const TGridLayout& layout) {
    if (!IsInsideDbGrids(path)) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed save
    // leaves the earlier layout in place. A write error makes commit return false, which is why
    // the write itself is not tested.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(EncodeGridLayout(layout));
    return f.commit();
}

namespace {
std::atomic<bool> g_saveWarned{false};
}

QString GridLayoutNotSavedText(const QString& folder) {
    return QStringLiteral("Cannot save grid layouts in folder:\r\r%1\r\rThe folder is not writable. Column "
                          "widths, order and visibility will not be kept after this session.")
        .arg(QDir::toNativeSeparators(folder));
}

bool SaveGridLayoutFile(const QString& path, const TGridLayout& layout) {
    if (!IsInsideDbGrids(path)) return false;  // refused, not a folder problem
    if (WriteGridLayoutFile(path, layout)) return true;
    // exchange returns the earlier value, so only the first failure warns until
    // ResetGridLayoutSaveWarning; later ones just return false.
    if (!g_saveWarned.exchange(true)) Prompt::current().warning(GridLayoutNotSavedText(QFileInfo(path).absolutePath()));
    return false;
}

void ResetGridLayoutSaveWarning() { g_saveWarned = false; }

bool RemoveGridLayoutFile(const QString& path) {
    if (!IsInsideDbGrids(path)) return false;
    // A file that is not there counts as removed.
    return !QFile::exists(path) || QFile::remove(path);
}

bool GridSettingsFileValid(const TGridLayout& layout, const QStringList& visibleFields) {
    QSet<QString> inFile;
    for (const TGridColumnLayout& c : layout) inFile.insert(c.FieldName);
    const QSet<QString> visible(visibleFields.begin(), visibleFields.end());
    // Order does not matter here. The count catches a repeated field: A, B, B equals the set A, B
    // but has three entries against two.
    return inFile == visible && static_cast<qsizetype>(layout.size()) == visible.size();
}

std::vector<int> AutoAdjustWidths(const std::vector<int>& widths, int clientWidth, bool columnLines, bool indicator,
                                  const std::vector<int>& minWidths) {
    std::vector<int> w = widths;
    const int n = static_cast<int>(w.size());
    if (n == 0) return w;
    constexpr int MinWidth = 50;
    std::vector<int> floor(w.size(), MinWidth);
    // minWidths may be shorter than widths; the remaining columns use 50 as their floor. A column
    // is widened only to its own entry, so one of 30 without an entry stays 30 and is not shrunk.
    for (size_t i = 0; i < w.size() && i < minWidths.size(); ++i) {
        floor[i] = std::max(MinWidth, minWidths[i]);
        w[i] = std::max(w[i], minWidths[i]);
    }
    int used = 0;
    for (int x : w) used += x;
    if (columnLines) used += n;
    if (indicator) used += 11;
    const int d = clientWidth - used;
    if (d == 0) return w;
    if (d > 0) {
        // The division's rest goes to the last column: three columns of 100 in 320 pixels, without
        // lines or indicator, become 106, 106 and 108.
        for (int& x : w) x += d / n;
        w.back() += d % n;
        return w;
    }
    // Take the missing pixels from the columns still wider than their minimum only: columns
    // already there cannot give any, so counting them again would over-shrink the others.
    int remaining = -d;
    while (remaining > 0) {
        int wide = 0;
        for (int i = 0; i < n; ++i) wide += w[i] > floor[i] ? 1 : 0;
        // With every column at its minimum the result stays wider than the grid.
        if (wide == 0) break;
        // Rounded up so that each round takes at least one pixel and the loop ends. Widths 200,
        // 60, 100 in 300 pixels, with floors of 50 and no extras: 60 are missing, so c is 20 and
        // the columns give 20, 10 and 20. For the last 10 two columns are wide, c is 5, and the
        // result is 175, 50, 75.
        const int c = (remaining + wide - 1) / wide;
        for (int i = 0; i < n; ++i) {
            if (w[i] <= floor[i] || remaining == 0) continue;
            const int take = std::min({c, w[i] - floor[i], remaining});
            w[i] -= take;
            remaining -= take;
        }
    }
    return w;
}

QString StripSortMarkers(const QString& title) {
    QString t = title;
    t.remove(SortMarkAsc);
    t.remove(SortMarkDesc);
    return t;
}

void ClearSortMarkers(TClientDataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        const QString stripped = StripSortMarkers(f->DisplayLabel());
        if (stripped != f->DisplayLabel()) f->SetDisplayLabel(stripped);
    }
}

// With toggle the direction of the current sort column is reversed; without it the direction is
// kept and the mark is put back, for instance after a reopen has reset the titles.
void SortByColumn(TClientDataSet& ds, const QString& fieldName, bool toggle, QString& sortColumn) {
    TField* field = ds.FindField(fieldName);
    // An unknown field leaves the sort, the marks and sortColumn as they were.
    if (!field) return;
    const QString name = field->FieldName();
    // A lookup column sorts by the text it shows (the dataset's index takes it as it is).
    const QString sortField = name;
    // "D_NAME" gives NAME and descending. Without an index the name is empty and matches no field,
    // so the sort starts ascending, as it does for a change of column.
    const QString current = ds.IndexName().mid(2);
    const bool currentDesc = ds.IndexName().startsWith(QLatin1String("D_"));
    bool descending = false;
    if (current == name) descending = toggle ? !currentDesc : currentDesc;
    // Old marks go before the new one is added, otherwise they would pile up in the title.
    ClearSortMarkers(ds);
    field->SetDisplayLabel(field->DisplayLabel() + (descending ? SortMarkDesc : SortMarkAsc));
    sortColumn = name;
    // Indexes survive a reopen: the order is already there, only the marker was lost.
    if (!toggle && current == name && ds.IndexDefs().size() == 1) return;
    // Leaves the new index as the only one, which the count test above relies on.
    ds.DeleteIndexes();
    const QString index = (descending ? QStringLiteral("D_") : QStringLiteral("A_")) + name;
    ds.AddIndex(index, {sortField}, descending);
    ds.SetIndexName(index);
}
