// What screen readers and AT-SPI tools get through Qt's accessibility interfaces: every key area a
// button named by its legend whose press action clicks it.

#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/cool_button.h"
#include "ui/form1.h"

#include <QAccessible>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

QAccessibleInterface *keyArea(int number)
{
    return QAccessible::queryAccessibleInterface(Form1->CoolButtons[number - 1]);
}

void clickKeyArea(int number)
{
    TCoolButton *area = Form1->CoolButtons[number - 1];
    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void keyAreaIsAButtonNamedByItsLegend_data();
    void keyAreaIsAButtonNamedByItsLegend();
    void pressActionDoesWhatAClickDoes_data();
    void pressActionDoesWhatAClickDoes();

private:
    PtyDevice m_device;
};

void AccessibilityTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}}));
    createForms();
    Form1->show();
}

void AccessibilityTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void AccessibilityTest::keyAreaIsAButtonNamedByItsLegend_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("legend");
    QTest::addColumn<QString>("keyName");
    QTest::newRow("OK") << 13 << u"OK"_s << u"KEY_OK"_s;
    QTest::newRow("digit 1") << 1 << u"1"_s << u"KEY_1"_s;
    QTest::newRow("power") << 30 << u"Power"_s << u"KEY_POWER"_s;
    QTest::newRow("TV/SAT, which sends nothing") << 29 << u"TV/SAT"_s << u"KEY_TV"_s;
}

void AccessibilityTest::keyAreaIsAButtonNamedByItsLegend()
{
    QFETCH(int, area);
    QFETCH(QString, legend);
    QFETCH(QString, keyName);

    QAccessibleInterface *key = keyArea(area);

    QVERIFY(key);
    QCOMPARE(key->role(), QAccessible::Button);
    QCOMPARE(key->text(QAccessible::Name), legend);
    QCOMPARE(key->text(QAccessible::Description), keyName);
    QVERIFY(key->actionInterface());
    QVERIFY(key->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void AccessibilityTest::pressActionDoesWhatAClickDoes_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("OK") << 13 << QByteArray("\x55\x08\x1d", 3);
    QTest::newRow("digit 0") << 10 << QByteArray("\x55\x08\x00", 3);
    QTest::newRow("TV/SAT sends nothing") << 29 << QByteArray();
}

void AccessibilityTest::pressActionDoesWhatAClickDoes()
{
    QFETCH(int, area);
    QFETCH(QByteArray, frame);

    keyArea(area)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // A click on digit 2 as a marker: whatever the press sent arrives before its frame.
    clickKeyArea(2);
    QCOMPARE(m_device.receive(frame.size() + 3), frame + QByteArray("\x55\x08\x02", 3));
}

KALVENTO_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
