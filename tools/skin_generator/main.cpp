// skin_generator: draws Kalvento's pictures.
//
//   cmake --build build-skin --target skin_generator
//   build-skin/tools/skin_generator/skin_generator ui/pictures
//
// writes handset.png, console.png, lamp_open.png, lamp_closed.png, tray.ico and main.ico into the
// given folder, then checks the skin outlines against the layout the program relies on and exits
// non-zero when one is off. The pictures are committed; run this only to change them.

#include "console_painter.h"
#include "handset_painter.h"
#include "ico_file.h"
#include "icon_painter.h"
#include "lamp_painter.h"
#include "paint_kit.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Reads a written skin back and checks the bands the program will derive from it: their number,
// and every band the layout depends on. Prints what differs; returns whether all matched.
bool checkOutline(const QString &file, qsizetype expectedCount, const QList<SkinBand> &expected,
                  QTextStream &err)
{
    const QList<SkinBand> bands = skinBands(QImage(file), SkinPictures::Background);
    bool ok = true;
    if (bands.size() != expectedCount) {
        err << file << ": " << bands.size() << " bands, expected " << expectedCount << '\n';
        ok = false;
    }
    for (const SkinBand &band : expected) {
        if (!bands.contains(band)) {
            err << file << ": no band rows " << band.firstRow << '-' << band.lastRow << " columns "
                << band.firstColumn << '-' << band.lastColumn << '\n';
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);

    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: skin_generator <output folder>\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << '\n';
        return 1;
    }
    if (!PaintKit::loadFonts()) {
        err << "DejaVu Sans not found under /usr/share/fonts/truetype/dejavu\n";
        return 1;
    }

    const QImage handset = paintHandset();
    if (!handset.save(out.filePath(u"handset.png"_s))) {
        err << "cannot write handset.png\n";
        return 1;
    }
    if (!paintConsole().save(out.filePath(u"console.png"_s))) {
        err << "cannot write console.png\n";
        return 1;
    }
    if (!paintLamp(OpenLamp).save(out.filePath(u"lamp_open.png"_s))
        || !paintLamp(ClosedLamp).save(out.filePath(u"lamp_closed.png"_s))) {
        err << "cannot write the lamps\n";
        return 1;
    }

    // The tray icon loses only its two right-hand corner pixels; the main icon three pixels at
    // each corner, the corner and its neighbours along both edges.
    const QImage icon = paintIcon();
    const QList<QPoint> trayCorners{{31, 0}, {31, 31}};
    QList<QPoint> mainCorners;
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) {
        const int inwardX = corner.x() == 0 ? 1 : -1;
        const int inwardY = corner.y() == 0 ? 1 : -1;
        mainCorners << corner << corner + QPoint(inwardX, 0) << corner + QPoint(0, inwardY);
    }
    for (const auto &[name, corners] : {std::pair{u"tray.ico"_s, trayCorners},
                                        std::pair{u"main.ico"_s, mainCorners}}) {
        QFile file(out.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(icoFile(icon, corners)) != 3262) {
            err << "cannot write " << name << '\n';
            return 1;
        }
    }

    const bool handsetOk = checkOutline(
        out.filePath(u"handset.png"_s), 115,
        {{1, 1, 79, 100}, {2, 2, 73, 107}, {3, 3, 67, 112}, {10, 10, 47, 132}, {20, 20, 31, 149},
         {30, 30, 20, 159}, {44, 45, 10, 170}, {72, 96, 1, 178}, {127, 127, 11, 169},
         {128, 149, 11, 168}, {241, 261, 16, 163}, {373, 383, 22, 157}, {390, 390, 29, 149},
         {395, 395, 51, 129}, {396, 396, 60, 120}, {397, 397, 73, 110}},
        err);
    const bool consoleOk = checkOutline(out.filePath(u"console.png"_s), 5,
                                        {{5, 5, 7, 354}, {6, 270, 6, 357}, {271, 271, 7, 355},
                                         {272, 276, 21, 342}, {277, 277, 22, 341}},
                                        err);
    return handsetOk && consoleOk ? 0 : 1;
}
