// Grid settings: the layout codec, the per-user file path, validity, automatic widths and
// sorting by column title.
#include "core/uLibProc.h"
#include "data/uClientDataSet.h"
#include "records/uGridLayout.h"
#include "tests/common/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The program folder in a temporary directory, with UserData/DbGrids made.
struct ProgramFolder {
    QTemporaryDir dir;
    ProgramFolder() {
        // The path has to be set before GetDbGridsPath is asked for the folder to make.
        SetExePath(dir.path());
        QDir().mkpath(GetDbGridsPath());
    }
    // The program path is shared by the whole process, so it is cleared for the next test. This
    // body runs before dir is destroyed, so the path never points to a deleted folder.
    ~ProgramFolder() { SetExePath(QString()); }
};

// Field, title, width and visibility, chosen to strain the codec: a title with non-Latin letters
// and quotes that need escaping, a hidden column and a width of 0.
const TGridLayout sampleLayout{{"INVOICENO", "Invoice No.", 100, true},
                               {"AR_ACCT_ID_LOOKUP", "客户 \"Name\"", 180, false},
                               {"AMTTOTAL", "Total", 0, true}};

}  // namespace

TEST(GridLayoutCodec, RoundTripKeepsOrderTitlesWidthsVisibility) {
    const auto back = DecodeGridLayout(EncodeGridLayout(sampleLayout));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sampleLayout);
    // An empty layout is a valid one: decoding gives a value with no columns, unlike the missing
    // value a malformed file gives.
    EXPECT_EQ(DecodeGridLayout(EncodeGridLayout({}))->size(), 0u);
}

TEST(GridLayoutCodec, RefusesMalformedFiles) {
    // Most entries are a valid document with one thing wrong, so each points to one check: the
    // version, the missing columns, a width that is text, negative or fractional, an empty field
    // name, a visible that is not a boolean, field A listed twice, and a column that is not an
    // object.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"version":2,"columns":[]})",
        R"({"version":1})",
        R"({"version":1,"columns":[{"field":"A","title":"A","width":"10","visible":true}]})",
        R"({"version":1,"columns":[{"field":"A","title":"A","width":-1,"visible":true}]})",
        R"({"version":1,"columns":[{"field":"A","title":"A","width":1.5,"visible":true}]})",
        R"({"version":1,"columns":[{"field":"","title":"A","width":1,"visible":true}]})",
        R"({"version":1,"columns":[{"field":"A","title":"A","width":1,"visible":1}]})",
        R"({"version":1,"columns":[{"field":"A","title":"A","width":1,"visible":true},{"field":"A","title":"B","width":1,"visible":true}]})",
        R"({"version":1,"columns":[7]})",
    };
    for (const char* b : bad) EXPECT_FALSE(DecodeGridLayout(QByteArray(b)).has_value()) << b;
}

TEST(GridLayoutFile, NamesArePerUserAndStayInsideTheFolder) {
    ProgramFolder pf;
    EXPECT_EQ(GridSettingsFileName("Administrator", "fmCust", "Child_CDS", "DBGrid1"),
              "Administrator_fmCust_Child_CDS_DBGrid1");
    // Users that differ only where encoding matters keep separate files.
    const QStringList users{"ann", "Ann", "ann_fmCust", "a%5Fb", "a_b", "../../etc/passwd", "..", "C:\\x", "王 五", ""};
    // Collects one path per user for the comparison after the loop. The names are picked to
    // collide or escape: if an underscore were written as %5F without encoding the percent sign
    // too, a_b and a%5Fb would share a file.
    QStringList paths;
    for (const QString& u : users) {
        const QString p = GridSettingsFilePath(u, "fmCust", "Child_CDS", "DBGrid1");
        ASSERT_FALSE(p.isEmpty()) << u.toStdString();
        // The parent folder must be DbGrids itself. Both sides are cleaned first, so a user name
        // such as ../../etc/passwd cannot hide a climb behind dots.
        EXPECT_EQ(QDir::cleanPath(QFileInfo(p).absolutePath()), QDir::cleanPath(QFileInfo(GetDbGridsPath()).absoluteFilePath()))
            << u.toStdString();
        EXPECT_FALSE(QFileInfo(p).fileName().contains('/'));
        paths << p;
    }
    // A set drops duplicates, so equal sizes mean that no two users got the same path.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());

    ASSERT_TRUE(WriteGridLayoutFile(paths[0], sampleLayout));
    EXPECT_EQ(*ReadGridLayoutFile(paths[0]), sampleLayout);
    EXPECT_FALSE(ReadGridLayoutFile(paths[1]).has_value()) << "another user's layout is not shared";
    EXPECT_TRUE(RemoveGridLayoutFile(paths[0]));
    EXPECT_FALSE(QFile::exists(paths[0]));
}

TEST(GridLayoutFile, NothingOutsideDbGridsIsReadWrittenOrDeleted) {
    ProgramFolder pf;
    const QString outside = pf.dir.filePath("keep.txt");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // A file beside the folder, a path that climbs out with two dots, the folder itself and an
    // empty path: none of them is a file within DbGrids.
    for (const QString& p : {outside, GetDbGridsPath() + "../keep.txt", GetDbGridsPath(), QString()}) {
        EXPECT_FALSE(IsInsideDbGrids(p)) << p.toStdString();
        EXPECT_FALSE(RemoveGridLayoutFile(p));
        EXPECT_FALSE(WriteGridLayoutFile(p, sampleLayout));
    }
    // A link planted in the folder is not followed.
    const QString link = GetDbGridsPath() + "Administrator_fmCust_Child_CDS_DBGrid1";
    // The link bears the name of a real settings file and lies in the right folder, so only its
    // being a link can cause the refusal.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_FALSE(WriteGridLayoutFile(link, sampleLayout));
    EXPECT_FALSE(RemoveGridLayoutFile(link));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The unchanged text shows that neither the writes nor the removals above got through to the
    // file, directly or by the link.
    EXPECT_EQ(f.readAll(), "precious");
}

// A UserData folder that cannot be written: said once per session, by name, and the saves go on
// failing quietly. Root writes through permission bits, so the blocked variant (UserData is a
// file) runs everywhere and the read-only folder only where permissions bind.
TEST(GridLayoutFile, AnUnwritableFolderIsReportedOncePerSession) {
    enum Kind { ParentIsAFile, ReadOnlyFolder };
    for (Kind kind : {ParentIsAFile, ReadOnlyFolder}) {
        SCOPED_TRACE(kind == ParentIsAFile ? "UserData is a file" : "DbGrids is read-only");
        if (kind == ReadOnlyFolder && geteuid() == 0) continue;
        // ProgramFolder is not used here because it would make DbGrids, which the first variant
        // must keep from existing.
        QTemporaryDir dir;
        SetExePath(dir.path());
        if (kind == ParentIsAFile) {
            // With a plain file in the place of UserData, no folder can be made below it, whatever
            // the permissions.
            QFile f(GetExePath() + "UserData");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(GetDbGridsPath()));
            // The folder can still be listed and entered, but no file can be created in it.
            ASSERT_TRUE(QFile::setPermissions(GetDbGridsPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // The note that the warning was given outlives a single test, so it is cleared before
        // messages are counted.
        ResetGridLayoutSaveWarning();
        ScriptedPrompt p;
        const QString a = GridSettingsFilePath("Administrator", "fmCust", "Child_CDS", "DBGrid1");
        const QString b = GridSettingsFilePath("Administrator", "fmProd", "Child_CDS", "DBGrid1");
        ASSERT_FALSE(a.isEmpty());
        // Six failing saves to two different files must give one message: the warning is per
        // session, not per file or per attempt.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(SaveGridLayoutFile(a, sampleLayout));
            EXPECT_FALSE(SaveGridLayoutFile(b, sampleLayout));
        }
        // Stops the test on a wrong count, because the lines below read the first record.
        ASSERT_EQ(p.records.size(), 1u);
        EXPECT_EQ(p.records[0].kind, QStringLiteral("warning"));
        // Brings the path into the form the message shows, cleaned and with the platform's
        // separators.
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(GetDbGridsPath()));
        EXPECT_EQ(p.records[0].text, GridLayoutNotSavedText(folder));
        EXPECT_TRUE(p.records[0].text.contains(folder)) << p.records[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(a));

        ResetGridLayoutSaveWarning();  // the next session hears it again
        EXPECT_FALSE(SaveGridLayoutFile(a, sampleLayout));
        EXPECT_EQ(p.records.size(), 2u);
        // Gives the write permission back so that the temporary folder can be removed. In the
        // first variant the folder does not exist and the ignored result does no harm.
        QFile::setPermissions(GetDbGridsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetExePath(QString());
    }
}

TEST(GridLayoutFile, AWritableFolderSavesWithoutAWord) {
    ProgramFolder pf;
    ResetGridLayoutSaveWarning();
    ScriptedPrompt p;
    const QString path = GridSettingsFilePath("Administrator", "fmCust", "Child_CDS", "DBGrid1");
    EXPECT_TRUE(SaveGridLayoutFile(path, sampleLayout));
    EXPECT_EQ(*ReadGridLayoutFile(path), sampleLayout);
    EXPECT_FALSE(SaveGridLayoutFile(pf.dir.filePath("outside"), sampleLayout));  // refused, not reported
    EXPECT_TRUE(p.records.empty());
}

TEST(GridLayoutValid, FileMustMatchTheVisibleColumns) {
    // B is hidden by the user, yet it still counts in the comparison: A and B together match this
    // layout, A alone does not.
    const TGridLayout l{{"A", "A", 10, true}, {"B", "B", 10, false}};
    struct Case { QStringList visible; bool valid; };
    const Case cases[] = {
        {{"A", "B"}, true},
        {{"B", "A"}, true},       // order is the user's
        {{"A"}, false},           // a column made invisible in SYS_OBJECT
        {{"A", "B", "C"}, false}, // a user-defined field added
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(GridSettingsFileValid(l, c.visible), c.valid) << c.visible.join(',').toStdString();
    // No columns on either side is a match, whereas an empty list against the two columns above is
    // not.
    EXPECT_TRUE(GridSettingsFileValid({}, {}));
}

TEST(GridAutoWidths, FillsOrShrinksToFiftyPixels) {
    struct Case { std::vector<int> in; int client; bool lines, indicator; std::vector<int> out; };
    // In the first case 60 pixels are too many; 15 off each would give 45, so the floor of 50
    // holds and the sum stays at 200. In the second, 10 spare pixels give 3 each and the odd one
    // goes last. In the third, lines and indicator take 13 of 223, leaving 210 for two columns. In
    // the fifth, 55 are too many: the narrow column can give 5, the wide one gives the other 50.
    const Case cases[] = {
        {{60, 60, 60, 60}, 180, false, false, {50, 50, 50, 50}},  // 60 too narrow: stays 20 too wide
        {{100, 100, 100}, 310, false, false, {103, 103, 104}},    // remainder to the last column
        {{100, 100}, 200 + 2 + 11 + 10, true, true, {105, 105}},
        {{100, 100}, 200, false, false, {100, 100}},
        {{200, 55}, 200, false, false, {150, 50}},  // the wide column gives what the narrow cannot
        {{}, 300, false, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoAdjustWidths(c.in, c.client, c.lines, c.indicator), c.out) << c.client;
}

// A number column never goes below the width of its widest text, however narrow the grid.
TEST(GridAutoWidths, ColumnsKeepTheirOwnMinimum) {
    struct Case { std::vector<int> in, mins; int client; std::vector<int> out; };
    // In the first case 60 are too many; 20 each would take the last column to 80, so it stops at
    // 90 and the others share the remaining 150. In the last, 40 is raised to 70 first, and the
    // 130 then left are split into 65 each. A minimum of 0 still leaves the general floor of 50,
    // as the third case shows.
    const Case cases[] = {
        {{100, 100, 100}, {0, 0, 90}, 240, {75, 75, 90}},    // the others give way
        {{100, 100, 100}, {0, 0, 120}, 300, {90, 90, 120}},  // widened first, then shared
        {{60, 60, 60}, {0, 0, 80}, 150, {50, 50, 80}},       // too narrow: scrolls, nothing cut
        {{100, 40}, {0, 70}, 300, {165, 135}},               // room left goes out as before
    };
    for (const Case& c : cases) EXPECT_EQ(AutoAdjustWidths(c.in, c.client, false, false, c.mins), c.out) << c.client;
}

TEST(GridSort, TitleClicksToggleAndLookupSortsByShownText) {
    TClientDataSet names;
    names.AddField("ID", TFieldType::Integer);
    names.AddField("NAME", TFieldType::String, 20);
    names.CreateDataSet();
    names.AppendRecord({1, "zed"});
    names.AppendRecord({2, "amy"});
    names.AppendRecord({3, "max"});
    // The registry is handed the address of a local data set, so the entry must be removed at the
    // end of the test, before names goes out of scope.
    TLookupRegistry::Instance().Register("CUST_ID_LOOKUP_CDS", &names);

    TClientDataSet ds;
    ds.AddField("ID", TFieldType::Integer);
    ds.AddField("NO", TFieldType::String, 10);
    ds.AddField("CUST_ID", TFieldType::Integer);
    // The shown text is found by matching CUST_ID with ID in the registered set and taking NAME:
    // row 10 shows amy, row 11 zed and row 12 max.
    ds.AddLookupField("CUST_ID_LOOKUP", "CUST_ID", "CUST_ID_LOOKUP_CDS", "ID", "NAME");
    ds.CreateDataSet();
    ds.AppendRecord({10, "b", 2});
    ds.AppendRecord({11, "c", 1});
    ds.AppendRecord({12, "a", 3});
    ds.FieldByName("NO")->SetDisplayLabel("No.");
    ds.FieldByName("CUST_ID_LOOKUP")->SetDisplayLabel("Customer");
    // Reads the IDs in the current row order, which makes the effect of each sort visible. Column
    // 0 is ID.
    auto ids = [&] {
        std::vector<int> out;
        for (int i = 0; i < ds.RecordCount(); ++i) out.push_back(ds.ValueAt(i, 0).toInt());
        return out;
    };
    // Carries the sorted column from one call to the next, so the same variable must be passed
    // each time.
    QString sort;
    SortByColumn(ds, "CUST_ID_LOOKUP", true, sort);
    EXPECT_EQ(sort, "CUST_ID_LOOKUP");
    EXPECT_EQ(ds.IndexName(), "A_CUST_ID_LOOKUP");
    // Sorting by the hidden key would give 11, 10, 12 instead.
    EXPECT_EQ(ids(), (std::vector<int>{10, 12, 11})) << "by the shown name (amy, max, zed), not by the hidden key";
    EXPECT_EQ(ds.FieldByName("CUST_ID_LOOKUP")->DisplayLabel(), "Customer ▲");
    // The same column with toggling on turns the order round; the index prefix goes from A_ to D_
    // and the arrow in the title flips.
    SortByColumn(ds, "CUST_ID_LOOKUP", true, sort);
    EXPECT_EQ(ids(), (std::vector<int>{11, 12, 10}));
    EXPECT_EQ(ds.FieldByName("CUST_ID_LOOKUP")->DisplayLabel(), "Customer ▼");
    // After a reopen the form re-applies its sort column without toggling.
    SortByColumn(ds, "CUST_ID_LOOKUP", false, sort);
    EXPECT_EQ(ds.IndexName(), "D_CUST_ID_LOOKUP");
    EXPECT_EQ(ds.FieldByName("CUST_ID_LOOKUP")->DisplayLabel(), "Customer ▼");
    SortByColumn(ds, "CUST_ID_LOOKUP", true, sort);
    EXPECT_EQ(ds.FieldByName("CUST_ID_LOOKUP")->DisplayLabel(), "Customer ▲");
    // Another column starts ascending and takes the only marker.
    SortByColumn(ds, "NO", true, sort);
    // The NO values a, b and c belong to rows 12, 10 and 11.
    EXPECT_EQ(ids(), (std::vector<int>{12, 10, 11}));
    EXPECT_EQ(ds.FieldByName("NO")->DisplayLabel(), "No. ▲");
    EXPECT_EQ(ds.FieldByName("CUST_ID_LOOKUP")->DisplayLabel(), "Customer");
    // Sorting by another column replaces the earlier index, so definitions do not pile up with
    // each click.
    EXPECT_EQ(ds.IndexDefs().size(), 1u);
    ClearSortMarkers(ds);
    EXPECT_EQ(ds.FieldByName("NO")->DisplayLabel(), "No.");
    // The checks above do not end the test when they fail, so this line is still reached and no
    // pointer to names stays behind.
    TLookupRegistry::Instance().Unregister("CUST_ID_LOOKUP_CDS");
}
