// Renders the program's SVG icon to the PNG sizes of the desktop's icon theme at build time:
// svg2png SVG OUTDIR SIZE... writes OUTDIR/SIZExSIZE/apps/invoice.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    // Must come before QGuiApplication is built, since the platform plugin is chosen there;
    // offscreen needs no display on the build machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so the shortest valid call has four entries and the sizes
    // start at index 3.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: svg2png SVG OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (qsizetype i = 3; i < args.size(); ++i) {
        const int n = args[i].toInt();
        // toInt gives 0 for text that is not a number, so that ends the run too; sizes already
        // written stay.
        if (n <= 0) return 2;
        QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        p.end();
        // One arg(n) fills both %2 places: 48 gives OUTDIR/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(n);
        if (!QDir().mkpath(dir) || !img.save(dir + QStringLiteral("/invoice.png"))) {
            std::fprintf(stderr, "svg2png: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
