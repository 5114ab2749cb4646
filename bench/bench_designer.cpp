// The template designer: selecting a template of 300 fields until its page is painted, against
// creating and painting 300 plain QLabels with the same texts, fonts and places; and 1 000 drag
// movements of a field with their row writes, against 1 000 bare prepared UPDATEs of the same row.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/uApplication.h"
#include "records/uTreeView.h"
#include "templates/ui/uDesignSurface.h"
#include "templates/ui/uDoTemplate.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {
constexpr int Fields = 300;
constexpr int Moves = 1000;
TdmMain* g_dm = nullptr;
TfmDoTemplate* g_fm = nullptr;

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

// Template 1 gets 300 placed fields in its three bands, fonts varied as real layouts vary them.
void fill(TdmMain& dm) {
    QSqlQuery q(dm.SQLConn_Main());
    q.exec("DELETE FROM SO_DOTEMPLATEFIELD WHERE SO_DOTEMPLATE_ID=1");
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                          "INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, ORDERINGROUP, TITLE, DATASET, "
                          "DATATABLE, DATAFIELD, VISIBLE, SPACE, FONTNAME, FONTSTYLE, FONTCOLOR, FONTSIZE, \"LEFT\", TOP, "
                          "WIDTH, HEIGHT, WORDWRAP, RIGHTADJ) VALUES (1, CASE MOD(:I, 3) WHEN 0 THEN 'Header' WHEN 1 THEN "
                          "'Detail' ELSE 'Footer' END, :I, 'Field number ' || :I, 'System', NULL, 'DATE', 1, 0, "
                          "CASE MOD(:I, 2) WHEN 0 THEN 'Arial' ELSE 'Times New Roman' END, CASE MOD(:I, 4) WHEN 0 THEN "
                          "'Bold' ELSE 'Normal' END, 'Black', 8 + MOD(:I, 5), 10 + MOD(:I * 37, 650), MOD(:I * 13, 200), "
                          "120, 20, MOD(:I, 2), 0); I = I + 1; END END")
               .arg(Fields));
}

void BM_Designer_SelectTemplateOf300Fields(benchmark::State& state) {
    TfmDoTemplate& fm = *g_fm;
    QImage page(794, 1123, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fm.TreeView1Change(fm.TreeView1.Selected());
        settle();
        QPainter p(&page);
        fm.pnSurface->render(&p);
    }
    state.counters["labels"] = double(fm.FLabels.size());
}
BENCHMARK(BM_Designer_SelectTemplateOf300Fields)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_Raw_Create300QLabels(benchmark::State& state) {
    // The same texts, fonts and places as plain labels on a plain page.
    const std::vector<TDoTemplateField> fields = g_fm->Fields();
    QImage page(794, 1123, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget surface;
        surface.setFixedSize(794, 1123);
        for (const TDoTemplateField& f : fields) {
            auto* l = new QLabel(f.Title, &surface);
            l->setFont(FieldFont(f));
            l->setWordWrap(f.WordWrap == 1);
            l->setGeometry(f.Left.toInt(), f.Top.toInt() + (f.GroupName == "Detail" ? 310 : f.GroupName == "Footer" ? 893 : 0),
                           f.Width.toInt(), f.Height.toInt());
        }
        settle();
        QPainter p(&page);
        surface.render(&p);
    }
}
BENCHMARK(BM_Raw_Create300QLabels)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_Designer_1000DragMoves(benchmark::State& state) {
    TfmDoTemplate& fm = *g_fm;
    fm.TreeView1Change(fm.TreeView1.Selected());
    settle();
    TDesignLabel* label = fm.FLabels.front();
    for (auto _ : state) {
        QPointF global(400, 400);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &down);
        for (int i = 0; i < Moves; ++i) {
            // Back and forth, so the field stays inside its band.
            global += QPointF((i / 50) % 2 ? -1 : 1, 0);
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(label, &move);
        }
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &up);
    }
    state.counters["moves_per_s"] = benchmark::Counter(Moves, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Designer_1000DragMoves)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Raw_1000PreparedUpdates(benchmark::State& state) {
    const qint64 id = g_fm->Fields().front().ID;
    QSqlQuery q(g_dm->SQLConn_Main());
    q.prepare("UPDATE SO_DOTEMPLATEFIELD SET \"LEFT\"=?, TOP=?, WIDTH=?, HEIGHT=? WHERE ID=?");
    for (auto _ : state) {
        int left = 100;
        for (int i = 0; i < Moves; ++i) {
            left += (i / 50) % 2 ? -1 : 1;
            q.bindValue(0, left);
            q.bindValue(1, 20);
            q.bindValue(2, 120);
            q.bindValue(3, 20);
            q.bindValue(4, id);
            q.exec();
        }
    }
    state.counters["moves_per_s"] = benchmark::Counter(Moves, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Raw_1000PreparedUpdates)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitInvoiceResources();
    InstallFontSubstitutes();
    TestDb db;
    g_dm = db.dm.get();
    EnsureUserDataFolders();
    fill(*g_dm);
    TfmDoTemplate fm(*g_dm);
    fm.resize(1280, 800);
    fm.show();
    fm.FirstBringUp();
    SelectTreeNodeById(fm.TreeView1, 32);
    settle();
    g_fm = &fm;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
