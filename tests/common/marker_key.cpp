#include "marker_key.h"

#include "client_run.h"
#include "device_responder.h"
#include "program_fixture.h"
#include "program_waits.h"
#include "pty_device.h"

#include <QTest>
#include <QtGlobal>

#include <chrono>

using namespace Qt::StringLiterals;

namespace MarkerKey {

namespace {

// Long enough for a client's work behind the marker; it only ends a wait for a frame that does
// not come.
constexpr std::chrono::milliseconds DeviceWait{ProgramWaits::Client};

} // namespace

QByteArray frame()
{
    return ProgramFixture::keyFrame(0x0a);
}

QByteArray clickAndReceive(PtyDevice &device, qsizetype bytesBefore, int area)
{
    ProgramFixture::clickKeyArea(area);
    return device.receive(bytesBefore + frame().size(), DeviceWait);
}

QList<QByteArray> clickAndAwait(DeviceResponder &responder, qsizetype framesBefore)
{
    ProgramFixture::clickKeyArea(Area);
    const auto markerCame = [&] {
        responder.readNow();
        return responder.frames().size() > framesBefore && responder.frames().back().bytes == frame();
    };
    // What came is returned whether the marker came or not: the caller's comparison tells.
    static_cast<void>(QTest::qWaitFor(markerCame, ProgramWaits::Client));
    QList<QByteArray> after;
    for (qsizetype at = framesBefore; at < responder.frames().size(); ++at)
        after.append(responder.frames().at(at).bytes);
    return after;
}

QByteArray sendAndReceive(PtyDevice &device, const QString &socketPath, const QString &remote)
{
    const ClientRun run =
        runClient(u"irsend"_s, {u"-d"_s, socketPath, u"SEND_ONCE"_s, remote, QString::fromLatin1(Name)});
    if (!run.finished || run.exitCode != 0)
        qWarning("irsend did not send the marker: %s", run.err.constData());
    return device.receive(frame().size(), DeviceWait);
}

} // namespace MarkerKey
