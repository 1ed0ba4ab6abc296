/*
 * Starts the program. The command line is read first: an answer is printed and the run ends with
 * 0, and a mistake is reported and the run ends with 2. Headless mode is then entered, or else the
 * run ends with 1 when no display is present. Finally the instance is fixed, and the application
 * is set up with its two forms and run.
 */
#include "app/application.h"
#include "app/command_line.h"
#include "app/display_presence.h"
#include "app/settings_file.h"
#include "app/terminal_message.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/skin_pictures.h"

#include <QIcon>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    const CommandLine::Reading commandLine = CommandLine::read(argc, argv);
    if (commandLine.answer) {
        // The answer's bytes go to standard output unchanged, with no conversion.
        std::fwrite(commandLine.answer->constData(), 1, size_t(commandLine.answer->size()), stdout);
        return 0;
    }
    if (!commandLine.mistake.isEmpty()) {
        TerminalMessage::write(commandLine.mistake);
        return 2;
    }
    if (commandLine.options.headless) {
        TApplication::ServeHeadless();
    } else if (!DisplayPresence::mayShow(DisplayPresence::ofThisProcess(argc, argv))) {
        TerminalMessage::write(u"there is no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                               "kalvento --headless serves without one"_s);
        return 1;
    }
    // useInstance ends the run once path() has chosen the file, so the instance is fixed before
    // the application is built.
    SettingsFile::useInstance(commandLine.options.instance);
    TApplication::InstallTerminationHandlers();
    TApplication::PreferX11OnWayland();
    TApplication application(argc, argv);
    application.SetTitle(ProgramTitle.toString());
    application.setDesktopFileName(QStringLiteral(KALVENTO_APP_ID));
    application.SetIcon(SkinPictures::applicationIcon());
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
