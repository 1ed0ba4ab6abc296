// A key's frame on its way to the device, by the ways a box can be reached: a local port, a
// device behind ser2net on this machine through RFC 2217 and through raw TCP, and the bridge
// users built by hand before: socat making a local pseudo-terminal of a TCP connection to ser2net.
// For each: the time from the port's write to the frame's last byte at the device (a
// pseudo-terminal), over many frames, and the time a port takes to open.
//
//   bench_network_key_frame [frames]      (default 1000; needs ser2net and socat)
//
// Prints a Markdown table. Everything runs on this machine, on the loopback interface.

#include "link/com_port.h"
#include "pty_device.h"
#include "ser2net_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int opens = 20;

struct Timings {
    std::vector<double> microseconds;

    double quantile(double q)
    {
        if (microseconds.empty())
            return 0;
        std::sort(microseconds.begin(), microseconds.end());
        return microseconds[std::size_t(q * double(microseconds.size() - 1))];
    }
};

// Writes frames one at a time and waits for each at the device; empty when one went astray.
Timings frameTimes(TComPort &port, PtyDevice &device, int frames)
{
    Timings timings;
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        const QByteArray frame{"\x55\x08", 2};
        const QByteArray bytes = frame + char(i % 0x40);
        clock.start();
        port.ComWrite(bytes);
        if (device.receive(3) != bytes)
            return {};
        timings.microseconds.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    return timings;
}

Timings openTimes(TComPort &port)
{
    Timings timings;
    QElapsedTimer clock;
    for (int i = 0; i < opens; ++i) {
        port.ComClose();
        clock.start();
        port.ComOpen();
        timings.microseconds.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    return timings;
}

void printRow(const char *path, Timings frames, Timings open)
{
    if (frames.microseconds.empty()) {
        std::printf("| %s | frames went astray | | | | |\n", path);
        return;
    }
    const QString openText = open.microseconds.empty()
        ? u"–"_s
        : u"%1 (%2–%3)"_s.arg(open.quantile(0.5), 0, 'f', 0).arg(open.quantile(0), 0, 'f', 0).arg(open.quantile(1), 0, 'f', 0);
    std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %s |\n", path, frames.quantile(0.5), frames.quantile(0.9),
                frames.quantile(0.99), frames.quantile(1), qPrintable(openText));
}

// A port on deviceName, opened; the measurements run on it.
void measure(const char *path, const QString &deviceName, PtyDevice &device, int frames, bool reopens)
{
    TComPort port;
    port.SetDeviceResolver([deviceName](TPort) { return deviceName; });
    try {
        port.ComOpen();
        device.receiveAvailable();
        const Timings open = reopens ? openTimes(port) : Timings{};
        printRow(path, frameTimes(port, device, frames), open);
    } catch (const EComPort &failure) {
        std::printf("| %s | %s | | | | |\n", path, failure.what());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    if (!Ser2netServer::missing().isEmpty() || QStandardPaths::findExecutable(u"socat"_s).isEmpty()) {
        std::fprintf(stderr, "needs ser2net and socat (apt-get install ser2net socat)\n");
        return 1;
    }

    std::printf("%d frames of 3 bytes, one at a time: µs from ComWrite to the last byte at the device;"
                " %d opens: µs for ComOpen, median (min–max).\n\n", frames, opens);
    std::printf("| path | median | p90 | p99 | max | open |\n|---|---|---|---|---|---|\n");

    PtyDevice local;
    measure("local pseudo-terminal", local.portPath(), local, frames, true);

    PtyDevice behindRfc2217;
    Ser2netServer rfc2217(behindRfc2217.portPath(), Ser2netServer::Protocol::Rfc2217);
    if (rfc2217.start())
        measure("rfc2217:// to ser2net", rfc2217.deviceName(), behindRfc2217, frames, true);

    PtyDevice behindTcp;
    Ser2netServer tcp(behindTcp.portPath(), Ser2netServer::Protocol::RawTcp);
    if (tcp.start())
        measure("tcp:// to ser2net", tcp.deviceName(), behindTcp, frames, true);

    // The bridge by hand: socat's pseudo-terminal, a TCP connection to ser2net's raw port. It
    // ends with the port's first close, so it is opened once.
    PtyDevice behindSocat;
    Ser2netServer bridged(behindSocat.portPath(), Ser2netServer::Protocol::RawTcp);
    QTemporaryDir folder;
    const QString link = folder.filePath(u"box"_s);
    QProcess socat;
    if (bridged.start()) {
        socat.start(u"socat"_s, {u"pty,rawer,link=%1"_s.arg(link), u"tcp:127.0.0.1:%1"_s.arg(bridged.port())});
        if (QTest::qWaitFor([&] { return QFileInfo::exists(link); }, 10000))
            measure("socat pty bridge to ser2net (tcp)", link, behindSocat, frames, false);
        socat.kill();
        socat.waitForFinished();
    }
    return 0;
}
