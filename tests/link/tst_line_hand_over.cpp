// Lines handed from the port's event thread to the GUI thread: in order, with their times, and
// beyond the capacity the oldest give way, which the receiver learns.

#include "link/line_hand_over.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class LineHandOverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesArriveInOrderWithTheirTimes();
    void oldestGiveWayAndTheReceiverIsTold();
};

namespace {

struct Delivery {
    QList<TimedLine> lines;
    qint64 dropped = 0;
};

QStringList textsOf(const QList<TimedLine> &lines)
{
    QStringList texts;
    for (const TimedLine &line : lines)
        texts.append(line.text);
    return texts;
}

} // namespace

void LineHandOverTest::linesArriveInOrderWithTheirTimes()
{
    QList<Delivery> deliveries;
    LineHandOver handOver(100, [&](const QList<TimedLine> &lines, qint64 dropped) {
        deliveries.append({lines, dropped});
    });
    std::unique_ptr<QThread> eventThread(QThread::create([&] {
        handOver.post({u"<=one"_s, u"<=two"_s}, 1000);
        handOver.post({u"<=three"_s}, 2000);
    }));
    eventThread->start();
    QVERIFY(eventThread->wait());

    QTRY_COMPARE(deliveries.size(), 1);
    QCOMPARE(textsOf(deliveries[0].lines), (QStringList{u"<=one"_s, u"<=two"_s, u"<=three"_s}));
    QCOMPARE(deliveries[0].lines[1].time, 1000);
    QCOMPARE(deliveries[0].lines[2].time, 2000);
    QCOMPARE(deliveries[0].dropped, 0);
}

void LineHandOverTest::oldestGiveWayAndTheReceiverIsTold()
{
    QList<Delivery> deliveries;
    LineHandOver handOver(3, [&](const QList<TimedLine> &lines, qint64 dropped) {
        deliveries.append({lines, dropped});
    });
    handOver.post({u"1"_s, u"2"_s, u"3"_s, u"4"_s}, 1);
    handOver.post({u"5"_s}, 2);
    QTRY_COMPARE(deliveries.size(), 1);
    QCOMPARE(textsOf(deliveries[0].lines), (QStringList{u"3"_s, u"4"_s, u"5"_s}));
    QCOMPARE(deliveries[0].dropped, 2);

    // What gave way is told once.
    handOver.post({u"6"_s}, 3);
    QTRY_COMPARE(deliveries.size(), 2);
    QCOMPARE(textsOf(deliveries[1].lines), QStringList{u"6"_s});
    QCOMPARE(deliveries[1].dropped, 0);
}

QTEST_GUILESS_MAIN(LineHandOverTest)
#include "tst_line_hand_over.moc"
