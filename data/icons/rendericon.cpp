// Draws an SVG drawing into PNGs of the sizes given, for the desktops that
// look for those first, through Qt's own SVG reader:
//   brell_rendericon DRAWING ICON_FOLDER NAME SIZE...
// writes ICON_FOLDER/<SIZE>x<SIZE>/apps/NAME.png.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cstdio>

// Exits with 2 for wrong arguments, 1 when reading or writing fails. The first failure ends the
// run; PNGs of earlier sizes stay.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own name counts as the first argument, so five means at least one size, at
    // index 4.
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: brell_rendericon DRAWING ICON_FOLDER NAME SIZE...\n");
        return 2;
    }
    for (int at = 4; at < arguments.size(); ++at) {
        bool isNumber = false;
        const int side = arguments.at(at).toInt(&isNumber);
        if (!isNumber || side <= 0) {
            std::fprintf(stderr, "brell_rendericon: %s is no size\n", qPrintable(arguments.at(at)));
            return 2;
        }
        // A new reader for each size, as read() uses up its input; the scaled size must be set
        // before it.
        QImageReader reader(arguments.at(1), "svg");
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "brell_rendericon: %s: %s\n", qPrintable(arguments.at(1)),
                qPrintable(reader.errorString()));
            return 1;
        }
        // %2 stands twice and one arg() fills both: side 48 gives 48x48.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments.at(2)).arg(side);
        const QString path = folder + QLatin1Char('/') + arguments.at(3) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "brell_rendericon: %s cannot be written\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
