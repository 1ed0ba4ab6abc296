// Only the outlines of the handset and the console show, on every desktop: on a plain X server
// (Xvfb, no compositor), where the window's shape cuts it, and under a compositor that shows
// windows whole, weston nested in that X server, with the program through XWayland and natively
// on Wayland. The pixels are read from the outer X server, as the user sees them; xdotool on it
// is the user, a pseudo-terminal the device.

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "pty_device.h"
#include "weston_session.h"
#include "x_session.h"

#include "ui/console_layout.h"
#include "ui/handset_layout.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

XSession *g_session = nullptr;

enum class Desktop { PlainX, XWayland, Wayland };

} // namespace

Q_DECLARE_METATYPE(Desktop)

namespace {

// A skin as the user should see it on the screen.
struct Skin {
    QImage picture;  // the 96-dpi drawing, as Qt reads it
    QRegion outline;
    QRegion covered;  // painted by controls over the picture: its pixels are not the picture's
    QSize windowSize;

    static Skin make(const SkinPicture &picture, const QRegion &covered, QSize windowSize)
    {
        const QImage image = picture.image().convertToFormat(QImage::Format_RGB32);
        return {image, skinRegion(skinBands(image, SkinPictures::Background)), covered, windowSize};
    }
    static Skin handset()
    {
        return make(SkinPictures::handset(), QRegion(HandsetLayout::LampRect), HandsetLayout::WindowSize);
    }
    static Skin console()
    {
        return make(SkinPictures::console(), QRegion(ConsoleLayout::ScreenRect), ConsoleLayout::WindowSize);
    }
    // Points of the window outside the outline: the corners of the outline's bounding box and of
    // the window.
    QList<QPoint> cornersOutside() const
    {
        const QRect box = outline.boundingRect();
        const QRect window(QPoint(), windowSize);
        QList<QPoint> corners;
        for (const QRect &rect : {box, window}) {
            for (const QPoint corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
                if (!outline.contains(corner))
                    corners.append(corner);
            }
        }
        return corners;
    }
    // Points of the picture that show on screen, a few pixels apart.
    QList<QPoint> shownSamples() const
    {
        QList<QPoint> samples;
        const QRegion shown = outline - covered;
        for (int y = 0; y < picture.height(); y += 5) {
            for (int x = 0; x < picture.width(); x += 5) {
                if (shown.contains(QPoint(x, y)))
                    samples.append(QPoint(x, y));
            }
        }
        return samples;
    }
};

// Windows over what the screen showed before them, bottom to top, each at its place.
struct Scene {
    QImage beneath;
    QList<std::pair<QPoint, const Skin *>> windows;

    // The colour the screen must show there; none where a control's pixels show.
    std::optional<QRgb> expected(QPoint at) const
    {
        for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
            const QPoint inside = at - window->first;
            const Skin &skin = *window->second;
            if (!skin.outline.contains(inside))
                continue;
            if (skin.covered.contains(inside))
                return std::nullopt;
            return skin.picture.pixel(inside);
        }
        return beneath.rect().contains(at) ? std::optional(beneath.pixel(at)) : std::nullopt;
    }

    // The first of the points (on the screen) that shows another colour than it must, described;
    // empty when all show theirs.
    QString mismatch(const QImage &screen, const QList<QPoint> &points) const
    {
        for (const QPoint at : points) {
            const std::optional<QRgb> colour = expected(at);
            if (!colour)
                continue;
            if (!screen.rect().contains(at))
                return u"(%1, %2) lies off the screen"_s.arg(at.x()).arg(at.y());
            if (screen.pixel(at) != *colour) {
                return u"(%1, %2) shows #%3 instead of #%4"_s.arg(at.x()).arg(at.y())
                    .arg(uint(screen.pixel(at) & 0xffffff), 6, 16, QChar(u'0'))
                    .arg(uint(*colour & 0xffffff), 6, 16, QChar(u'0'));
            }
        }
        return {};
    }
};

QList<QPoint> translated(const QList<QPoint> &points, QPoint by)
{
    QList<QPoint> moved;
    for (const QPoint point : points)
        moved.append(point + by);
    return moved;
}

// Where the skin's window shows on the screen, found by its picture: the compositor places
// windows as it likes.
std::optional<QPoint> findSkin(const QImage &screen, const Skin &skin)
{
    const QList<QPoint> samples = skin.shownSamples();
    const auto matchesAt = [&](QPoint origin) {
        for (const QPoint sample : samples) {
            if (screen.pixel(origin + sample) != skin.picture.pixel(sample))
                return false;
        }
        return true;
    };
    for (int y = 0; y + skin.picture.height() <= screen.height(); ++y) {
        for (int x = 0; x + skin.picture.width() <= screen.width(); ++x) {
            if (matchesAt(QPoint(x, y)))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// The visible windows of the process on the X display, as xdotool finds them.
QStringList visibleWindows(const QString &display, qint64 pid)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
    if (!xdotool.waitForFinished(ProgramWaits::Client))
        return {};
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Whether the desktop shows its background alone in the area: no window left over from before.
bool showsBackgroundOnly(const QImage &desktop, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (desktop.pixel(x, y) != WestonSession::Background)
                return false;
        }
    }
    return true;
}

QByteArray devicesSection(const PtyDevice &device)
{
    return "[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + '\n';
}

constexpr QPoint BodyPoint{90, 175};  // on the handset's black body, away from every key
constexpr QPoint Key5{90, 233};       // the centre of key 5

// The outer screen, in full.
QImage screenPixels()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// A window under the program's, in the backdrop's colour.
class Backdrop : public QWidget {
public:
    Backdrop()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor::fromRgb(WestonSession::Background));
        setPalette(colours);
        setAutoFillBackground(true);
        setGeometry(0, 0, 1000, 800);
    }
};

} // namespace

class DesktopOutlineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void onlyTheOutlinesShow_data();
    void onlyTheOutlinesShow();
    void exitOnWaylandKeepsThePosition();

private:
    // The program copied with its settings, started on the desktop.
    bool start(Desktop desktop, const ProgramCopy &program, ProgramRun &run);
    // Where the desktop shows on the outer screen: weston's output, or the whole screen.
    QRect desktopArea(Desktop desktop) const;
    QImage desktopPixels(Desktop desktop) const;
    void click(Desktop desktop, QPoint at, int button = 1) const;
    // Opens the handset's menu with a right press at the point and chooses an entry with the
    // keys; false if it did not open.
    bool chooseFromMenu(Desktop desktop, qint64 pid, QPoint at, const QStringList &keys) const;

    std::unique_ptr<WestonSession> m_weston;
};

void DesktopOutlineTest::initTestCase()
{
    KALVENTO_REQUIRE_X_SESSION(*g_session);
    m_weston = std::make_unique<WestonSession>(*g_session);
    m_weston->start();
}

void DesktopOutlineTest::cleanupTestCase()
{
    m_weston.reset();
}

bool DesktopOutlineTest::start(Desktop desktop, const ProgramCopy &program, ProgramRun &run)
{
    if (!program.isValid())
        return false;
    switch (desktop) {
    case Desktop::PlainX:
        return startOnDisplay(*g_session, run);
    case Desktop::XWayland:
        run.useDisplay(m_weston->xwaylandDisplay());
        run.setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        break;
    case Desktop::Wayland:
        run.useWaylandDisplay(m_weston->waylandDisplay());
        break;
    }
    return run.start();
}

QRect DesktopOutlineTest::desktopArea(Desktop desktop) const
{
    return desktop == Desktop::PlainX ? QGuiApplication::primaryScreen()->geometry() : m_weston->outputGeometry();
}

QImage DesktopOutlineTest::desktopPixels(Desktop desktop) const
{
    return desktop == Desktop::PlainX ? screenPixels() : m_weston->outputPixels();
}

void DesktopOutlineTest::click(Desktop desktop, QPoint at, int button) const
{
    g_session->click(desktopArea(desktop).topLeft() + at, button);
}

bool DesktopOutlineTest::chooseFromMenu(Desktop desktop, qint64 pid, QPoint at, const QStringList &keys) const
{
    // An X11 program's menu is a window of its own. Natively it is found by its pixels: it opens
    // at the press, down and to the right of it, in the style's light colour.
    const QString display = desktop == Desktop::PlainX ? g_session->display() : m_weston->xwaylandDisplay();
    const QPoint onMenu = at + QPoint(30, 8);
    const QRgb before = desktopPixels(desktop).pixel(onMenu);
    const qsizetype windowsBefore = desktop == Desktop::Wayland ? 0 : visibleWindows(display, pid).size();
    const auto opened = [&] {
        if (desktop == Desktop::Wayland)
            return desktopPixels(desktop).pixel(onMenu) != before;
        return visibleWindows(display, pid).size() > windowsBefore;
    };
    const QPoint pressed = desktopArea(desktop).topLeft() + at;
    g_session->xdotool({u"mousemove"_s, QString::number(pressed.x()), QString::number(pressed.y()),
                        u"mousedown"_s, u"3"_s});
    const bool shown = QTest::qWaitFor(opened, ProgramWaits::WindowChange);
    g_session->xdotool({u"mouseup"_s, u"3"_s});
    if (!shown)
        return false;
    g_session->xdotool(QStringList{u"key"_s, u"--delay"_s, u"100"_s} + keys);
    return true;
}

void DesktopOutlineTest::onlyTheOutlinesShow_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::newRow("plain X") << Desktop::PlainX;
    QTest::newRow("weston, through XWayland") << Desktop::XWayland;
    QTest::newRow("weston, natively") << Desktop::Wayland;
}

void DesktopOutlineTest::onlyTheOutlinesShow()
{
    QFETCH(Desktop, desktop);
    const bool plainX = desktop == Desktop::PlainX;
    if (!plainX)
        KALVENTO_REQUIRE_WESTON_SESSION(*m_weston);
    // On the plain X server a window of the backdrop's colour lies beneath, as weston's
    // background lies beneath the windows there.
    Backdrop backdrop;
    if (plainX) {
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    } else {
        m_weston->movePointerAway();
    }
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=120\nTop=80\n");
    ProgramRun run(program.executable());
    // Weston's pointer stays drawn in the output's bottom-right corner.
    const QRect bare = plainX ? backdrop.geometry() : QRect(QPoint(), WestonSession::OutputSize - QSize(48, 48));
    QTRY_VERIFY_WITH_TIMEOUT(showsBackgroundOnly(desktopPixels(desktop), bare), ProgramWaits::WindowChange);
    const QImage empty = desktopPixels(desktop);
    QVERIFY(start(desktop, program, run));

    // The handset shows, found by its picture; on the plain X server where it was left.
    const Skin handset = Skin::handset();
    std::optional<QPoint> handsetAt;
    QTRY_VERIFY_WITH_TIMEOUT((handsetAt = findSkin(desktopPixels(desktop), handset)), ProgramWaits::Start);
    if (plainX)
        QCOMPARE(*handsetAt, QPoint(120, 80));
    Scene scene{empty, {{*handsetAt, &handset}}};
    // Every pixel of the window on the plain X server: its shape is what it was; the corners
    // under a compositor, where the pointer's picture may show elsewhere.
    QList<QPoint> handsetPoints = translated(handset.cornersOutside(), *handsetAt);
    if (plainX) {
        handsetPoints.clear();
        for (int y = 0; y < handset.windowSize.height(); ++y) {
            for (int x = 0; x < handset.windowSize.width(); ++x)
                handsetPoints.append(*handsetAt + QPoint(x, y));
        }
    }
    QString wrong = scene.mismatch(desktopPixels(desktop), handsetPoints);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // A click on a key area sends its frame.
    click(desktop, *handsetAt + Key5);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x05", 3));

    // "Show DEBUG" from the menu: the console shows its outline alone, over what was there
    // (under XWayland weston draws a shadow around each window's rectangle, beneath the others).
    // The pointer stays in weston's output until the menu has done its work: leaving it takes
    // the keyboard from weston, which closes an X11 program's menu as it opens. Where it points
    // weston draws it, so that spot is not compared.
    const QPoint menuPoint = *handsetAt + BodyPoint;
    if (!plainX)
        m_weston->moveMouse(menuPoint);
    const QRect pointerPicture(menuPoint - QPoint(8, 8), QSize(48, 48));
    const QImage withHandset = desktopPixels(desktop);
    QVERIFY(chooseFromMenu(desktop, run.pid(), menuPoint, {u"Down"_s, u"Down"_s, u"Return"_s}));
    if (!plainX)
        m_weston->movePointerAway();
    const Skin console = Skin::console();
    std::optional<QPoint> consoleAt;
    QTRY_VERIFY_WITH_TIMEOUT((consoleAt = findSkin(desktopPixels(desktop), console)), ProgramWaits::WindowChange);
    if (plainX)
        QCOMPARE(*consoleAt, QPoint(120, 80) + ConsoleLayout::OffsetFromHandset);
    scene.beneath = withHandset;
    scene.windows = {{*consoleAt, &console}};
    QList<QPoint> consolePoints = translated(console.cornersOutside(), *consoleAt);
    if (plainX) {
        consolePoints.clear();
        for (int y = 0; y < console.windowSize.height(); ++y) {
            for (int x = 0; x < console.windowSize.width(); ++x)
                consolePoints.append(*consoleAt + QPoint(x, y));
        }
    }
    if (!plainX)
        consolePoints.removeIf([&](QPoint point) { return pointerPicture.contains(point); });
    // The windows beneath repaint where the menu was.
    QTRY_VERIFY2((wrong = scene.mismatch(desktopPixels(desktop), consolePoints)).isEmpty(), qPrintable(wrong));
}

void DesktopOutlineTest::exitOnWaylandKeepsThePosition()
{
    // Natively the program cannot know where its window lies; "Exit" leaves the position the
    // X11 session saved.
    KALVENTO_REQUIRE_WESTON_SESSION(*m_weston);
    m_weston->movePointerAway();
    PtyDevice device;
    QVERIFY(device.isValid());
    const QByteArray position = "[Form]\nLeft=120\nTop=80\n";
    const ProgramCopy program(devicesSection(device) + position);
    ProgramRun run(program.executable());
    QVERIFY(start(Desktop::Wayland, program, run));
    const Skin handset = Skin::handset();
    std::optional<QPoint> handsetAt;
    QTRY_VERIFY_WITH_TIMEOUT((handsetAt = findSkin(m_weston->outputPixels(), handset)), ProgramWaits::Start);

    // "Exit" from the handset's menu, the last entry.
    QVERIFY(chooseFromMenu(Desktop::Wayland, run.pid(), *handsetAt + BodyPoint, {u"Up"_s, u"Return"_s}));
    QVERIFY(run.endedInOrder());
    // The port chosen at the start was written beside the position, so the file took writes.
    QCOMPARE(program.settings(), devicesSection(device) + position + "\n[Port]\nCOM=1\n");
}

KALVENTO_X11_TEST_MAIN_WITH_AREA(DesktopOutlineTest, g_session, XSession::NotificationArea::None)

#include "tst_desktop_outline.moc"
