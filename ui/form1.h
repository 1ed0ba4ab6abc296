#pragma once
// The handset window, the program's main window. It owns the program's components: the skin and
// key areas, the port lamps, the tray icon with its popup menu, the serial port and the
// remote-control socket. Its handlers run the program: start-up and shutdown, port control, key
// commands, reply lines, the tray, and the requests of scripts.

#include <QWidget>

#include <array>
#include <chrono>
#include <exception>
#include <memory>

class KeyFrameSender;
class QAction;
class QMenu;
class RemoteControlServer;
class ReplyLineReader;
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
    QAction *Exit2 = nullptr;
    QAction *Exit3 = nullptr;
    TCoolTrayIcon *CoolTrayIcon1 = nullptr;
    std::unique_ptr<TComPort> ComPort1;
    RemoteControlServer *RemoteControl1 = nullptr;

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
    void CoolButton1Click() { SendKeyCode(1); }
    void CoolButton2Click() { SendKeyCode(2); }
    void CoolButton3Click() { SendKeyCode(3); }
    void CoolButton4Click() { SendKeyCode(4); }
    void CoolButton5Click() { SendKeyCode(5); }
    void CoolButton6Click() { SendKeyCode(6); }
    void CoolButton7Click() { SendKeyCode(7); }
    void CoolButton8Click() { SendKeyCode(8); }
    void CoolButton9Click() { SendKeyCode(9); }
    void CoolButton10Click() { SendKeyCode(0); }
    void CoolButton11Click() { SendKeyCode(15); }
    void CoolButton12Click() { SendKeyCode(16); }
    void CoolButton13Click() { SendKeyCode(29); }
    void CoolButton14Click() { SendKeyCode(25); }
    void CoolButton15Click() { SendKeyCode(26); }
    void CoolButton16Click() { SendKeyCode(27); }
    void CoolButton17Click() { SendKeyCode(28); }
    void CoolButton18Click() { SendKeyCode(17); }
    void CoolButton19Click() { SendKeyCode(18); }
    void CoolButton20Click() { SendKeyCode(21); }
    void CoolButton21Click() { SendKeyCode(19); }
    void CoolButton22Click() { SendKeyCode(20); }
    void CoolButton23Click() { SendKeyCode(10); }
    void CoolButton24Click() { SendKeyCode(11); }
    void CoolButton25Click() { SendKeyCode(12); }
    void CoolButton26Click() { SendKeyCode(13); }
    void CoolButton27Click() { SendKeyCode(14); }
    void CoolButton28Click() { SendKeyCode(23); }
    // CoolButton29 (TV/SAT) has no handler.
    void CoolButton30Click();  // the power key
    // How long the power key gives the device to act on its frame before the port closes
    // (a test need not sit through it).
    std::chrono::milliseconds PowerKeyWait{1500};

    // Reply lines; runs on the port's event thread.
    void ComPort1RxFlag(TComPort *Sender);
    // The reply lines read, on this thread: to the console and to whoever follows the lines.
    void ReplyLinesArrived(const QList<TimedLine> &lines, qint64 dropped);
    // The device went away and the port closed itself.
    void ComPort1DeviceLost(TComPort *Sender);

    // Tray and menu.
    void ShowRemote1Click();
    void DEBUGClick();

    // Requests of scripts through the remote-control socket; each does what the user's click on
    // the key area or the menu item would. Failures leave them as from any handler.
    void RemoteControl1KeyPress(const HandsetKey &key);
    void RemoteControl1PortRequest(RemotePortAction action, int port);
    RemotePortStatus RemoteControl1StatusRequest() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createComponents();
    void createPopupMenu();
    void bindHandlers();
    void openComPort();
    // Closes the open port. A frame the device has taken only in part is finished first, within
    // the write time-out, so that nothing sent after the close can come between its bytes.
    // Returns the failure to report once the handler has done the rest of its work: the frame
    // could not be finished (the port is closed all the same); null when nothing failed.
    [[nodiscard]] std::exception_ptr closeComPort();
    void echoSentFrames(const QList<quint8> &keyCodes);
    void writePosition(TIniFile &settings);
    void publishLine(qint64 time, const QString &text);
    int portNumber() const;  // 1 for COM1

    // Reply lines are read on the port's event thread and handed to the console on this one.
    std::unique_ptr<ReplyLineReader> m_replyLines;
    std::unique_ptr<KeyFrameSender> m_keyFrames;
};

// The handset window, valid from its creation to the end of the program.
extern TForm1 *Form1;
