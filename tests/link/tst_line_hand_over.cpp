// Lines handed from the port's event thread to the GUI thread: in order, with their times, and
// beyond the capacity the oldest give way, which the receiver learns. The times of lines and of
// what happens on the GUI thread meanwhile never go back.

#include "link/line_hand_over.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

class LineHandOverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesArriveInOrderWithTheirTimes();
    void oldestGiveWayAndTheReceiverIsTold();
    void clockSetBackKeepsTheOrder();
    void markedPointSplitsTheLines_data();
    void markedPointSplitsTheLines();
};

namespace {

struct Delivery {
    QList<TimedLine> lines;
    qint64 dropped = 0;
};

// Lines to post: the hand-over gives them their times.
QList<TimedLine> untimed(const QStringList &texts)
{
    QList<TimedLine> lines;
    for (const QString &text : texts)
        lines.append({0, text});
    return lines;
}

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
    std::atomic<qint64> clock = 1000;
    LineHandOver handOver(
        100, [&](const QList<TimedLine> &lines, qint64 dropped) { deliveries.append({lines, dropped}); },
        [&] { return clock.load(); });
    std::unique_ptr<QThread> eventThread(QThread::create([&] {
        handOver.post(untimed({u"<=one"_s, u"<=two"_s}));
        clock = 2000;
        handOver.post(untimed({u"<=three"_s}));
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
    handOver.post(untimed({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    handOver.post(untimed({u"5"_s}));
    QTRY_COMPARE(deliveries.size(), 1);
    QCOMPARE(textsOf(deliveries[0].lines), (QStringList{u"3"_s, u"4"_s, u"5"_s}));
    QCOMPARE(deliveries[0].dropped, 2);

    // What gave way is told once.
    handOver.post(untimed({u"6"_s}));
    QTRY_COMPARE(deliveries.size(), 2);
    QCOMPARE(textsOf(deliveries[1].lines), QStringList{u"6"_s});
    QCOMPARE(deliveries[1].dropped, 0);
}

// A time taken on the GUI thread (an echo) is never before the lines handed over before it, nor
// after those posted later: also when the system's clock is set back in between.
void LineHandOverTest::clockSetBackKeepsTheOrder()
{
    QList<qint64> times;
    qint64 clock = 5000;
    LineHandOver handOver(
        10, [&](const QList<TimedLine> &lines, qint64) {
            for (const TimedLine &line : lines)
                times.append(line.time);
        },
        [&] { return clock; });
    handOver.post(untimed({u"<=before"_s}));
    clock = 4000;  // the system's clock set back
    times.append(handOver.deliverNow());
    handOver.post(untimed({u"<=after"_s}));
    handOver.deliverNow();
    QCOMPARE(times, (QList<qint64>{5000, 5000, 5000}));
}

void LineHandOverTest::markedPointSplitsTheLines_data()
{
    QTest::addColumn<QStringList>("before");  // posted before the mark
    QTest::addColumn<QStringList>("after");   // posted after it, before the delivery up to it
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QStringList>("firstDelivery");
    QTest::addColumn<qint64>("firstDropped");

    const QStringList two{u"<=1"_s, u"<=2"_s};
    const QStringList three{u"<=3"_s, u"<=4"_s, u"<=5"_s};
    QTest::newRow("lines on both sides") << two << three << 10 << two << qint64(0);
    QTest::newRow("none before") << QStringList() << three << 10 << QStringList() << qint64(0);
    QTest::newRow("none after") << two << QStringList() << 10 << two << qint64(0);
    // Lines that gave way are told at once: they came before any that wait.
    QTest::newRow("some before gave way") << two << three << 4 << QStringList{u"<=2"_s} << qint64(1);
    QTest::newRow("all before gave way") << two << three << 3 << QStringList() << qint64(2);
}

// What is posted after a mark, such as a device's answer read while its key's frame was written,
// is handed over after whatever the receiving thread does at the mark (the key's echo), with a
// time no earlier than the mark's; what came before the mark is handed over before it.
void LineHandOverTest::markedPointSplitsTheLines()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, capacity);
    QFETCH(QStringList, firstDelivery);
    QFETCH(qint64, firstDropped);

    QList<Delivery> deliveries;
    std::atomic<qint64> clock = 1000;
    LineHandOver handOver(
        capacity, [&](const QList<TimedLine> &lines, qint64 dropped) { deliveries.append({lines, dropped}); },
        [&] { return clock.load(); });
    const auto postOnEventThread = [&](const QStringList &lines) {
        std::unique_ptr<QThread> eventThread(QThread::create([&] { handOver.post(untimed(lines)); }));
        eventThread->start();
        return eventThread->wait();
    };
    QVERIFY(postOnEventThread(before));
    clock = 2000;
    const LineHandOver::Mark mark = handOver.mark();
    clock = 3000;
    QVERIFY(postOnEventThread(after));

    handOver.deliverUpTo(mark);
    QCOMPARE(mark.time, 2000);
    const QList<Delivery> atMark = std::exchange(deliveries, {});
    QCOMPARE(atMark.isEmpty() ? QStringList() : textsOf(atMark.front().lines), firstDelivery);
    QCOMPARE(atMark.isEmpty() ? 0 : atMark.front().dropped, firstDropped);
    QVERIFY(atMark.size() <= 1);

    // The rest comes with its own delivery, after the mark in time.
    if (!after.isEmpty()) {
        QTRY_COMPARE(deliveries.size(), 1);
        QCOMPARE(textsOf(deliveries.front().lines), after);
        for (const TimedLine &line : deliveries.front().lines)
            QCOMPARE(line.time, 3000);
    }
    QCOMPARE(handOver.deliverNow(), 3000);
}

QTEST_GUILESS_MAIN(LineHandOverTest)
#include "tst_line_hand_over.moc"
