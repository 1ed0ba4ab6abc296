// The port's session raises the port's life in the order it happened, each event with a time in
// order with the reply lines': a key's echo comes after the lines read before its frame and before
// the device's answer to it; the close and the loss of the device come last.

#include "device_responder.h"
#include "pty_device.h"

#include "link/port_session.h"

#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

class PortSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsComeInOrderWithTheirTimes();
    void lossFollowsTheLastLines();
};

namespace {

QString sentLine(quint8 code)
{
    return u"sent %1"_s.arg(code, 2, 16, QLatin1Char('0'));
}

struct Event {
    QString what;
    qint64 time = 0;
};

// Every event the session raises, in the order raised.
class SessionJournal {
public:
    explicit SessionJournal(PortSession &session)
    {
        QObject::connect(&session, &PortSession::Opened, &m_context, [this](qint64 time) { add(u"opened"_s, time); });
        QObject::connect(&session, &PortSession::Closed, &m_context, [this](qint64 time) { add(u"closed"_s, time); });
        QObject::connect(&session, &PortSession::Lost, &m_context, [this](qint64 time) { add(u"lost"_s, time); });
        QObject::connect(&session, &PortSession::Sent, &m_context, [this](qint64 time, quint8 code) {
            add(sentLine(code), time);
        });
        QObject::connect(&session, &PortSession::LinesRead, &m_context,
                         [this](const QList<TimedLine> &lines, qint64) {
                             for (const TimedLine &line : lines)
                                 add(line.text, line.time);
                         });
    }

    const QList<Event> &events() const { return m_events; }
    QStringList whats() const
    {
        QStringList whats;
        for (const Event &event : m_events)
            whats.append(event.what);
        return whats;
    }
    bool timesInOrder() const
    {
        return std::is_sorted(m_events.cbegin(), m_events.cend(),
                              [](const Event &a, const Event &b) { return a.time < b.time; });
    }

private:
    void add(const QString &what, qint64 time) { m_events.append({what, time}); }

    QObject m_context;
    QList<Event> m_events;
};

// The echo of the device's answer to the key, as the session raises it.
QString answerLine(quint8 code)
{
    return u"<="_s + QString::fromLatin1(DeviceResponder::answerTo(code).trimmed());
}

} // namespace

void PortSessionTest::eventsComeInOrderWithTheirTimes()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    DeviceResponder responder(device);
    PortSession session(1000);
    session.Port().SetDeviceResolver([&](TPort) { return device.portPath(); });
    SessionJournal journal(session);

    session.Open();
    constexpr int Keys = 100;
    for (int i = 0; i < Keys; ++i) {
        session.Send(quint8(i));
        // Answered, the answer is on its way when the next key goes: read or not, handed over
        // or not.
        QTRY_COMPARE(responder.frames().size(), i + 1);
    }
    QTRY_COMPARE(journal.events().size(), 1 + 2 * Keys);
    QVERIFY(!session.Close());

    const QStringList whats = journal.whats();
    QCOMPARE(whats.constFirst(), u"opened"_s);
    QCOMPARE(whats.constLast(), u"closed"_s);
    for (int i = 0; i < Keys; ++i) {
        const qsizetype sent = whats.indexOf(sentLine(quint8(i)));
        QVERIFY2(sent > 0, qPrintable(sentLine(quint8(i))));
        QVERIFY2(whats.indexOf(answerLine(quint8(i))) > sent, qPrintable(answerLine(quint8(i))));
    }
    // A line read before a key's frame went out comes before its echo, as its time says.
    QVERIFY(journal.timesInOrder());
}

void PortSessionTest::lossFollowsTheLastLines()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    PortSession session(1000);
    session.Port().SetDeviceResolver([&](TPort) { return device.portPath(); });
    SessionJournal journal(session);

    session.Open();
    QVERIFY(device.send("last words\r\n"));
    // A line still in the pseudo-terminal when it hangs up is flushed by the system.
    QTRY_COMPARE(journal.events().size(), 2);
    device.hangUp();

    QTRY_COMPARE(journal.events().size(), 3);
    QCOMPARE(journal.whats(), (QStringList{u"opened"_s, u"<=last words"_s, u"lost"_s}));
    QVERIFY(journal.timesInOrder());
    QVERIFY(!session.Port().ComIsOpen());
    QCOMPARE(session.Port().LossError(), EIO);
}

QTEST_GUILESS_MAIN(PortSessionTest)
#include "tst_port_session.moc"
