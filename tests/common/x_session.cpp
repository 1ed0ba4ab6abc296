/*
 * Runs the helper programs of a private X display: Xvfb, trayer when asked for, openbox on
 * request, and short runs of xdotool, xprop and xclip. Every run gets DISPLAY set to m_display,
 * which start() fills, so start() must succeed before the other methods are of use. Mouse and
 * window queries all go through run(), which waits at most ten seconds and returns only standard
 * output. endProcess() and startedProcessLine() also serve other sessions that start helpers, such
 * as WestonSession's weston.
 */
#include "x_session.h"

#include "program_waits.h"

#include <QDeadlineTimer>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

void endProcess(QProcess &process)
{
    // A process that never started or has already ended needs nothing.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // terminate() asks with SIGTERM and kill() forces the end after three seconds; the final wait
    // lets the process end before its QProcess goes.
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

std::optional<QByteArray> startedProcessLine(QProcess &process)
{
    const QDeadlineTimer deadline(ProgramWaits::Start);
    // waitForReadyRead() may return with only part of a line, so it is called again until a whole
    // line is there, all within one deadline.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    return process.readLine().trimmed();
}

XSession::~XSession()
{
    // trayer is a client of the display, so it ends before Xvfb.
    endProcess(m_trayer);
    endProcess(m_xvfb);
}

bool XSession::start()
{
    for (const auto &[program, package] : {std::pair(u"Xvfb"_s, u"xvfb"_s), std::pair(u"trayer"_s, u"trayer"_s),
                                            std::pair(u"xdotool"_s, u"xdotool"_s)}) {
        // trayer is only required when this session is to start it.
        if (program == u"trayer"_s && m_area != NotificationArea::Trayer)
            continue;
        if (const QString missing = missingTool(program, package); !missing.isEmpty())
            return fail(missing);
    }

    // Xvfb finds a free display itself and names it on its standard output once it takes
    // connections (-displayfd).
    m_xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd 1 makes Xvfb write its display number to standard output, which is kept for
    // reading while errors are forwarded; -nolisten tcp keeps the display local.
    m_xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s});
    if (!m_xvfb.waitForStarted())
        return fail(u"Xvfb cannot be started"_s);
    const std::optional<QByteArray> displayNumber = startedProcessLine(m_xvfb);
    if (!displayNumber)
        return fail(u"Xvfb did not come up"_s);
    bool isNumber = false;
    // The trimmed line, e.g. "3", becomes ":3"; a line that is not a number ends the start.
    const int number = displayNumber->toInt(&isNumber);
    if (!isNumber)
        return fail(u"Xvfb named no display"_s);
    m_display = u":%1"_s.arg(number);

    // Without trayer, the session runs as soon as Xvfb has named its display.
    if (m_area != NotificationArea::Trayer)
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_display);
    m_trayer.setProcessEnvironment(environment);
    m_trayer.setStandardOutputFile(QProcess::nullDevice());
    m_trayer.setStandardErrorFile(QProcess::nullDevice());
    m_trayer.start(u"trayer"_s, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                                  u"pixel"_s, u"--width"_s, u"120"_s, u"--height"_s, u"24"_s});
    if (!m_trayer.waitForStarted())
        return fail(u"trayer cannot be started"_s);
    // trayer owns the tray selection once its window is mapped; xdotool waits for that.
    if (xdotool({u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(m_trayer.processId())}).isEmpty())
        return fail(u"trayer did not come up"_s);
    return true;
}

bool XSession::fail(const QString &why)
{
    m_failure = why;
    return false;
}

QString XSession::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program still running after ten seconds is killed, and the caller gets an empty text, as
    // if it had printed nothing.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Only standard output is returned; what the program writes to its error channel is read by
    // nobody.
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool XSession::startWindowManager(QProcess &process) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_display);
    process.setProcessEnvironment(environment);
    process.start(u"openbox"_s, {u"--sm-disable"_s});
    if (!process.waitForStarted())
        return false;
    // It manages the screen once it names itself on the root window.
    return QTest::qWaitFor(
            [this] {
                // Each poll runs xprop once; its output names a window id only once the root
                // window carries the property.
                return run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}).contains(u"window id"_s);
            },
            ProgramWaits::Start);
}

QString XSession::xdotool(const QStringList &arguments) const
{
    // Trimmed, so a single window id comes without its newline.
    return run(u"xdotool"_s, arguments).trimmed();
}

void XSession::click(QPoint at, int button) const
{
    // One xdotool run both moves and clicks, so the click lands at the point just reached.
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, QString::number(button)});
}

void XSession::drag(QPoint from, QPoint to) const
{
    // Through a point halfway, as a hand moves.
    const QPoint halfway = (from + to) / 2;
    xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s,
             u"mousemove"_s, QString::number(halfway.x()), QString::number(halfway.y()),
             u"mousemove"_s, QString::number(to.x()), QString::number(to.y()), u"mouseup"_s, u"1"_s});
}

QString XSession::clipboard() const
{
    return run(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
}

QStringList XSession::visibleWindows(qint64 pid) const
{
    // SkipEmptyParts turns empty output into an empty list rather than a list with one empty name.
    return xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)}).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QRect> XSession::geometry(const QString &window) const
{
    const QString shell = xdotool({u"getwindowgeometry"_s, u"--shell"_s, window});
    QRect rect;
    int found = 0;
    // Each line reads KEY=value: "X=10", "Y=20", "WIDTH=300" and "HEIGHT=200" give QRect(10, 20,
    // 300, 200), and lines with other keys are passed over.
    for (const QString &line : shell.split(u'\n')) {
        const QString key = line.section(u'=', 0, 0);
        const int value = line.section(u'=', 1).toInt();
        if (key == u"X"_s) { rect.moveLeft(value); ++found; }
        if (key == u"Y"_s) { rect.moveTop(value); ++found; }
        if (key == u"WIDTH"_s) { rect.setWidth(value); ++found; }
        if (key == u"HEIGHT"_s) { rect.setHeight(value); ++found; }
    }
    // If any of the four keys is missing, as with the empty output of a failed run, the result is
    // nothing.
    return found == 4 ? std::optional(rect) : std::nullopt;
}
