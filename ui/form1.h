#pragma once
// The handset window, the program's main window. It owns the program's components: the skin and
// key areas, the port lamps, the tray icon with its popup menu, the serial port's session and the
// remote-control socket. Its handlers run the program: start-up and shutdown, port control, key
// commands, reply lines, the tray, and the requests of scripts.

#include "control/control_failure.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class HandsetKeyboard;
class PortSession;
class QAction;
class QMenu;
class RemoteControlServer;
class TComPort;
class TCoolButton;
class TCoolForm;
class TCoolTrayIcon;
class TImage;
class TIniFile;
enum class RemotePortAction : int;
struct HandsetKey;
struct RemotePortStatus;
struct TimedLine;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // Components, named as in the window's layout.
    TCoolForm *CoolForm1 = nullptr;
    TImage *Image2 = nullptr;  // closed lamp, beneath the key areas
    std::array<TCoolButton *, 30> CoolButtons{};  // CoolButton1 to CoolButton30
    TImage *Image1 = nullptr;  // open lamp, above them
    QMenu *PopupMenu1 = nullptr;
    QAction *ShowRemote1 = nullptr;
    QAction *DEBUG = nullptr;
    QAction *N1 = nullptr;
    QAction *open1 = nullptr;
    QMenu *Exit1 = nullptr;  // the "Select COM" submenu
    QAction *COM11 = nullptr;
    QAction *COM21 = nullptr;
    QAction *COM31 = nullptr;
    QAction *COM41 = nullptr;
    QMenu *KeyboardKeysMenu = nullptr;  // the "Keyboard keys" submenu, a list to read
    QAction *Exit2 = nullptr;
    QAction *Exit3 = nullptr;
    TCoolTrayIcon *CoolTrayIcon1 = nullptr;
    // The port with the reading of its reply lines and the sending of key frames; ComPort1 is
    // its port.
    std::unique_ptr<PortSession> PortSession1;
    TComPort *ComPort1 = nullptr;
    RemoteControlServer *RemoteControl1 = nullptr;

    // The copy's name as its windows, tray icon and menu show it: the instance's name
    // (--instance), or else the valid name from the settings file, read at start (FormCreate);
    // empty for a copy without one or with one not valid.
    QString NameOnScreen() const;

    // Start-up and shutdown.
    void FormCreate();
    void FormClose();
    void Exit3Click();

    // Port control.
    void ShowPortState(bool open);
    void EnsurePortOpen();
    void TogglePort();
    void open1Click() { TogglePort(); }
    void SelectPort(quint8 n);
    void COM11Click() { SelectPort(1); }
    void COM21Click() { SelectPort(2); }
    void COM31Click() { SelectPort(3); }
    void COM41Click() { SelectPort(4); }

    // Key commands.
    void SendKeyCode(quint8 code);
    // The code of the key on key area 1 to 28, as the key table names it.
    void SendKeyOfArea(int area);
    void CoolButton1Click() { SendKeyOfArea(1); }
    void CoolButton2Click() { SendKeyOfArea(2); }
    void CoolButton3Click() { SendKeyOfArea(3); }
    void CoolButton4Click() { SendKeyOfArea(4); }
    void CoolButton5Click() { SendKeyOfArea(5); }
    void CoolButton6Click() { SendKeyOfArea(6); }
    void CoolButton7Click() { SendKeyOfArea(7); }
    void CoolButton8Click() { SendKeyOfArea(8); }
    void CoolButton9Click() { SendKeyOfArea(9); }
    void CoolButton10Click() { SendKeyOfArea(10); }
    void CoolButton11Click() { SendKeyOfArea(11); }
    void CoolButton12Click() { SendKeyOfArea(12); }
    void CoolButton13Click() { SendKeyOfArea(13); }
    void CoolButton14Click() { SendKeyOfArea(14); }
    void CoolButton15Click() { SendKeyOfArea(15); }
    void CoolButton16Click() { SendKeyOfArea(16); }
    void CoolButton17Click() { SendKeyOfArea(17); }
    void CoolButton18Click() { SendKeyOfArea(18); }
    void CoolButton19Click() { SendKeyOfArea(19); }
    void CoolButton20Click() { SendKeyOfArea(20); }
    void CoolButton21Click() { SendKeyOfArea(21); }
    void CoolButton22Click() { SendKeyOfArea(22); }
    void CoolButton23Click() { SendKeyOfArea(23); }
    void CoolButton24Click() { SendKeyOfArea(24); }
    void CoolButton25Click() { SendKeyOfArea(25); }
    void CoolButton26Click() { SendKeyOfArea(26); }
    void CoolButton27Click() { SendKeyOfArea(27); }
    void CoolButton28Click() { SendKeyOfArea(28); }
    // CoolButton29 (TV/SAT) has no handler.
    void CoolButton30Click();  // the power key
    // A keyboard key pressed the key area (HandsetKeyboard), on its way down or repeating: what
    // a click on the area does. A press that fails lets go of the key.
    void KeyboardKeyPress(int area);
    // How long the power key gives the device to act on its frame before the port closes
    // (a test need not sit through it).
    std::chrono::milliseconds PowerKeyWait{1500};

    // The port's life (PortSession), each at its time in order with the lines'. Followers learn
    // of all of it; the console shows the lines and the keys' echoes.
    void PortSession1Opened(qint64 time);
    void PortSession1Closed(qint64 time);
    // The device went away and the port closed itself.
    void PortSession1Lost(qint64 time);
    void PortSession1Sent(qint64 time, quint8 keyCode);
    void PortSession1LinesRead(const QList<TimedLine> &lines, qint64 dropped);

    // Tray and menu.
    void ShowRemote1Click();
    void DEBUGClick();

    // What happened to the console (TForm2): it was created, it shows, it closed.
    void ConsoleCreated();
    void ConsoleShown();
    void ConsoleClosed();

    // Requests of scripts through the remote-control socket; each does what the user's click on
    // the key area or the menu item would. Failures leave them as from any handler.
    void RemoteControl1KeyPress(const HandsetKey &key);
    void RemoteControl1PortRequest(RemotePortAction action, int port);
    RemotePortStatus RemoteControl1StatusRequest() const;
    // The socket let go of a held key by itself: followers learn which and why.
    void RemoteControl1HoldReleased(const HandsetKey &key, const QString &reason);

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createComponents();
    void createPopupMenu();
    void bindHandlers();
    void writePosition(TIniFile &settings);
    void publishLine(qint64 time, const QString &text);
    void takeName(const TIniFile &settings);
    void showCopyName();
    // Opens the remote-control socket, once the program runs with both windows there; tells the
    // service manager the program is ready once the socket answers.
    void startServing();
    int portNumber() const;  // 1 for COM1

    HandsetKeyboard *m_keyboard = nullptr;
    QString m_nameOnScreen;
    // Why the copy serves no socket whatever Listen would say; none when Listen decides.
    std::optional<ControlFailure> m_notServing;
};

// The handset window, valid from its creation to the end of the program.
extern TForm1 *Form1;
