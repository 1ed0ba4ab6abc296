// The handset window's key commands: every key area sends its key frame to the device.

#include "link/key_frame.h"
#include "ui/captions.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The power key gives the device time to act on its frame. Meanwhile the program takes no user
// input (it waits for it), but it keeps repainting and taking reply lines.
void waitIgnoringUserInput(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TForm1::SendKeyCode(quint8 code)
{
    EnsurePortOpen();
    ComPort1->ComWrite(KeyFrame::frame(code));
    if (Form2->isVisible())
        Form2->AppendConsoleLine(KeyFrame::echoLine(code));
}

void TForm1::CoolButton30Click()
{
    SendKeyCode(24);
    waitIgnoringUserInput(1500ms);
    ComPort1->ComClose();
    ShowPortState(false);
    Form2->ToggleConsole();
    CoolTrayIcon1->HideMainWindow();
    ShowRemote1->setText(Captions::ShowRemote.toString());
}
