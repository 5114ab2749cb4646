// The template designer: selecting a template of 300 fields until its page is painted, against
// creating and painting 300 plain QLabels with the same texts, fonts and places; and 1 000 drag
// movements of a field with their row writes, against 1 000 bare prepared UPDATEs of the same row.
// The "ratio" counters are the figures to read.
#include "core/uDmMain.h"
#include "core/uLibProc.h"
#include "core/ui/uApplication.h"
#include "records/uTreeView.h"
#include "templates/ui/uDesignSurface.h"
#include "templates/ui/uDoTemplate.h"
#include "tests/common/TestSupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {
constexpr int Fields = 300;
constexpr int Moves = 1000;
constexpr int InvoiceNode = 32, ReceiptNode = 33;
TdmMain* g_dm = nullptr;
TfmDoTemplate* g_fm = nullptr;

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

// Templates 1 and 2 get 300 placed fields in its three bands, fonts varied as real layouts vary them.
void fill(TdmMain& dm) {
    QSqlQuery q(dm.SQLConn_Main());
    q.exec("DELETE FROM SO_DOTEMPLATEFIELD");
    // Labels against labels: no background picture behind them.
    q.exec("UPDATE SO_DOTEMPLATE SET PRINTIMG=0");
    for (int tmpl : {1, 2})
    q.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                          "INSERT INTO SO_DOTEMPLATEFIELD (SO_DOTEMPLATE_ID, GROUPNAME, ORDERINGROUP, TITLE, DATASET, "
                          "DATATABLE, DATAFIELD, VISIBLE, SPACE, FONTNAME, FONTSTYLE, FONTCOLOR, FONTSIZE, \"LEFT\", TOP, "
                          "WIDTH, HEIGHT, WORDWRAP, RIGHTADJ) VALUES (%2, CASE MOD(:I, 3) WHEN 0 THEN 'Header' WHEN 1 THEN "
                          "'Detail' ELSE 'Footer' END, :I, 'Field number ' || :I, 'System', NULL, 'DATE', 1, 0, "
                          "CASE MOD(:I, 2) WHEN 0 THEN 'Arial' ELSE 'Times New Roman' END, CASE MOD(:I, 4) WHEN 0 THEN "
                          "'Bold' ELSE 'Normal' END, 'Black', 8 + MOD(:I, 5), 10 + MOD(:I * 37, 650), MOD(:I * 13, 200), "
                          "120, 20, MOD(:I, 2), 0); I = I + 1; END END")
               .arg(Fields).arg(tmpl));
}

// The two sides run in turns within each iteration, so a machine busy with other work slows both
// alike; the ratio is reported with the times.
// Elapsed and processor time of a turn (the embedded engine works in this process).
struct TClock {
    QElapsedTimer Wall;
    qint64 Cpu0 = 0;
    static qint64 Cpu() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void start() {
        Wall.start();
        Cpu0 = Cpu();
    }
};
struct TTurns {
    qint64 Ours = 0, Bare = 0, OursCpu = 0, BareCpu = 0;
    void ours(const TClock& c) { Ours += c.Wall.nsecsElapsed(), OursCpu += TClock::Cpu() - c.Cpu0; }
    void bare(const TClock& c) { Bare += c.Wall.nsecsElapsed(), BareCpu += TClock::Cpu() - c.Cpu0; }
    void report(benchmark::State& state, int per) const {
        state.counters["ours_ms"] = double(Ours) / 1e6 / double(state.iterations()) / per;
        state.counters["bare_ms"] = double(Bare) / 1e6 / double(state.iterations()) / per;
        state.counters["ratio"] = Bare > 0 ? double(Ours) / double(Bare) : 0;
        state.counters["cpu_ratio"] = BareCpu > 0 ? double(OursCpu) / double(BareCpu) : 0;
    }
};

// Templates 1 and 2 alternately (both of 300 fields), each until its page is painted; against
// 300 QLabels of the same texts, fonts and places created on a page and painted.
void BM_Designer_SelectTemplateVs300QLabels(benchmark::State& state) {
    TfmDoTemplate& fm = *g_fm;
    QImage page(794, 1123, QImage::Format_ARGB32_Premultiplied);
    TTurns turns;
    int node = InvoiceNode;
    for (auto _ : state) {
        TClock t;
        t.start();
        node = node == InvoiceNode ? ReceiptNode : InvoiceNode;
        SelectTreeNodeById(fm.TreeView1, node);
        {
            // The whole page painted once, as the labels below are.
            QPainter p(&page);
            fm.pnSurface->render(&p);
        }
        turns.ours(t);
        settle();  // the window's own repaint of what it shows, outside the turn
        const std::vector<TDoTemplateField> fields = fm.Fields();
        t.start();
        {
            QWidget surface;
            surface.setFixedSize(794, 1123);
            for (const TDoTemplateField& f : fields) {
                auto* l = new QLabel(f.Title, &surface);
                l->setFont(FieldFont(f));
                l->setWordWrap(f.WordWrap == 1);
                l->setGeometry(f.Left.toInt(),
                               f.Top.toInt() + (f.GroupName == "Detail" ? 310 : f.GroupName == "Footer" ? 893 : 0),
                               f.Width.toInt(), f.Height.toInt());
            }
            settle();
            QPainter p(&page);
            surface.render(&p);
        }
        turns.bare(t);
    }
    turns.report(state, 1);
    state.counters["labels"] = double(fm.FLabels.size());
}
BENCHMARK(BM_Designer_SelectTemplateVs300QLabels)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// 1 000 drag movements of a field (each written to its row), in blocks of 50, against 1 000
// bare prepared UPDATEs of the same row in blocks of 50 between them.
void BM_Designer_DragVsBareUpdates(benchmark::State& state) {
    TfmDoTemplate& fm = *g_fm;
    SelectTreeNodeById(fm.TreeView1, InvoiceNode);
    settle();
    TDesignLabel* label = fm.FLabels.front();
    const qint64 id = label->FieldId();
    QSqlQuery q(g_dm->SQLConn_Main());
    q.prepare("UPDATE SO_DOTEMPLATEFIELD SET \"LEFT\"=?, TOP=?, WIDTH=?, HEIGHT=? WHERE ID=?");
    // Each bare UPDATE commits as the driver does by itself; run once first, so its first
    // transaction is not the one begun by the prepare.
    q.bindValue(0, 100);
    q.bindValue(1, 20);
    q.bindValue(2, 120);
    q.bindValue(3, 20);
    q.bindValue(4, id);
    q.exec();
    TTurns turns;
    constexpr int Block = 50;
    for (auto _ : state) {
        QPointF global(400, 400);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &down);
        int left = 100;
        for (int b = 0; b < Moves / Block; ++b) {
            // Back and forth, so the field stays inside its band.
            const double dx = b % 2 ? -1 : 1;
            TClock t;
            t.start();
            for (int i = 0; i < Block; ++i) {
                global += QPointF(dx, 0);
                QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(label, &move);
            }
            turns.ours(t);
            t.start();
            for (int i = 0; i < Block; ++i) {
                left += int(dx);
                q.bindValue(0, left);
                q.bindValue(1, 20);
                q.bindValue(2, 120);
                q.bindValue(3, 20);
                q.bindValue(4, id);
                if (!q.exec()) state.SkipWithError(qPrintable(q.lastError().text()));
            }
            turns.bare(t);
        }
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &up);
    }
    turns.report(state, Moves);
}
BENCHMARK(BM_Designer_DragVsBareUpdates)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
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
