// Telling the copies of a rig apart on screen: a named copy's tray icon carries a badge from its
// name, so that four icons in one notification area differ; and a new instance's handset opens
// beside the handsets already there.

#include "ui/copy_badge.h"
#include "ui/copy_placement.h"
#include "ui/skin_pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

// Each slot comes with a matching _data slot, and QtTest runs the slot once per row that the _data
// slot adds.
class CopiesOnScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badgeText_data();
    void badgeText();
    void badgesDifferByName_data();
    void badgesDifferByName();
    void placedBesideOthers_data();
    void placedBesideOthers();
};

namespace {

// Converts every grabbed picture to one format, so that comparing two images compares their
// pixels.
QImage pictureOf(const QIcon &icon, int size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void CopiesOnScreenTest::badgeText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("a digit") << u"box3"_s << u"3"_s;
    QTest::newRow("two digits") << u"rack-12"_s << u"12"_s;
    // Only the last two digits are kept: "lab2031" expects "31".
    QTest::newRow("more digits than fit") << u"lab2031"_s << u"31"_s;
    // With no trailing digits, the expected text is the name's last two characters.
    QTest::newRow("letters") << u"boxA"_s << u"xA"_s;
    QTest::newRow("one character") << u"b"_s << u"b"_s;
    QTest::newRow("no name") << QString() << QString();
}

void CopiesOnScreenTest::badgeText()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(CopyBadge::textOf(name), text);
}

void CopiesOnScreenTest::badgesDifferByName_data()
{
    QTest::addColumn<int>("size");
    // These cover the common tray icon sizes, each run as its own row.
    for (const int size : {16, 22, 24, 32, 48, 64})
        QTest::addRow("%d pixels", size) << size;
}

void CopiesOnScreenTest::badgesDifferByName()
{
    QFETCH(int, size);
    const QIcon plain = SkinPictures::trayIconSet();
    const QStringList rig{u"box1"_s, u"box2"_s, u"box3"_s, u"box4"_s};
    // Index 0 holds the plain icon, and indexes 1 to 4 hold box1 to box4. That makes five pictures
    // and ten pairs to compare.
    QList<QImage> pictures{pictureOf(plain, size)};
    for (const QString &name : rig)
        pictures.append(pictureOf(CopyBadge::onIcon(plain, name), size));

    for (qsizetype a = 0; a < pictures.size(); ++a) {
        QCOMPARE(pictures[a].size(), QSize(size, size));
        for (qsizetype b = a + 1; b < pictures.size(); ++b)
            QVERIFY2(pictures[a] != pictures[b], qPrintable(u"pictures %1 and %2 are the same"_s.arg(a).arg(b)));
    }
    // The badge sits in the lower right corner: the rest of the drawing shows as it was.
    const QRect upperLeft(0, 0, size * 4 / 10, size * 4 / 10);
    // At 16 pixels the integer maths gives a 6 by 6 corner (16*4/10 = 6).
    for (qsizetype named = 1; named < pictures.size(); ++named)
        QCOMPARE(pictures[named].copy(upperLeft), pictures.front().copy(upperLeft));
    // Without a name, no badge.
    QCOMPARE(pictureOf(CopyBadge::onIcon(plain, {}), size), pictures.front());
}

void CopiesOnScreenTest::placedBesideOthers_data()
{
    QTest::addColumn<QList<QPoint>>("others");
    QTest::addColumn<QPoint>("placed");

    const QSize size(100, 200);
    // One step moves a handset by its own width plus the gap, so rows of handsets sit side by
    // side.
    const int step = size.width() + CopyPlacement::Gap;
    QTest::newRow("alone") << QList<QPoint>() << QPoint(60, 60);
    QTest::newRow("one at the start") << QList<QPoint>{{60, 60}} << QPoint(60 + step, 60);
    QTest::newRow("three in a row, in any order")
        << QList<QPoint>{{60 + 2 * step, 60}, {60, 60}, {60 + step, 60}} << QPoint(60 + 3 * step, 60);
    QTest::newRow("a gap that fits") << QList<QPoint>{{60, 60}, {60 + 2 * step, 60}} << QPoint(60 + step, 60);
    // The start rectangle spans x 60 to 159 and y 60 to 259, and the other one spans x 150 to 249
    // and y 250 to 449. They share a 10 by 10 corner, so the new handset moves one step right.
    QTest::newRow("overlapping a little") << QList<QPoint>{{150, 250}} << QPoint(150 + step, 60);
    // These start at y 260 and x 160, just past the start rectangle's edges, so the start position
    // stays.
    QTest::newRow("touching, not overlapping") << QList<QPoint>{{60, 60 + 200}, {60 + 100, 60}} << QPoint(60, 60);
    QTest::newRow("far away") << QList<QPoint>{{2000, 60}} << QPoint(60, 60);
}

void CopiesOnScreenTest::placedBesideOthers()
{
    QFETCH(QList<QPoint>, others);
    QFETCH(QPoint, placed);
    // Every row starts at (60, 60) with a 100 by 200 handset, which matches the values used in the
    // _data slot.
    QCOMPARE(CopyPlacement::besideOthers({60, 60}, {100, 200}, others), placed);
}

QTEST_MAIN(CopiesOnScreenTest)
#include "tst_copies_on_screen.moc"
