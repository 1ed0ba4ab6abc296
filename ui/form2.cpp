#include "ui/form2.h"

#include "app/failure_display.h"
#include "ui/captions.h"
#include "ui/console_layout.h"
#include "ui/cool_form.h"
#include "ui/form1.h"
#include "ui/skin_pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>

#include <exception>

using namespace Qt::StringLiterals;

TForm2 *Form2 = nullptr;

namespace {

// Appends line to text with every control character replaced by its visible symbol (U+2400 to
// U+2421), so a stray CR, zero byte or escape can neither break the line nor upset what follows.
void appendForDisplay(QString &text, const QString &line)
{
    for (QChar c : line) {
        const char16_t code = c.unicode();
        if (code < 0x20 && code != u'\t')
            text += QChar(0x2400 + code);
        else if (code == 0x7F)
            text += QChar(0x2421);
        else
            text += c;
    }
    text += u'\n';
}

QPlainTextEdit *createTextArea(QWidget *parent)
{
    auto *text = new QPlainTextEdit(parent);
    text->setObjectName(u"RichEdit1"_s);
    text->setGeometry(ConsoleLayout::ScreenRect);
    text->setFrameShape(QFrame::NoFrame);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setUndoRedoEnabled(false);
    // One more block than lines: the line break after the last line leaves an empty block.
    text->setMaximumBlockCount(TForm2::LineLimit + 1);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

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
    setObjectName(u"Form2"_s);
    setWindowTitle(u"Form2"_s);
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
    AppendConsoleLines({line});
}

void TForm2::AppendConsoleLines(const QStringList &lines)
{
    if (!isVisible() || lines.isEmpty())
        return;

    QString text;
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 1;
    text.reserve(length);
    for (const QString &line : lines)
        appendForDisplay(text, line);

    // A view resting on the newest line follows it; one scrolled back stays where it is.
    QScrollBar *scrollBar = RichEdit1->verticalScrollBar();
    const bool following = scrollBar->value() == scrollBar->maximum();
    QTextCursor end(RichEdit1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (following)
        scrollBar->setValue(scrollBar->maximum());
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

void TForm2::FormShow()
{
    std::exception_ptr portFailure;
    try {
        Form1->EnsurePortOpen();
    } catch (...) {
        portFailure = std::current_exception();
    }
    // Placed and captioned also when the port failed: the console is shown either way, and the
    // menu must name the action it will take.
    move(Form1->pos() + ConsoleLayout::OffsetFromHandset);
    Form1->DEBUG->setText(Captions::HideDebug.toString());
    if (portFailure)
        std::rethrow_exception(portFailure);
}

void TForm2::FormClose()
{
    Form1->DEBUG->setText(Captions::ShowDebug.toString());
    clearText();
}

void TForm2::CoolForm1DblClick()
{
    Form1->DEBUG->setText(Captions::ShowDebug.toString());
    clearText();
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
