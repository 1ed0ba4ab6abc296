#pragma once
// The debug console: a borderless window painted as a television set whose screen is a
// read-only text area. While it is shown it echoes every key frame sent and every reply line
// received; while it is hidden those lines are dropped. Closing it only hides it and empties it.

#include <QList>
#include <QWidget>

class ConsoleView;
struct TimedLine;
class TCoolForm;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // The console keeps the newest lines up to this many; older ones give way, so appending
    // stays fast and memory bounded however long a session runs.
    static constexpr int LineLimit = 20000;

    TForm2();
    ~TForm2() override;

    TCoolForm *CoolForm1 = nullptr;
    // Made when the console is first shown: a text control sets up the font machinery, which
    // would otherwise cost every start of the program time for a console it may never show.
    ConsoleView *RichEdit1 = nullptr;

    // Adds the line at the end when the console is visible; drops it otherwise. Device text is
    // shown as plain text, one character per byte, control characters as visible symbols.
    // Cheap however many lines the console holds.
    void AppendConsoleLine(const QString &line);
    // The texts of lines read from the device.
    void AppendConsoleLines(const QList<TimedLine> &lines);

    void ShowConsole();
    void CloseConsole();
    void ToggleConsole();

    void FormCreate();
    void FormShow();
    void FormClose();
    void CoolForm1DblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void clearText();
};

// The debug console, valid from its creation to the end of the program.
extern TForm2 *Form2;
