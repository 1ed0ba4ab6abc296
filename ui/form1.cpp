#include "ui/form1.h"

#include "app/application.h"
#include "app/failure_display.h"
#include "app/ini_file.h"
#include "app/port_devices.h"
#include "app/service_manager.h"
#include "app/settings_file.h"
#include "app/terminal_message.h"
#include "control/ascii_text.h"
#include "control/copy_name.h"
#include "control/handset_ports.h"
#include "control/key_table.h"
#include "control/remote_control_server.h"
#include "link/com_port.h"
#include "link/key_frame.h"
#include "link/port_session.h"
#include "ui/captions.h"
#include "ui/cool_button.h"
#include "ui/cool_form.h"
#include "ui/console_view.h"
#include "ui/copy_badge.h"
#include "ui/copy_placement.h"
#include "ui/cool_tray_icon.h"
#include "ui/form2.h"
#include "ui/handset_keyboard.h"
#include "ui/handset_layout.h"
#include "ui/image.h"
#include "ui/keyboard_keys.h"
#include "ui/port_failure_detail.h"
#include "ui/skin_pictures.h"
#include "ui/window_title.h"
#include "ui/windows_logging.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <cstring>
#include <chrono>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

TForm1 *Form1 = nullptr;

namespace {

using Handler = void (TForm1::*)();

// The click handler of each key area, in number order; TV/SAT has none.
constexpr std::array<Handler, HandsetLayout::KeyAreaCount> KeyHandlers{
    &TForm1::CoolButton1Click,  &TForm1::CoolButton2Click,  &TForm1::CoolButton3Click,
    &TForm1::CoolButton4Click,  &TForm1::CoolButton5Click,  &TForm1::CoolButton6Click,
    &TForm1::CoolButton7Click,  &TForm1::CoolButton8Click,  &TForm1::CoolButton9Click,
    &TForm1::CoolButton10Click, &TForm1::CoolButton11Click, &TForm1::CoolButton12Click,
    &TForm1::CoolButton13Click, &TForm1::CoolButton14Click, &TForm1::CoolButton15Click,
    &TForm1::CoolButton16Click, &TForm1::CoolButton17Click, &TForm1::CoolButton18Click,
    &TForm1::CoolButton19Click, &TForm1::CoolButton20Click, &TForm1::CoolButton21Click,
    &TForm1::CoolButton22Click, &TForm1::CoolButton23Click, &TForm1::CoolButton24Click,
    &TForm1::CoolButton25Click, &TForm1::CoolButton26Click, &TForm1::CoolButton27Click,
    &TForm1::CoolButton28Click, nullptr,                    &TForm1::CoolButton30Click,
};

// The handlers of the port items COM1 to COM4.
constexpr std::array<Handler, HandsetPorts::Count> PortHandlers{
    &TForm1::COM11Click, &TForm1::COM21Click, &TForm1::COM31Click, &TForm1::COM41Click,
};

QAction *addNamedAction(QMenu *menu, QStringView caption, const QString &name)
{
    QAction *action = menu->addAction(caption.toString());
    action->setObjectName(name);
    return action;
}

QString deviceOfPort(TPort port)
{
    const QString named = PortDevices::namedDevice(static_cast<int>(port) + HandsetPorts::First);
    return named.isEmpty() ? TComPort::DefaultDeviceName(port) : named;
}

// The power key gives the device time to act on its frame. Meanwhile the program takes no user
// input (it waits for it), but it keeps repainting and taking reply lines.
void waitIgnoringUserInput(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Runs a script's request like a click, showing nothing: the failure the box would have shown,
// if any, goes back to the script.
template <typename Handler>
std::optional<ControlFailure> failureForCaller(Handler &&handler)
{
    QString shown = FailureDisplay::runForCaller(std::forward<Handler>(handler));
    if (shown.isEmpty())  // nothing failed: a failure's box text is never empty
        return std::nullopt;
    return ControlFailure(std::move(shown));
}

} // namespace

// The window and its components

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , PortSession1(std::make_unique<PortSession>(TForm2::LineLimit))
    , ComPort1(&PortSession1->Port())
{
    setObjectName(u"Form1"_s);
    setWindowTitle(ProgramTitle.toString());
    setFixedSize(HandsetLayout::WindowSize);

    createPopupMenu();
    createComponents();
    bindHandlers();

    ComPort1->SetDeviceResolver(&deviceOfPort);
    FailureDisplay::setDetailWriter([](const std::exception &failure) {
        const auto *portFailure = dynamic_cast<const EComPort *>(&failure);
        return portFailure ? portFailureDetail(*portFailure, SettingsFile::path()) : QString();
    });
    // Whoever follows the lines learns of every failure, shown in a box or told to a script.
    FailureDisplay::setFailureListener(
            [this](const QString &message) { RemoteControl1->PublishFailure(PortSession1->Now(), message); });

    // A script gets back the text a message box would have shown; no box shows for it.
    RemoteControl1->OnKeyPress = [this](const HandsetKey &key) {
        return failureForCaller([&] { RemoteControl1KeyPress(key); });
    };
    RemoteControl1->OnPortRequest = [this](RemotePortAction action, int port) {
        return failureForCaller([&] { RemoteControl1PortRequest(action, port); });
    };
    RemoteControl1->OnStatusRequest = [this] { return RemoteControl1StatusRequest(); };
    RemoteControl1->OnHoldReleased = [this](const HandsetKey &key, const QString &reason) {
        RemoteControl1HoldReleased(key, reason);
    };
}

TForm1::~TForm1()
{
    // The port closes as "Close PORT" closes it: a frame the device has taken in part goes out
    // whole if the device takes the rest in time, and followers learn of the close. At the end
    // nobody is left to tell of a failure but the terminal. A follower that is behind gets the
    // records of the end all the same.
    RemoteControl1->BeginEnd();
    if (ComPort1->ComIsOpen()) {
        try {
            if (const std::exception_ptr unfinishedFrame = PortSession1->Close())
                std::rethrow_exception(unfinishedFrame);
        } catch (const std::exception &failure) {
            qCWarning(lcUi, "The last key frame may not have gone out whole: %s", failure.what());
        }
    }
    FailureDisplay::setFailureListener({});
    // Followers get what waits for them, and the last word.
    RemoteControl1->End(PortSession1->Now());
    // Nothing the port raises from now on reaches a window that is going.
    PortSession1->disconnect(this);
    Form1 = nullptr;
}

void TForm1::createPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    ShowRemote1 = addNamedAction(PopupMenu1, Captions::HideRemote, u"ShowRemote1"_s);
    DEBUG = addNamedAction(PopupMenu1, Captions::ShowDebug, u"DEBUG"_s);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(u"N1"_s);
    open1 = addNamedAction(PopupMenu1, Captions::OpenPort, u"open1"_s);
    Exit1 = PopupMenu1->addMenu(u"Select COM"_s);
    Exit1->setObjectName(u"Exit1"_s);
    COM11 = addNamedAction(Exit1, u"COM1", u"COM11"_s);
    COM21 = addNamedAction(Exit1, u"COM2", u"COM21"_s);
    COM31 = addNamedAction(Exit1, u"COM3", u"COM31"_s);
    COM41 = addNamedAction(Exit1, u"COM4", u"COM41"_s);
    for (QAction *port : {COM11, COM21, COM31, COM41})
        port->setCheckable(true);
    // A list to read, beside the menu's items: each key's legend and, where shortcuts show, its
    // keyboard keys. Nothing in it acts, so the power key is never chosen by mistake there.
    KeyboardKeysMenu = PopupMenu1->addMenu(u"Keyboard keys"_s);
    KeyboardKeysMenu->setObjectName(u"KeyboardKeysMenu"_s);
    for (const HandsetKey &key : KeyTable::keys()) {
        QAction *item = KeyboardKeysMenu->addAction(
                u"%1\t%2"_s.arg(key.legend, KeyboardKeys::shownFor(key.area)));
        item->setEnabled(false);
    }
    Exit2 = PopupMenu1->addSeparator();
    Exit2->setObjectName(u"Exit2"_s);
    Exit3 = addNamedAction(PopupMenu1, u"Exit", u"Exit3"_s);
}

void TForm1::createComponents()
{
    // Created bottom to top: the skin, the closed lamp, the key areas, the open lamp.
    CoolForm1 = new TCoolForm(SkinPictures::handset(), SkinPictures::Background, this);
    CoolForm1->setObjectName(u"CoolForm1"_s);
    Image2 = new TImage(SkinPictures::closedLamp(), HandsetLayout::LampRect.topLeft(), this);
    Image2->setObjectName(u"Image2"_s);
    for (int i = 0; i < HandsetLayout::KeyAreaCount; ++i) {
        CoolButtons[i] = new TCoolButton(HandsetLayout::KeyAreas[i], this);
        CoolButtons[i]->setObjectName(u"CoolButton%1"_s.arg(i + 1));
        // Screen readers say the key's legend; its name is the one scripts use. Both the tool
        // tip and the description name the keyboard keys that press it.
        const HandsetKey &key = KeyTable::byArea(i + 1);
        CoolButtons[i]->setAccessibleName(key.legend.toString());
        CoolButtons[i]->setAccessibleDescription(KeyboardKeys::withKeyboardKeys(key.name, key.area));
        CoolButtons[i]->setToolTip(KeyboardKeys::withKeyboardKeys(key.legend, key.area));
    }
    // The tool tips show while the pointer rests on a key, also before the handset has the focus.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    Image1 = new TImage(SkinPictures::openLamp(), HandsetLayout::LampRect.topLeft(), this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setVisible(false);

    CoolTrayIcon1 = new TCoolTrayIcon(SkinPictures::trayIconSet(), QStringLiteral(KALVENTO_TRAY_ICON_NAME),
                                      PopupMenu1, this, !TApplication::IsHeadless());
    RemoteControl1 = new RemoteControlServer(this);
    RemoteControl1->setObjectName(u"RemoteControl1"_s);
    m_keyboard = new HandsetKeyboard(this);
}

void TForm1::bindHandlers()
{
    using FailureDisplay::bindHandler;
    for (int i = 0; i < HandsetLayout::KeyAreaCount; ++i) {
        if (KeyHandlers[i])
            bindHandler(CoolButtons[i], &TCoolButton::OnClick, this, KeyHandlers[i]);
    }
    connect(m_keyboard, &HandsetKeyboard::KeyDown, this,
            [this](int area) { CoolButtons[area - 1]->setHeldByKeyboard(true); });
    connect(m_keyboard, &HandsetKeyboard::KeyUp, this,
            [this](int area) { CoolButtons[area - 1]->setHeldByKeyboard(false); });
    connect(m_keyboard, &HandsetKeyboard::KeyPress, this, &TForm1::KeyboardKeyPress);
    bindHandler(CoolForm1, &TCoolForm::OnDblClick, this, &TForm1::ShowRemote1Click);
    bindHandler(CoolTrayIcon1, &TCoolTrayIcon::OnDblClick, this, &TForm1::ShowRemote1Click);
    bindHandler(ShowRemote1, &QAction::triggered, this, &TForm1::ShowRemote1Click);
    bindHandler(DEBUG, &QAction::triggered, this, &TForm1::DEBUGClick);
    bindHandler(open1, &QAction::triggered, this, &TForm1::open1Click);
    bindHandler(Exit3, &QAction::triggered, this, &TForm1::Exit3Click);

    bindHandler(PortSession1.get(), &PortSession::Opened, this, &TForm1::PortSession1Opened);
    bindHandler(PortSession1.get(), &PortSession::Closed, this, &TForm1::PortSession1Closed);
    bindHandler(PortSession1.get(), &PortSession::Lost, this, &TForm1::PortSession1Lost);
    bindHandler(PortSession1.get(), &PortSession::Sent, this, &TForm1::PortSession1Sent);
    bindHandler(PortSession1.get(), &PortSession::LinesRead, this, &TForm1::PortSession1LinesRead);

    const std::array<QAction *, PortHandlers.size()> portItems{COM11, COM21, COM31, COM41};
    for (size_t i = 0; i < portItems.size(); ++i) {
        QAction *action = portItems[i];
        const Handler handler = PortHandlers[i];
        connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
            // Qt has just toggled the mark; the marks are SelectPort's to set.
            action->setChecked(!checked);
            FailureDisplay::runHandler([&] { (this->*handler)(); });
        });
    }
}

// Start-up and shutdown

void TForm1::FormCreate()
{
    quint8 port = 0;
    {
        const TIniFile settings(SettingsFile::path());
        // Only the low 8 bits name the port: 257 is COM1, -1 is 255 (no port).
        port = static_cast<quint8>(settings.ReadInteger(SettingsFile::PortSection, SettingsFile::PortKey,
                                                        SettingsFile::DefaultPort));
        const int left = settings.ReadInteger(SettingsFile::FormSection, SettingsFile::LeftKey,
                                              SettingsFile::DefaultLeft);
        move(left, y());
        const int top = settings.ReadInteger(SettingsFile::FormSection, SettingsFile::TopKey,
                                             SettingsFile::DefaultTop);
        move(x(), top);
        // A new instance opens beside the copies running already, not on top of them.
        const bool positionSaved = settings.ValueExists(SettingsFile::FormSection, SettingsFile::LeftKey)
                                   || settings.ValueExists(SettingsFile::FormSection, SettingsFile::TopKey);
        if (const QString instance = SettingsFile::instance(); !positionSaved && !instance.isEmpty()) {
            const QString settingsFolder = QFileInfo(SettingsFile::path()).absolutePath();
            move(CopyPlacement::besideOthers(pos(), size(), CopyPlacement::runningCopies(settingsFolder, instance)));
        }
        takeName(settings);
    }
    CoolTrayIcon1->RefreshTrayIcon();
    SelectPort(port);
}

void TForm1::takeName(const TIniFile &settings)
{
    // Read once: the socket is named by it for the whole run.
    std::optional<QString> name;
    if (settings.ValueExists(SettingsFile::RemoteSection, SettingsFile::NameKey))
        name = settings.ReadString(SettingsFile::RemoteSection, SettingsFile::NameKey, QString()).trimmed();
    // An instance is named by its command line. A file that names another copy would have it take
    // that copy's socket, or give its own to another: it serves none, and says why.
    if (const QString instance = SettingsFile::instance(); !instance.isEmpty()) {
        if (name && !CopyName::sameRemote(*name, instance)) {
            m_notServing = ControlFailure(
                    u"no remote control: %1 names the copy %2 ([%3] %4=), but this is the instance %5"_s.arg(
                            SettingsFile::path(), AsciiText::quoted(*name), SettingsFile::RemoteSection,
                            SettingsFile::NameKey, AsciiText::quoted(instance)));
        }
        name = instance;
    }
    RemoteControl1->SetName(name);
    // A name that is not valid is not shown either: the copy has no socket, and says why.
    m_nameOnScreen = name && CopyName::isValid(*name) ? *name : QString();
    if (!m_nameOnScreen.isEmpty())
        showCopyName();
}

void TForm1::showCopyName()
{
    const QString named = WindowTitle::withCopyName(ProgramTitle.toString(), m_nameOnScreen);
    setWindowTitle(WindowTitle::withCopyName(windowTitle(), m_nameOnScreen));
    CoolTrayIcon1->SetToolTip(named);
    CoolTrayIcon1->SetIcon(CopyBadge::onIcon(SkinPictures::trayIconSet(), m_nameOnScreen));
    // The menu says whose it is in a line of its own, which does nothing when chosen.
    QAction *nameItem = new QAction(named, PopupMenu1);
    nameItem->setObjectName(u"CopyNameItem"_s);
    nameItem->setEnabled(false);
    PopupMenu1->insertAction(ShowRemote1, nameItem);
    PopupMenu1->insertSeparator(ShowRemote1);
}

QString TForm1::NameOnScreen() const
{
    return m_nameOnScreen;
}

void TForm1::FormClose()
{
    TIniFile settings(SettingsFile::path());
    writePosition(settings);
}

void TForm1::writePosition(TIniFile &settings)
{
    // Where the window system keeps the position to itself, the one saved last stays.
    if (!TApplication::WindowPositionsKnown())
        return;
    settings.WriteInteger(SettingsFile::FormSection, SettingsFile::LeftKey, x());
    settings.WriteInteger(SettingsFile::FormSection, SettingsFile::TopKey, y());
}

void TForm1::Exit3Click()
{
    close();
}

void TForm1::startServing()
{
    const std::optional<ControlFailure> notListening = m_notServing ? m_notServing : RemoteControl1->Listen();
    if (notListening) {
        // Meant for the user at start, like the command line's mistakes: one plain line.
        TerminalMessage::write(notListening->text());
        return;
    }
    ServiceManager::notify(ServiceManager::Ready);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Any close request (the menu's "Exit", the window manager's) ends the program, unless
    // saving the position fails: then the program keeps running.
    if (FailureDisplay::runHandler([this] { FormClose(); })) {
        event->accept();
        Application()->Terminate();
    } else {
        event->ignore();
    }
}

// Port control

void TForm1::ShowPortState(bool open)
{
    open1->setText((open ? Captions::ClosePort : Captions::OpenPort).toString());
    Image1->setVisible(open);
    Image2->setVisible(!open);
}

void TForm1::PortSession1Opened(qint64 time)
{
    RemoteControl1->PublishPortOpened(time, portNumber(), ComPort1->DeviceName());
}

void TForm1::PortSession1Closed(qint64 time)
{
    ShowPortState(false);
    RemoteControl1->PublishPortClosed(time, portNumber());
}

void TForm1::PortSession1Lost(qint64 time)
{
    // No message: the lamp tells it, and the next key, the console or "Open PORT" opens it anew.
    ShowPortState(false);
    RemoteControl1->PublishPortLost(time, portNumber(), QString::fromLocal8Bit(std::strerror(ComPort1->LossError())));
}

void TForm1::EnsurePortOpen()
{
    PortSession1->Open();
    ShowPortState(true);
}

void TForm1::TogglePort()
{
    if (ComPort1->ComIsOpen()) {
        if (const std::exception_ptr unfinishedFrame = PortSession1->Close())
            std::rethrow_exception(unfinishedFrame);
    } else {
        EnsurePortOpen();
    }
}

void TForm1::SelectPort(quint8 n)
{
    const bool wasOpen = ComPort1->ComIsOpen();
    const std::exception_ptr unfinishedFrame = wasOpen ? PortSession1->Close() : nullptr;

    if (HandsetPorts::isPort(n)) {
        ComPort1->SetPort(static_cast<TPort>(static_cast<int>(TPort::COM1) + n - HandsetPorts::First));
        COM11->setChecked(n == 1);
        COM21->setChecked(n == 2);
        COM31->setChecked(n == 3);
        COM41->setChecked(n == 4);
    }

    // When the port does not open again, the display already shows it closed.
    if (wasOpen)
        EnsurePortOpen();

    TIniFile settings(SettingsFile::path());
    settings.WriteInteger(SettingsFile::PortSection, SettingsFile::PortKey, n);
    writePosition(settings);
    if (unfinishedFrame)
        std::rethrow_exception(unfinishedFrame);
}

// Key commands

void TForm1::SendKeyCode(quint8 code)
{
    EnsurePortOpen();
    PortSession1->Send(code);
}

void TForm1::SendKeyOfArea(int area)
{
    SendKeyCode(*KeyTable::byArea(area).code);
}

// Echoed are the frames that went out whole, a late one first; never one that did not.
void TForm1::PortSession1Sent(qint64 time, quint8 keyCode)
{
    const QString echo = KeyFrame::echoLine(keyCode);
    publishLine(time, echo);
    if (Form2 && Form2->isVisible())
        Form2->AppendConsoleLine(echo);
}

void TForm1::CoolButton30Click()
{
    SendKeyCode(*KeyTable::powerKey().code);
    waitIgnoringUserInput(PowerKeyWait);
    const std::exception_ptr unfinishedFrame = PortSession1->Close();
    // Without a display no window shows or hides.
    if (!TApplication::IsHeadless()) {
        Form2->ToggleConsole();
        CoolTrayIcon1->HideMainWindow();
        ShowRemote1->setText(Captions::ShowRemote.toString());
    }
    if (unfinishedFrame)
        std::rethrow_exception(unfinishedFrame);
}

void TForm1::KeyboardKeyPress(int area)
{
    const Handler click = KeyHandlers[area - 1];
    if (click && !FailureDisplay::runHandler([&] { (this->*click)(); }))
        m_keyboard->letGo();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (!m_keyboard->keyPressed(event->key(), event->modifiers(), event->isAutoRepeat()))
        QWidget::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_keyboard->keyReleased(event->key(), event->isAutoRepeat()))
        QWidget::keyReleaseEvent(event);
}

void TForm1::changeEvent(QEvent *event)
{
    // A key released while another window has the keyboard never comes here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_keyboard->letGo();
    QWidget::changeEvent(event);
}

// Reply lines

void TForm1::PortSession1LinesRead(const QList<TimedLine> &lines, qint64 dropped)
{
    if (dropped > 0)
        RemoteControl1->PublishMissed(dropped);
    const bool followed = RemoteControl1->HasFollowers();
    QList<PublishedLine> published;
    if (followed) {
        published.reserve(lines.size());
        for (const TimedLine &line : lines)
            published.append({line.time, ConsoleView::shownText(line.text)});
    }
    RemoteControl1->PublishLines(published);
    if (Form2)
        Form2->AppendConsoleLines(lines);
}

// Followers get each line as the console shows it, whether the console shows or not.
void TForm1::publishLine(qint64 time, const QString &text)
{
    // Preparing a line costs more than anything else done with it under a flood, and is of use
    // only to followers.
    if (RemoteControl1->HasFollowers())
        RemoteControl1->PublishLine(time, ConsoleView::shownText(text));
}

// Tray and menu

void TForm1::ShowRemote1Click()
{
    if (CoolTrayIcon1->MainWindowShown()) {
        CoolTrayIcon1->HideMainWindow();
        ShowRemote1->setText(Captions::ShowRemote.toString());
    } else {
        CoolTrayIcon1->ShowMainWindow();
        ShowRemote1->setText(Captions::HideRemote.toString());
    }
}

void TForm1::DEBUGClick()
{
    Form2->ToggleConsole();
}

void TForm1::ConsoleCreated()
{
    // Scripts are served once the program runs with both windows there, from its first turn of
    // the message loop (also without a display, where no window ever shows).
    QTimer::singleShot(0, this, &TForm1::startServing);
}

void TForm1::ConsoleShown()
{
    // The menu names the action it will take next, also when the port fails to open.
    DEBUG->setText(Captions::HideDebug.toString());
    EnsurePortOpen();
}

void TForm1::ConsoleClosed()
{
    DEBUG->setText(Captions::ShowDebug.toString());
}

void TForm1::mousePressEvent(QMouseEvent *event)
{
    // Without a notification area there is no tray menu: the handset offers it itself.
    if (event->button() == Qt::RightButton && !TCoolTrayIcon::IsAvailable())
        PopupMenu1->popup(event->globalPosition().toPoint());
}

// Requests of scripts

void TForm1::RemoteControl1KeyPress(const HandsetKey &key)
{
    // Exactly what a click on the key area does; a key without a handler is never asked for.
    if (const Handler click = KeyHandlers[key.area - 1])
        (this->*click)();
}

void TForm1::RemoteControl1PortRequest(RemotePortAction action, int port)
{
    switch (action) {
    case RemotePortAction::Open:
        if (!ComPort1->ComIsOpen())
            open1Click();
        break;
    case RemotePortAction::Close:
        if (ComPort1->ComIsOpen())
            open1Click();
        break;
    case RemotePortAction::Select:
        (this->*PortHandlers[port - 1])();
        break;
    }
}

void TForm1::RemoteControl1HoldReleased(const HandsetKey &key, const QString &reason)
{
    RemoteControl1->PublishReleased(PortSession1->Now(), key, reason);
}

int TForm1::portNumber() const
{
    return static_cast<int>(ComPort1->Port()) + HandsetPorts::First;
}

RemotePortStatus TForm1::RemoteControl1StatusRequest() const
{
    const bool open = ComPort1->ComIsOpen();
    return {portNumber(), open,
            open ? ComPort1->DeviceName() : deviceOfPort(ComPort1->Port())};
}

#include "moc_form1.cpp"
