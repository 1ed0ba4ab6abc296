/*
 * Starts weston as a window on an outer X display and checks it in stages: the tools are found,
 * weston.ini is written, the process starts, the log names the XWayland display while the socket
 * exists, the output window is found at OutputSize, and the background shows in the output's
 * pixels. Only the last stage sets m_waylandDisplay, so isRunning() holds only for a session that
 * passed every stage. Mouse and keys go through the outer session's xdotool, with output points
 * shifted by the output window's top-left. Pictures are grabbed from that rectangle of the test
 * application's screen.
 */
#include "weston_session.h"

#include "program_waits.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Name of the Wayland socket in the private runtime folder; start() passes it to weston and waits
// for a file of that name.
constexpr auto SocketName = "kalvento-test";

QString hexColour(QRgb colour)
{
    // Six hex digits of red, green and blue behind an opaque alpha byte, as background-color gets
    // it in weston.ini: Background, qRgb(0xf0, 0xe6, 0x8c), gives "0xfff0e68c".
    return u"0xff%1"_s.arg(uint(colour & 0xffffffu), 6, 16, QChar(u'0'));
}

} // namespace

WestonSession::~WestonSession()
{
    endProcess(m_weston);
}

bool WestonSession::fail(const QString &why)
{
    m_failure = why;
    // The reason comes first and the log's last 2000 characters follow it, since weston's standard
    // output and error go to the null device and only the --log file keeps what it says.
    const QString log = logText();
    if (!log.isEmpty())
        m_failure += u"; weston's log ends:\n"_s + log.right(2000);
    return false;
}

QString WestonSession::logText() const
{
    QFile log(m_folder.filePath(u"weston.log"_s));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

bool WestonSession::start()
{
    // Both must be on the PATH, because weston runs with --xwayland.
    for (const auto &[program, package] : {std::pair(u"weston"_s, u"weston"_s), std::pair(u"Xwayland"_s, u"xwayland"_s)}) {
        if (const QString missing = missingTool(program, package); !missing.isEmpty())
            return fail(missing);
    }
    if (!m_folder.isValid() || !m_runtimeFolder.isValid())
        return fail(u"no temporary folder for weston"_s);

    // No panel, no lock screen, no fading: nothing on the output but the background and the
    // programs' windows.
    QFile config(m_folder.filePath(u"weston.ini"_s));
    const QByteArray settings = "[shell]\nbackground-color=" + hexColour(Background).toLatin1()
        + "\npanel-position=none\nlocking=false\nanimation=none\nclose-animation=none\n"
          "startup-animation=none\nfocus-animation=none\n";
    // A short write also counts as failure, so weston never reads a cut-off configuration.
    if (!config.open(QIODevice::WriteOnly) || config.write(settings) != settings.size())
        return fail(u"weston.ini cannot be written"_s);
    // Closing flushes the file before weston is started and reads it.
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The X11 backend opens its window on the outer display, and the socket goes to the private
    // runtime folder; dropping the Wayland variables keeps any Wayland display in the test's own
    // environment away from weston.
    environment.insert(u"DISPLAY"_s, m_outer.display());
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeFolder.path());
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"WAYLAND_SOCKET"_s);
    m_weston.setProcessEnvironment(environment);
    m_weston.setStandardOutputFile(QProcess::nullDevice());
    m_weston.setStandardErrorFile(QProcess::nullDevice());
    // The pixman renderer: Xvfb has no GL worth the name.
    m_weston.start(u"weston"_s, {u"--backend=x11-backend.so"_s, u"--use-pixman"_s, u"--xwayland"_s,
                                 u"--socket=%1"_s.arg(QLatin1StringView(SocketName)),
                                 u"--width=%1"_s.arg(OutputSize.width()), u"--height=%1"_s.arg(OutputSize.height()),
                                 u"--idle-time=0"_s, u"--config=%1"_s.arg(config.fileName()),
                                 u"--log=%1"_s.arg(m_folder.filePath(u"weston.log"_s))});
    if (!m_weston.waitForStarted())
        return fail(u"weston cannot be started"_s);

    // The xwayland module takes an X display number of its own (the first free one) and says
    // which in the log, before it starts the shell.
    const QString socket = QDir(m_runtimeFolder.path()).filePath(QLatin1StringView(SocketName));
    // Static, so the pattern is compiled once; it captures the display name, e.g. ":1".
    static const QRegularExpression listening(uR"(xserver listening on display (:\d+))"_s);
    QRegularExpressionMatch display;
    const bool up = QTest::qWaitFor([&] {
        display = listening.match(logText());
        // Also true once weston has exited, which ends the wait at once instead of after
        // ProgramWaits::Start; the check after the wait tells the two cases apart.
        return (display.hasMatch() && QFile::exists(socket)) || m_weston.state() == QProcess::NotRunning;
    }, ProgramWaits::Start);
    if (!up || m_weston.state() == QProcess::NotRunning)
        return fail(u"weston did not come up"_s);
    m_xwaylandDisplay = display.captured(1);

    // --sync makes xdotool wait until a visible window of weston's class exists; only the first of
    // the listed ids is used.
    const QString window = m_outer.xdotool({u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--class"_s, u"^Weston Compositor$"_s})
                               .section(u'\n', 0, 0);
    const std::optional<QRect> output = window.isEmpty() ? std::nullopt : m_outer.geometry(window);
    // The size must be exactly 900 by 760, since outputPixels() and the point shifts rely on
    // m_output covering the output and nothing more.
    if (!output || output->size() != OutputSize)
        return fail(u"weston's output window is not on the X display"_s);
    m_output = *output;

    // The shell draws the background once its client runs.
    movePointerAway();
    const auto backgroundShown = [this] {
        const QImage pixels = outputPixels();
        // Not the bottom-right corner, where the pointer was left.
        for (const QPoint at : {QPoint(0, 0), QPoint(pixels.width() - 1, 0), QPoint(0, pixels.height() - 1),
                                QPoint(pixels.width() / 2, pixels.height() / 2)}) {
            // A null grab counts as not shown yet. On the 900 by 760 output the points are (0,0),
            // (899,0), (0,759) and (450,380).
            if (pixels.isNull() || pixels.pixel(at) != Background)
                return false;
        }
        return true;
    };
    if (!QTest::qWaitFor(backgroundShown, ProgramWaits::Start))
        return fail(u"weston's shell did not show its background"_s);
    m_waylandDisplay = socket;
    return true;
}

QImage WestonSession::outputPixels() const
{
    // Window id 0 grabs from the whole screen of the test's application. RGB32 makes pixel()
    // return opaque values that compare equal to Background.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, m_output.x(), m_output.y(), m_output.width(), m_output.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void WestonSession::click(QPoint inOutput, int button) const
{
    // Output points become outer-display points by adding the window's top-left: with the output
    // at (10,30), point (5,5) is clicked at (15,35).
    m_outer.click(m_output.topLeft() + inOutput, button);
}

void WestonSession::moveMouse(QPoint inOutput) const
{
    const QPoint at = m_output.topLeft() + inOutput;
    m_outer.xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

void WestonSession::movePointerAway() const
{
    // Weston keeps drawing its pointer where the pointer left the output: first into the
    // bottom-right corner, where no window reaches and the picture is cut off.
    const QPoint corner = m_output.bottomRight();
    // bottomRight() is the output's last pixel (x + width - 1), so the first move lands on the
    // output and the second leaves it by 20 pixels each way.
    const QPoint away = corner + QPoint(20, 20);
    m_outer.xdotool({u"mousemove"_s, QString::number(corner.x()), QString::number(corner.y()),
                     u"mousemove"_s, QString::number(away.x()), QString::number(away.y())});
}

void WestonSession::keys(const QStringList &names) const
{
    // The keys go to the focused window of the outer display, 80 ms apart.
    m_outer.xdotool(QStringList{u"key"_s, u"--delay"_s, u"80"_s} + names);
}
