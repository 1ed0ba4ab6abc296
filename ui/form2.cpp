#include "ui/form2.h"

#include "app/failure_display.h"
#include "ui/console_layout.h"
#include "ui/console_view.h"
#include "ui/cool_form.h"
#include "ui/form1.h"
#include "ui/skin_pictures.h"
#include "ui/taskbar_entry.h"
#include "ui/window_title.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QShowEvent>


using namespace Qt::StringLiterals;

TForm2 *Form2 = nullptr;

namespace {

ConsoleView *createTextArea(QWidget *parent)
{
    auto *text = new ConsoleView(TForm2::LineLimit, parent);
    text->setObjectName(u"RichEdit1"_s);
    text->setAccessibleName(u"Debug console"_s);
    text->setGeometry(ConsoleLayout::ScreenRect);
    text->setFrameShape(QFrame::NoFrame);

    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    text->setPalette(palette);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    text->setFont(font);
    return text;
}

} // namespace

TForm2::TForm2()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    // Window lists and task switchers show "Debug console — Kalvento": the platform adds the
    // application's display name. The object keeps the name scripts and tests know it by.
    setObjectName(u"Form2"_s);
    setWindowTitle(u"Debug console"_s);
    setFixedSize(ConsoleLayout::WindowSize);
    move(ConsoleLayout::InitialPosition);

    CoolForm1 = new TCoolForm(SkinPictures::console(), SkinPictures::Background, this);
    CoolForm1->setObjectName(u"CoolForm1"_s);
    FailureDisplay::bindHandler(CoolForm1, &TCoolForm::OnDblClick, this, &TForm2::CoolForm1DblClick);
}

TForm2::~TForm2()
{
    Form2 = nullptr;
}

void TForm2::AppendConsoleLine(const QString &line)
{
    if (isVisible())
        RichEdit1->appendLines(QStringList{line});
}

void TForm2::AppendConsoleLines(const QList<TimedLine> &lines)
{
    if (isVisible())
        RichEdit1->appendLines(lines);
}

void TForm2::ShowConsole()
{
    show();
    raise();
}

void TForm2::CloseConsole()
{
    close();
}

void TForm2::ToggleConsole()
{
    if (isVisible())
        CloseConsole();
    else
        ShowConsole();
}

void TForm2::FormCreate()
{
    // The handset is created first and has read the copy's name.
    setWindowTitle(WindowTitle::withCopyName(windowTitle(), Form1->NameOnScreen()));
    Form1->ConsoleCreated();
}

void TForm2::FormShow()
{
    // Placed also when the port fails to open: the console is shown either way.
    move(Form1->pos() + ConsoleLayout::OffsetFromHandset);
    Form1->ConsoleShown();
}

void TForm2::FormClose()
{
    Form1->ConsoleClosed();
    clearText();
}

void TForm2::CoolForm1DblClick()
{
    // Closing sets the menu's caption and empties the text (FormClose).
    CloseConsole();
}

void TForm2::clearText()
{
    if (RichEdit1)
        RichEdit1->clear();
}

void TForm2::showEvent(QShowEvent *event)
{
    // Only our own show runs the show steps, not the window system mapping the window again.
    if (event->spontaneous())
        return;
    // The handset's taskbar button is the program's only one; the console's caption ("Form2")
    // is never displayed.
    TaskbarEntry::leaveOut(this);
    if (!RichEdit1) {
        RichEdit1 = createTextArea(this);
        RichEdit1->show();
    }
    FailureDisplay::runHandler([this] { FormShow(); });
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FailureDisplay::runHandler([this] { FormClose(); });
    event->accept();
}

#include "moc_form2.cpp"
