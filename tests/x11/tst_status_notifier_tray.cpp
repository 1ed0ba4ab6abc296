// The tray icon under a StatusNotifierItem host, as modern desktops show tray icons: the real
// program with its tray drawings installed into the icon theme, xfce4-panel as the host on a
// session bus of its own, xdotool as the user clicking the item in the panel and choosing from
// the menu the panel shows, a pseudo-terminal as the device. No window manager runs.

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "pty_device.h"
#include "status_notifier_panel.h"
#include "x_session.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

XSession *g_session = nullptr;

// One entry of the menu the program exports for the host (com.canonical.dbusmenu), as the host
// reads it.
struct MenuEntry {
    QVariantMap properties;
    QList<MenuEntry> children;

    QString label() const { return properties.value(u"label"_s).toString(); }
    // The entries beneath, by label; separators have none.
    std::optional<MenuEntry> child(const QString &label) const
    {
        for (const MenuEntry &entry : children) {
            if (entry.label() == label)
                return entry;
        }
        return std::nullopt;
    }
};

MenuEntry readMenuEntry(const QDBusArgument &argument)
{
    MenuEntry entry;
    int id = 0;
    argument.beginStructure();
    argument >> id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readMenuEntry(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// The program's item as the host sees it, on the host's bus.
class StatusNotifierItem {
public:
    StatusNotifierItem(const QDBusConnection &bus, const QString &registered)
        : m_bus(bus)
        , m_service(registered.section(u'/', 0, 0))
        , m_path(u'/' + registered.section(u'/', 1))
    {
    }

    QVariant property(const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, m_path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierItem"_s << name;
        const QDBusReply<QDBusVariant> reply = m_bus.call(get);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // The whole menu, as the host reads it before it shows it.
    MenuEntry menu() const
    {
        const QString menuPath = qvariant_cast<QDBusObjectPath>(property(u"Menu"_s)).path();
        QDBusMessage getLayout = QDBusMessage::createMethodCall(m_service, menuPath, u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
        getLayout << 0 << -1 << QStringList();
        const QDBusMessage reply = m_bus.call(getLayout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        return readMenuEntry(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
    }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

QByteArray devicesSection(const PtyDevice &first, const PtyDevice &second)
{
    return "[Devices]\nCOM1=" + first.portPath().toLocal8Bit() + "\nCOM2=" + second.portPath().toLocal8Bit() + '\n';
}

// The check marks of the port items, COM1 to COM4, as the host shows them.
QList<int> portChecks(const MenuEntry &menu)
{
    QList<int> checks;
    const std::optional<MenuEntry> ports = menu.child(u"Select COM"_s);
    for (const QString &port : {u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s}) {
        const std::optional<MenuEntry> item = ports ? ports->child(port) : std::nullopt;
        checks.append(item && item->properties.value(u"toggle-type"_s) == u"checkmark"_s
                          ? item->properties.value(u"toggle-state"_s).toInt() : -1);
    }
    return checks;
}

// Where the tray icon's blue tile lies in the picture: the pixels far bluer than red or green.
QRect tileIn(const QImage &picture)
{
    QRect tile;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qBlue(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 60)
                tile |= QRect(x, y, 1, 1);
        }
    }
    return tile;
}

QStringList labels(const MenuEntry &menu)
{
    QStringList found;
    for (const MenuEntry &entry : menu.children)
        found.append(entry.properties.value(u"type"_s) == u"separator"_s ? u"-"_s : entry.label());
    return found;
}

} // namespace

class StatusNotifierTrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void iconIsTheThemesDrawing();
    void primaryActivationTogglesTheHandset();
    void menuThroughTheHost();

private:
    // The program's icon in the panel: where it shows, once the host shows it.
    std::optional<QRect> iconInPanel() const;
    QImage grab(QRect rect) const;
    // Opens the item's menu in the panel with a right click, chooses with the keys (xdotool key
    // names) and waits until the menu has closed.
    bool chooseFromPanelMenu(const QStringList &keys) const;

    QTemporaryDir m_installed;
    std::optional<StatusNotifierPanel> m_panel;
    std::unique_ptr<PtyDevice> m_device;  // COM1
    std::unique_ptr<PtyDevice> m_secondDevice;  // COM2
    std::unique_ptr<ProgramCopy> m_program;
    std::unique_ptr<ProgramRun> m_run;
    std::unique_ptr<ProgramWindows> m_windows;
    std::optional<StatusNotifierItem> m_item;
};

void StatusNotifierTrayTest::initTestCase()
{
    KALVENTO_REQUIRE_X_SESSION(*g_session);
    // The build installed into a staging folder as a package installs it, which puts the tray
    // drawings into the icon theme there.
    QVERIFY(m_installed.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    install.start(u"" KALVENTO_CMAKE ""_s, {u"--install"_s, u"" KALVENTO_BUILD_FOLDER ""_s, u"--prefix"_s,
                                               m_installed.filePath(u"usr"_s)});
    QVERIFY(install.waitForFinished(ProgramWaits::Client));
    QCOMPARE(install.exitCode(), 0);

    m_panel.emplace(*g_session);
    const bool started = m_panel->start(m_installed.filePath(u"usr/share"_s));
    KALVENTO_REQUIRE(started, u"no StatusNotifierItem host: "_s + m_panel->failure());
}

void StatusNotifierTrayTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    m_secondDevice = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid() && m_secondDevice->isValid());
    m_program = std::make_unique<ProgramCopy>(devicesSection(*m_device, *m_secondDevice) + "[Form]\nLeft=100\nTop=60\n");
    QVERIFY(m_program->isValid());
    m_run = std::make_unique<ProgramRun>(m_program->executable());
    const QProcessEnvironment bus = m_panel->busEnvironment();
    for (const QString &name : bus.keys())
        m_run->setEnvironmentVariable(name, bus.value(name));
    QVERIFY(startOnDisplay(*g_session, *m_run));
    m_windows = std::make_unique<ProgramWindows>(*g_session, m_run->pid());
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->handset().isEmpty() && m_panel->registeredItems().size() == 1,
                             ProgramWaits::Start);
    m_item.emplace(m_panel->bus(), m_panel->registeredItems().constFirst());
    QTRY_VERIFY_WITH_TIMEOUT(iconInPanel(), ProgramWaits::WindowChange);
}

void StatusNotifierTrayTest::cleanup()
{
    m_item.reset();
    m_windows.reset();
    m_run.reset();
    m_program.reset();
    m_device.reset();
    m_secondDevice.reset();
    // The host has let the item go before the next test's comes.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->registeredItems().isEmpty(), ProgramWaits::WindowChange);
}

std::optional<QRect> StatusNotifierTrayTest::iconInPanel() const
{
    const std::optional<QRect> panel = m_panel->geometry();
    if (!panel)
        return std::nullopt;
    // The tile's blue, which nothing else in the panel has.
    const QRect drawn = tileIn(grab(*panel));
    if (drawn.isEmpty())
        return std::nullopt;
    return drawn.translated(panel->topLeft());
}

QImage StatusNotifierTrayTest::grab(QRect rect) const
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage().convertToFormat(QImage::Format_RGB32);
}

bool StatusNotifierTrayTest::chooseFromPanelMenu(const QStringList &keys) const
{
    const std::optional<QRect> icon = iconInPanel();
    if (!icon)
        return false;
    // The notification area runs in the panel's plugin process, whose windows the menu adds to.
    const auto pluginWindows = [] {
        return g_session->xdotool({u"search"_s, u"--onlyvisible"_s, u"--classname"_s, u"wrapper-2.0"_s})
            .split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList before = pluginWindows();
    const QPoint centre = icon->center();
    g_session->click(centre, 3);
    QStringList menu;
    const bool opened = QTest::qWaitFor([&] {
        menu.clear();
        for (const QString &window : pluginWindows()) {
            if (!before.contains(window))
                menu.append(window);
        }
        return !menu.isEmpty();
    }, ProgramWaits::WindowChange);
    if (!opened)
        return false;
    g_session->xdotool(QStringList{u"key"_s, u"--delay"_s, u"100"_s} + keys);
    return QTest::qWaitFor([&] {
        const QStringList now = pluginWindows();
        return std::none_of(menu.cbegin(), menu.cend(), [&](const QString &window) { return now.contains(window); });
    }, ProgramWaits::WindowChange);
}

void StatusNotifierTrayTest::iconIsTheThemesDrawing()
{
    // The host is told the icon's name and draws the 22-pixel drawing from the theme as it is:
    // its opaque pixels show unchanged around the tile.
    QCOMPARE(m_item->property(u"IconName"_s).toString(), u"" KALVENTO_TRAY_ICON_NAME ""_s);
    const QImage drawing = QImage(u"" KALVENTO_PICTURES "/tray_22.png"_s).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawing.isNull());
    const QRect tile = tileIn(drawing);
    const QRect icon = *iconInPanel();
    const QImage shown = grab(QRect(icon.topLeft() - tile.topLeft(), drawing.size()));
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb want = drawing.pixel(x, y);
            if (qAlpha(want) != 255)
                continue;
            const QRgb got = shown.pixel(x, y);
            const int difference = std::max({qAbs(qRed(want) - qRed(got)), qAbs(qGreen(want) - qGreen(got)),
                                             qAbs(qBlue(want) - qBlue(got))});
            if (difference > worst) {
                worst = difference;
                worstAt = QPoint(x, y);
            }
        }
    }
    QVERIFY2(worst == 0, qPrintable(u"the drawing's pixel at (%1, %2) shows %3 off"_s.arg(worstAt.x()).arg(worstAt.y()).arg(worst)));
}

void StatusNotifierTrayTest::primaryActivationTogglesTheHandset()
{
    const QPoint icon = iconInPanel()->center();
    const QRect handsetAt = m_windows->handsetGeometry();
    g_session->click(icon);
    QTRY_VERIFY_WITH_TIMEOUT(m_windows->handset().isEmpty(), ProgramWaits::WindowChange);
    g_session->click(icon);
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->handset().isEmpty(), ProgramWaits::WindowChange);
    QCOMPARE(m_windows->handsetGeometry(), handsetAt);
}

void StatusNotifierTrayTest::menuThroughTheHost()
{
    const auto menu = [this] { return m_item->menu(); };
    QCOMPARE(labels(menu()), (QStringList{u"Hide REMOTE"_s, u"Show DEBUG"_s, u"-"_s, u"Open PORT"_s, u"Select COM"_s,
                                          u"Keyboard keys"_s, u"-"_s, u"Exit"_s}));
    QCOMPARE(portChecks(menu()), (QList<int>{1, 0, 0, 0}));

    // Chosen in the panel's menu with the keys, as the user chooses with the mouse.
    // "Show DEBUG" shows the console, which opens the port.
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->console().isEmpty(), ProgramWaits::WindowChange);
    QTRY_COMPARE_WITH_TIMEOUT(labels(menu()).mid(0, 4),
                              (QStringList{u"Hide REMOTE"_s, u"Hide DEBUG"_s, u"-"_s, u"Close PORT"_s}),
                              ProgramWaits::Answer);

    // "Close PORT"; COM2 from "Select COM", whose check moves there, and the choice is saved;
    // "Open PORT" opens COM2.
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Down"_s, u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(menu().child(u"Open PORT"_s), ProgramWaits::Answer);
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Right"_s, u"Down"_s, u"Return"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(portChecks(menu()), (QList<int>{0, 1, 0, 0}), ProgramWaits::Answer);
    QVERIFY2(m_program->settings().contains("[Port]\nCOM=2\n"), m_program->settings().constData());
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Down"_s, u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(menu().child(u"Close PORT"_s), ProgramWaits::Answer);
    g_session->click(m_windows->handsetGeometry().topLeft() + ProgramWindows::HandsetKey5);
    QCOMPARE(m_secondDevice->receive(3), QByteArray("\x55\x08\x05", 3));

    // "Hide REMOTE" hides the handset, "Show REMOTE" shows it again where it was.
    const QRect handsetAt = m_windows->handsetGeometry();
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(m_windows->handset().isEmpty(), ProgramWaits::WindowChange);
    QTRY_COMPARE_WITH_TIMEOUT(labels(menu()).constFirst(), u"Show REMOTE"_s, ProgramWaits::Answer);
    QVERIFY(chooseFromPanelMenu({u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->handset().isEmpty(), ProgramWaits::WindowChange);
    QCOMPARE(m_windows->handsetGeometry(), handsetAt);

    // "Exit" ends the program.
    QVERIFY(chooseFromPanelMenu({u"Up"_s, u"Return"_s}));
    QVERIFY(m_run->endedInOrder());
}

KALVENTO_X11_TEST_MAIN_WITH_AREA(StatusNotifierTrayTest, g_session, XSession::NotificationArea::None)

#include "tst_status_notifier_tray.moc"
