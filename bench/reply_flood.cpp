// How much the program spends absorbing a flood of reply lines: the device (a pseudo-terminal)
// writes N lines of 40 characters and CR LF as fast as the pty takes them while the console is
// shown; measured until the console holds the last line. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//     build/bench/bench_reply_flood [lines]        (default 100000)

#include "app/application.h"
#include "numbered_flood.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

double cpuMilliseconds()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    ProgramFixture::handInSettingsPath();
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

    PtyDevice device;
    ProgramFixture::writeSettings(ProgramFixture::devicesSection({{1, device.portPath()}}));
    ProgramFixture::createForms();
    Form1->show();
    Form2->ShowConsole();

    const QByteArray flood = numberedFlood(lines);
    const QString last = u"<=A"_s + QString::number(lines - 1).rightJustified(7, u'0') + u" abcdefghijklmnopqrstuvwxyz01234"_s;
    QElapsedTimer wall;
    qint64 longestEventGap = 0;
    qint64 lastTick = 0;
    QTimer ticker;  // the longest gap between its ticks is the longest the GUI was unresponsive
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = wall.elapsed();
        longestEventGap = std::max(longestEventGap, now - lastTick);
        lastTick = now;
        const ConsoleView *console = Form2->RichEdit1;
        if (console->lineCount() > 0 && console->line(console->lineCount() - 1) == last)
            application.exit(0);
    });

    const double cpuBefore = cpuMilliseconds();
    wall.start();
    ticker.start();
    std::thread writer([&] {
        if (!device.send(flood))
            QMetaObject::invokeMethod(&application, [&] { application.exit(1); });
    });
    if (application.exec() != 0) {
        writer.join();
        std::fprintf(stderr, "The flood could not be written to the device\n");
        return 1;
    }
    const double cpu = cpuMilliseconds() - cpuBefore;
    writer.join();

    std::printf("%d lines: %.0f ms wall, %.0f ms CPU (program and writer), longest GUI stall %lld ms, "
                "console holds %d lines\n",
                lines, double(wall.elapsed()), cpu, longestEventGap,
                Form2->RichEdit1->lineCount());
    ProgramFixture::destroyForms();
    ProgramFixture::removeSettings();
    return 0;
}
